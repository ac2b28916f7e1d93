#pragma once

#include "scheduler/scheduletimer.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace aurevant {

class Clock;
class EventEditor;
class EventListModel;
class EventListView;
class SchedulerEngine;
class UserMessages;
struct Config;

// What the scheduler window asks of the desktop, so that tests can answer instead.
struct SchedulerWindowActions {
    // The file dialog for an additional task's program; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& start)> chooseProgram;
    // The desktop's web browser, offered as the task of a new event.
    std::function<QString()> browserCommand;
    // Runs the event editor modally; QDialog::Accepted when the user's OK passed its checks.
    std::function<int(EventEditor&)> runEditor;

    SchedulerWindowActions();
};

// "Recording Schedule": the list of scheduled events with their live status, "Enable Scheduler",
// and adding, editing, deleting and dragging events into another order. Edits go straight into
// the engine's event table. Created once at start, shown without being modal; closing hides it.
// Lives in the user-interface thread.
class SchedulerWindow : public QDialog {
    Q_OBJECT
public:
    // Clears `cancelled` in every event: a new run of the program starts them all afresh.
    SchedulerWindow(Config& config, SchedulerEngine& engine, const Clock& clock, UserMessages& messages,
        SchedulerWindowActions actions = SchedulerWindowActions(), QWidget* parent = nullptr);
    ~SchedulerWindow() override;

    void showAndRaise();
    // Keeps the list's column widths in the settings record.
    void storeColumnWidths();

    EventListModel& model() { return *m_model; }
    // The commands of the buttons and the list, by row (-1: none selected).
    void addEvent();
    void editEvent(int row);
    void deleteEvent(int row);
    void moveRow(int from, int to);
    int selectedRow() const;
    // A line on what starts the program for the next event while it is closed; none without one.
    void showStartTimer(const ScheduleTimer::State& state);

signals:
    // The scheduler was switched on or off: the main window's indicator follows.
    void schedulerSwitched();
    // An event was added, edited, deleted or moved, or the scheduler switched: time to save.
    void scheduleChanged();

private:
    void updateButtons();
    // Asked once: the lookup starts a program of the desktop's.
    QString defaultTaskCommand();

    Config& m_config;
    SchedulerEngine& m_engine;
    const Clock& m_clock;
    UserMessages& m_messages;
    SchedulerWindowActions m_actions;
    EventListModel* m_model = nullptr;
    EventListView* m_list = nullptr;
    QCheckBox* m_enable = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_startTimerLine = nullptr;
    std::optional<QString> m_browserCommand;
};

} // namespace aurevant
