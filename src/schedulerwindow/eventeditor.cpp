/*
 * Builds the dialog form for one scheduled event and turns what is typed there back into a
 * ScheduledEvent. The constructor fills the fields from an existing event or from defaults based
 * on the context's clock. Ok runs problem(), which builds the event from the fields and reports
 * the first check that fails; a form with no problem is stored as the result and closes the
 * dialog. Dates and times leave the form as OLE numbers, whole days plus a fraction for the time
 * of day. The task's command line is split into words by the same function for the check, the
 * preview and the program chooser.
 */
#include "schedulerwindow/eventeditor.h"

#include "base/messages.h"
#include "scheduler/commandline.h"
#include "schedulerwindow/eventlistmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace aurevant {

namespace {

// The date whose OLE number is 0, so a time on this day converts to its fraction alone.
const QDate kDayZero(1899, 12, 30);
// Monday comes first, so an index here is also the index into an event's day flags and equals
// QDate::dayOfWeek() - 1. Untranslated, the words also name the check boxes.
const std::array<const char*, 7> kDayNames{QT_TRANSLATE_NOOP("aurevant::EventEditor", "Mon"),
    QT_TRANSLATE_NOOP("aurevant::EventEditor", "Tue"), QT_TRANSLATE_NOOP("aurevant::EventEditor", "Wed"),
    QT_TRANSLATE_NOOP("aurevant::EventEditor", "Thu"), QT_TRANSLATE_NOOP("aurevant::EventEditor", "Fri"),
    QT_TRANSLATE_NOOP("aurevant::EventEditor", "Sat"), QT_TRANSLATE_NOOP("aurevant::EventEditor", "Sun")};

// A time as part of a day: midnight is 0, 06:00 is 0.25 and 18:00 is 0.75.
OleDate fractionOfDay(const QTime& time)
{
    return toOleDate(kDayZero, time);
}

// A word as a shell would need it written to read it back as one word.
QString quotedWord(const QString& word)
{
    // Words made of these characters alone go unquoted. The + asks for at least one character, so
    // an empty word falls through and comes out as '', still visible as a word.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // A single quote cannot stand inside single quotes, so each one closes the quoted part, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A word with a slash is taken as a path, a relative one from the current directory; a bare name
// is searched for in PATH.
bool programExists(const QString& program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        // Directories usually carry the execute permission too, so that test alone would let one
        // through as a program.
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A time typed in full, separators and all, over the whole time selected. QTimeEdit refuses a
// digit that would replace the whole text, so typing starts at the first field; and it moves on to
// the next field by itself once a field can take no more digits, so the separator typed after it
// would skip a field (the minutes typed went to the seconds): a separator right after such a move
// is the one already made.
class TimeField : public QTimeEdit {
public:
    using QTimeEdit::QTimeEdit;

protected:
    // The base class moves between fields without saying so, so the current field is compared
    // before and after it handles the key. Typing 12:30 over a selected time: 1 and 2 fill the
    // first field and the second digit moves on, the colon is swallowed, and 3 and 0 go to the
    // minutes.
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString text = event->text();
        const bool digit = text.size() == 1 && text.front().isDigit();
        // One printable character that is neither digit nor letter counts as a separator, so the
        // test does not depend on the locale's own. Letters go to the base class, which needs them
        // for AM and PM.
        const bool separator = text.size() == 1 && !digit && !text.front().isLetter() && text.front().isPrint();
        if (separator && m_movedOn) {
            // Cleared at once, so one separator is swallowed per move; a second one reaches the
            // base class as usual.
            m_movedOn = false;
            event->accept();
            return;
        }
        if (digit && lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text()) {
            // The first field is found by its place in the text, as the locale's format decides
            // which one that is. Selecting it lets the digit replace that field alone.
            setCurrentSectionIndex(0);
            setSelectedSection(sectionAt(0));
        }
        const int sectionBefore = currentSectionIndex();
        QTimeEdit::keyPressEvent(event);
        // A key that is no digit clears the flag as well: after an arrow key has changed the
        // field, the next separator counts again.
        m_movedOn = digit && currentSectionIndex() != sectionBefore;
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // A move made during an earlier visit must not swallow the first separator of this one.
        m_movedOn = false;
        QTimeEdit::focusInEvent(event);
    }

private:
    bool m_movedOn = false;
};

} // namespace

// The event passed in is read during construction and its values copied, so it may move or vanish
// in the table while the dialog is open. The context is copied too, but the messages object is
// kept by reference and must outlive the dialog.
EventEditor::EventEditor(
    const EventEditorContext& context, const ScheduledEvent* editing, UserMessages& messages, QWidget* parent)
    : QDialog(parent), m_context(context), m_messages(messages), m_adding(editing == nullptr)
{
    setObjectName(QStringLiteral("eventEditor"));
    setWindowTitle(m_adding ? tr("Add Event") : tr("Edit Event"));
    if (editing && editing->repeatMode == 1)
        m_originalFixedStop = editing->stopDate;
    setModal(true);

    // The fields are made without a parent; the layouts they are added to below place them under
    // the dialog, which then deletes them.
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("name"));
    // The list writes its time columns in this format too, so a time reads the same in both
    // places.
    const QString timeFormat = localTimeFormat();
    m_startTime = new TimeField;
    m_startTime->setObjectName(QStringLiteral("startTime"));
    m_startTime->setDisplayFormat(timeFormat);
    m_stopTime = new TimeField;
    m_stopTime->setObjectName(QStringLiteral("stopTime"));
    m_stopTime->setDisplayFormat(timeFormat);

