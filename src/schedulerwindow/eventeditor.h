#pragma once

#include "settings/scheduledevent.h"

#include <QDateTime>
#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;

namespace aurevant {

class UserMessages;

// What the editor needs beyond the event: the moment it opens, what else the list holds, and a
// way to choose the task's program.
struct EventEditorContext {
    QDateTime now;
    // Add mode only: the names in use (a new name must differ, letter case counts) and whether
    // the table has room for one more event.
    std::function<bool(const QString&)> nameInUse = [](const QString&) { return false; };
    bool tableFull = false;
    // The task's program when adding: the desktop's web browser; empty when there is none.
    QString defaultTaskCommand;
    // The file dialog for the task's program; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& start)> chooseProgram;
};

// "Add Event" / "Edit Event": one scheduled event's name, times, file name, days of the week or
// fixed date, and its additional task. "&Ok" checks the input and, when it is sound, closes with
// the event in `event()`; nothing is stored anywhere by the editor itself. Modal, one per edit.
class EventEditor : public QDialog {
    Q_OBJECT
public:
    // Add mode when `editing` is null.
    EventEditor(const EventEditorContext& context, const ScheduledEvent* editing, UserMessages& messages,
        QWidget* parent = nullptr);

    // The event as the form says; meaningful after the editor was accepted.
    const ScheduledEvent& editedEvent() const { return m_result; }
    // The task's words as they will be started: the program, its fixed arguments, then the
    // parameter text as one argument. Empty when the command line cannot be split.
    QStringList taskCommandWords() const;

    // Checks the form in the order the user fills it; accepts when all is well.
    void acceptIfValid();

private:
    void fillFrom(const ScheduledEvent& event);
    ScheduledEvent eventFromForm() const;
    // The text of the first check that fails; empty when none does.
    QString problem() const;
    void showRepeatPage();
    void updateTaskPreview();
    void chooseProgram();

    EventEditorContext m_context;
    UserMessages& m_messages;
    bool m_adding;
    // The moment a fixed-date event being edited ends: kept, it may lie in the past.
    std::optional<OleDate> m_originalFixedStop;
    ScheduledEvent m_result;
    QLineEdit* m_name = nullptr;
    QTimeEdit* m_startTime = nullptr;
    QTimeEdit* m_stopTime = nullptr;
    QRadioButton* m_autoName = nullptr;
    QRadioButton* m_sameAsName = nullptr;
    QComboBox* m_repeat = nullptr;
    QStackedWidget* m_repeatPages = nullptr;
    std::array<QCheckBox*, 7> m_days{};
    QDateEdit* m_fixedDate = nullptr;
    QGroupBox* m_task = nullptr;
    QLineEdit* m_taskCommand = nullptr;
    QLineEdit* m_taskParameter = nullptr;
    QLabel* m_taskPreview = nullptr;
};

} // namespace aurevant
