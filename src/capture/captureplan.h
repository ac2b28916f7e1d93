#pragma once

#include <QString>

namespace aurevant {

// The streams one capture opens, by the server's names, as the source choice resolves them now.
struct CapturePlan {
    // The stream that sets the pace: a sink (its monitor is recorded) or an input.
    QString paceId;
    QString paceDescription;
    bool paceIsOutput = true;
    // Whether the pacing stream's own audio is recorded; not for one application, whose streams
    // are recorded at the output's pace.
    bool recordPace = true;
    // An input mixed in, aligned to the pacing output; empty for none.
    QString inputId;
    QString inputDescription;
    // The application whose streams are recorded; empty for none.
    QString application;

    bool operator==(const CapturePlan&) const = default;
};

} // namespace aurevant