    // The two buttons exclude each other without a button group because the layout gives them the
    // same parent widget.
    m_autoName = new QRadioButton(tr("Auto Name"));
    m_autoName->setObjectName(QStringLiteral("autoName"));
    m_sameAsName = new QRadioButton(tr("Same as Event Name"));
    m_sameAsName->setObjectName(QStringLiteral("sameAsName"));
    auto* fileNameRow = new QHBoxLayout;
    fileNameRow->addWidget(m_autoName);
    fileNameRow->addWidget(m_sameAsName);
    fileNameRow->addStretch();

    m_repeat = new QComboBox;
    m_repeat->setObjectName(QStringLiteral("repeat"));
    // The order is part of the data: the index is stored as the event's repeatMode, 0 for weekdays
    // and 1 for a fixed date, and also picks the page in m_repeatPages, whose pages must be added
    // in the same order.
    m_repeat->addItems({tr("Select days of week"), tr("Fixed date")});

    auto* daysGroup = new QGroupBox(tr("  Check Days of week  "));
    auto* daysRow = new QHBoxLayout(daysGroup);
    for (std::size_t day = 0; day < m_days.size(); ++day) {
        m_days[day] = new QCheckBox(tr(kDayNames[day]));
        m_days[day]->setObjectName(QLatin1String(kDayNames[day]));
        if (day >= 5)
            m_days[day]->setStyleSheet(QStringLiteral("color: red"));
        daysRow->addWidget(m_days[day]);
    }
    auto* dateGroup = new QGroupBox(tr("  Select fixed date  "));
    auto* dateRow = new QHBoxLayout(dateGroup);
    m_fixedDate = new QDateEdit;
    m_fixedDate->setObjectName(QStringLiteral("fixedDate"));
    m_fixedDate->setCalendarPopup(true);
    m_fixedDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    dateRow->addWidget(m_fixedDate);
    dateRow->addStretch();
    m_repeatPages = new QStackedWidget;
    m_repeatPages->addWidget(daysGroup);
    m_repeatPages->addWidget(dateGroup);
    connect(m_repeat, &QComboBox::currentIndexChanged, this, &EventEditor::showRepeatPage);

