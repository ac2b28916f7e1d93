#pragma once

#include "scheduler/schedulerview.h"
#include "settings/scheduledevent.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace aurevant {

class SchedulerEngine;

// The locale's long time format without a time zone, which a time of day does not have.
QString localTimeFormat();

// The scheduler's event table as the rows of the scheduler window's list: name, start and end
// time, repeat, file name and status (a waiting event shows "Scheduler off" while the scheduler
// is off), one row per event in table order. Edits go through here so
// that the list and the table change together; the engine's status reports repaint the Status
// cell. Lives in the user-interface thread.
class EventListModel : public QAbstractTableModel, public SchedulerView {
    Q_OBJECT
public:
    enum Column { NameColumn, StartColumn, EndColumn, RepeatColumn, FileNameColumn, StatusColumn, ColumnCount };

    // Reports the engine's statuses from now on, until destroyed.
    explicit EventListModel(SchedulerEngine& engine, QObject* parent = nullptr);
    ~EventListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Every text the Status column may show, in the user's language.
    static QStringList statusTexts();

    // Row r is the event at position r + 1.
    const ScheduledEvent& eventAt(int row) const;
    bool nameExists(const QString& name) const;
    // The new row, or -1 when the table is full.
    int addEvent(const ScheduledEvent& event);
    void replaceEvent(int row, const ScheduledEvent& event);
    // The moved row ends at `to`.
    void moveEvent(int from, int to);
    void deleteEvent(int row);
    // The scheduler was switched on or off: a waiting event's status says whether it will run.
    void schedulerSwitched();

    void showEventStatus(int position, const QString& status) override;
    void selectEvent(int position) override;

    // The texts of a row: times in the locale's long format, a fixed date in its short format,
    // weekdays as "Mon,Tue" whatever the language.
    static QString timeText(OleDate timeOfDayValue);
    static QString repeatText(const ScheduledEvent& event);

signals:
    // A starting event selects its row.
    void rowSelected(int row);

private:
    SchedulerEngine& m_engine;
};

} // namespace aurevant
