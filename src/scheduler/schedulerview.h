#pragma once

#include <QString>

namespace aurevant {

// The scheduler window's list as the scheduler engine sees it. Positions count from 1; the row
// of position p is p - 1.
class SchedulerView {
public:
    virtual ~SchedulerView() = default;
    // The Status cell of an event: "Wait...", "Record...", "Complete" or "Canceled".
    virtual void showEventStatus(int position, const QString& status) = 0;
    virtual void selectEvent(int position) = 0;
};

} // namespace aurevant