    m_task = new QGroupBox(tr("Additional Task  "));
    m_task->setObjectName(QStringLiteral("task"));
    // The group's own check box is the event's runsTask flag. Unticked, it disables the fields
    // inside, but their text is still saved with the event.
    m_task->setCheckable(true);
    m_taskCommand = new QLineEdit;
    m_taskCommand->setObjectName(QStringLiteral("taskCommand"));
    auto* browse = new QPushButton(tr("&Browse..."));
    browse->setObjectName(QStringLiteral("browseProgram"));
    // Buttons in a dialog can be pressed by Enter unless this is off, so Enter in a text field
    // could open the file dialog instead of confirming the form.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &EventEditor::chooseProgram);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(m_taskCommand, 1);
    commandRow->addWidget(browse);
    m_taskParameter = new QLineEdit;
    m_taskParameter->setObjectName(QStringLiteral("taskParameter"));
    m_taskPreview = new QLabel;
    m_taskPreview->setObjectName(QStringLiteral("taskPreview"));
    m_taskPreview->setWordWrap(true);
    m_taskPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* taskLayout = new QVBoxLayout(m_task);
    taskLayout->addWidget(new QLabel(tr("Run this application (by default your web browser):")));
    taskLayout->addLayout(commandRow);
    taskLayout->addWidget(new QLabel(tr("with command line parameters (for example you may pass URL to web browser)")));
    taskLayout->addWidget(m_taskParameter);
    taskLayout->addWidget(m_taskPreview);
    connect(m_taskCommand, &QLineEdit::textChanged, this, &EventEditor::updateTaskPreview);
    connect(m_taskParameter, &QLineEdit::textChanged, this, &EventEditor::updateTaskPreview);

    auto* form = new QFormLayout;
    form->addRow(tr("Event Name:"), m_name);
    form->addRow(tr("Start Time:"), m_startTime);
    form->addRow(tr("Stop Time:"), m_stopTime);
    form->addRow(tr("File Name:"), fileNameRow);
    form->addRow(tr("Repeat:"), m_repeat);
    auto* page = new QGroupBox(tr("Event Settings"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(form);
    pageLayout->addWidget(m_repeatPages);
    pageLayout->addWidget(m_task);

    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(tr("&Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Ok leads to the check rather than straight to accept(), so the dialog stays open with its
    // input while something is wrong.
    connect(ok, &QPushButton::clicked, this, &EventEditor::acceptIfValid);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page);
    layout->addWidget(buttons);

    if (editing) {
        fillFrom(*editing);
    } else {
        // The next full hour, for an hour.
        const QDateTime now = m_context.now.toLocalTime();
        // The minutes are cut off and an hour is added, so 14:25 gives 15:00. Adding to date and
        // time together carries past midnight: 23:10 gives 00:00 on the next day, and the fixed
        // date and the ticked weekday follow.
        const QDateTime start = QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(3600);
        m_startTime->setTime(start.time());
        // QTime wraps around at midnight: a start at 23:00 gets a stop at 00:00, which
        // eventFromForm() takes as the next day.
        m_stopTime->setTime(start.time().addSecs(3600));
        m_fixedDate->setDate(start.date());
        // A weekly event records on the day of its first start unless the user says otherwise.
        m_days[static_cast<std::size_t>(start.date().dayOfWeek() - 1)]->setChecked(true);
        m_taskCommand->setText(m_context.defaultTaskCommand);
        m_autoName->setChecked(true);
        // A checkable group box starts out checked, so a new event has to clear it to have no
        // task.
        m_task->setChecked(false);
    }
    // Both calls are needed once by hand, because the signals come only with a change: an empty
    // command, for instance, sends no textChanged and would leave the preview blank.
    showRepeatPage();
    updateTaskPreview();
    m_name->setFocus();
}

void EventEditor::fillFrom(const ScheduledEvent& event)
{
    m_name->setText(event.name);
    m_startTime->setTime(timeOfDay(event.startTime));
    m_stopTime->setTime(timeOfDay(event.stopTime));
    // A mode other than 1 opens on the weekday page and is saved as 0.
    m_repeat->setCurrentIndex(event.repeatMode == 1 ? 1 : 0);
    m_taskParameter->setText(event.taskParameter);
    m_taskCommand->setText(event.taskCommand);
    m_task->setChecked(event.runsTask);
    (event.fileName.isEmpty() ? m_autoName : m_sameAsName)->setChecked(true);
    // The start date of a fixed-date event includes its start time; the time has its own field, so
    // the date alone is taken here.
    m_fixedDate->setDate(fromOleDate(event.startDate).date());
    for (std::size_t day = 0; day < m_days.size(); ++day)
        m_days[day]->setChecked(event.days[day]);
}

// Both problem() and acceptIfValid() get the event from here, so what is checked and what is
// returned follow the same rules.
ScheduledEvent EventEditor::eventFromForm() const
{
    ScheduledEvent event;
    event.name = m_name->text();
    event.startTime = fractionOfDay(m_startTime->time());
    event.stopTime = fractionOfDay(m_stopTime->time());
    event.repeatMode = m_repeat->currentIndex();
    // Confirming an edited event therefore clears its cancelled mark.
    event.cancelled = false;
    event.taskParameter = m_taskParameter->text();
    event.taskCommand = m_taskCommand->text();
    event.runsTask = m_task->isChecked();
    // An empty file name stands for Auto Name, and fillFrom() reads it back that way. Otherwise
    // the event's name is used, so renaming the event renames the file with it.
    event.fileName = m_sameAsName->isChecked() ? m_name->text() : QString();
    event.startDate = event.stopDate = toOleDate(m_fixedDate->date(), QTime(0, 0));
    // The hidden page's day boxes are kept as they are, but for the day a new event ticks by itself.
    if (!m_adding || event.repeatMode == 0) {
        for (std::size_t day = 0; day < m_days.size(); ++day)
            event.days[day] = m_days[day]->isChecked();
    }
    // A stop earlier than the start belongs to the next day: 23:00 to 01:00 moves the stop date on
    // by one. Equal times do not count as the next day.
    event.endsNextDay = m_stopTime->time() < m_startTime->time();
    if (event.endsNextDay)
        event.stopDate += 1.0;
    // A fixed date holds whole moments, day plus time, while a weekly event keeps bare days here.
    // On day 45000, 23:30 to 00:30 gives a start of about 45000.979 and a stop of about 45001.021.
    if (event.repeatMode == 1) {
        event.startDate += event.startTime;
        event.stopDate += event.stopTime;
    }
    return event;
}

QString EventEditor::problem() const
{
    const ScheduledEvent event = eventFromForm();
    if (event.name.isEmpty())
        return tr("Please enter event name.");
    if (event.repeatMode == 0 && std::none_of(event.days.begin(), event.days.end(), [](bool on) { return on; }))
        return tr("Please select at least one day of week.");
    // An edited event is in the list under its own name, so this look-up would turn it away even
    // when unchanged; it is made for new events alone.
    if (m_adding && m_context.nameInUse(event.name))
        return tr("This name already used by another event. Please change event name.");
    if (m_adding && m_context.tableFull)
        return tr("The schedule is full: it holds %1 events at most. Please delete an event first.").arg(kMaxEvents);
    // Equal times are not moved to the next day, so the event would start and stop at the same
    // moment.
    if (m_startTime->time() == m_stopTime->time())
        return tr("The stop time must differ from the start time.");
    // A completed event can still be renamed or given a task; only a new moment must lie ahead.
    constexpr double kOneSecond = 1.0 / 86400;
    // The stop is put together again from a date and a time and may differ from the stored number
    // by rounding, so less than a second apart counts as unchanged. A past event that stopped at
    // 45000.5 passes with its old date and time; at 45000.51, some 14 minutes later, it must meet
    // the test below.
    const bool keepsItsMoment = m_originalFixedStop && std::abs(*m_originalFixedStop - event.stopDate) < kOneSecond;
    // Only the stop is compared, so a start already past is accepted while the stop lies ahead.
    // The present is the moment the context was filled, not the moment Ok is pressed.
    if (event.repeatMode == 1 && !keepsItsMoment && event.stopDate <= toOleDate(m_context.now))
        return tr("This date and stop time have already passed. Please choose a later date.");
    // With Auto Name the file name is empty, so the event's name may then contain a slash.
    if (!event.fileName.isEmpty() &&
        (event.fileName.contains(QLatin1Char('/')) || event.fileName == QLatin1String(".") ||
            event.fileName == QLatin1String("..")))
        return tr("The event name is also the file name, so it cannot contain \"/\" or be \".\" or "
                  "\"..\". Please change the name or choose Auto Name.");
    // A task that is switched off is not checked, so an unfinished command in the unticked group
    // does not hold up Ok.
    if (event.runsTask) {
        QString error;
        const auto words = splitCommandLine(event.taskCommand, &error);
        if (!words)
            return tr("The command line of the additional task cannot be read: %1.").arg(error);
        if (words->isEmpty() || words->front().isEmpty())
            return tr("Please enter the program of the additional task.");
        if (!programExists(words->front()))
            return tr("The program of the additional task was not found: %1").arg(words->front());
    }
    return QString();
}

void EventEditor::acceptIfValid()
{
    const QString text = problem();
    if (!text.isEmpty()) {
        m_messages.showMessage(UserMessages::Icon::Information, windowTitle(), text);
        return;
    }
    // The result must be in place before accept() ends the dialog, as the caller reads
    // editedEvent() right after. Until then it holds a default event.
    m_result = eventFromForm();
    accept();
}

QStringList EventEditor::taskCommandWords() const
{
    // The reason for a failed split is dropped here; problem() is where the user gets to read it.
    QString error;
    const auto words = splitCommandLine(m_taskCommand->text(), &error);
    if (!words || words->isEmpty())
        return {};
    // The parameter stays one word whatever it contains: the command "run -q" with the parameter
    // "a b" gives run, -q and "a b". An empty parameter is still added, as an empty last word.
    return *words + QStringList{m_taskParameter->text()};
}

void EventEditor::showRepeatPage()
{
    m_repeatPages->setCurrentIndex(m_repeat->currentIndex());
}

// Called on each change to the command or the parameter, so a command that cannot be split yet
// just shows as no program until it can.
void EventEditor::updateTaskPreview()
{
    const QStringList words = taskCommandWords();
    if (words.isEmpty()) {
        m_taskPreview->setText(tr("Runs: (no program)"));
        return;
    }
    QStringList shown;
    for (const QString& word : words)
        shown.append(quotedWord(word));
    // No shell runs it: the words go to the program as they are shown here.
    m_taskPreview->setText(tr("Runs: %1").arg(shown.join(QLatin1Char(' '))));
}

void EventEditor::chooseProgram()
{
    // Calling an empty std::function throws, so without a chooser the button does nothing.
    if (!m_context.chooseProgram)
        return;
    QString error;
    const auto words = splitCommandLine(m_taskCommand->text(), &error);
    // The present program is offered as the starting point; text that cannot be split offers none.
    const QString start = words && !words->isEmpty() ? words->front() : QString();
    const QString program = m_context.chooseProgram(this, start);
    if (program.isEmpty())
        return;
    // The chosen program replaces the first word; any fixed arguments stay.
    QStringList rest;
    // When the old text could not be split there are no arguments to keep, and the new program
    // replaces all of it.
    if (words && words->size() > 1)
        rest = words->mid(1);
    // The path is quoted where needed so that it stays one word: /opt/my app/run is written as
    // '/opt/my app/run'.
    QStringList shown{quotedWord(program)};
    for (const QString& word : rest)
        shown.append(quotedWord(word));
    // Changing the text sends textChanged, which renews the preview.
    m_taskCommand->setText(shown.join(QLatin1Char(' ')));
}

} // namespace aurevant
