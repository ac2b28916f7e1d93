/*
 * Puts the event list, its buttons and the scheduler switch into one window and carries the user's
 * actions to the model and the engine. Adding and editing run an EventEditor, and the table
 * changes only when that is accepted; the model then updates the list, and scheduleChanged
 * announces the change. Column widths and the state of the switch are read from the config at the
 * start, and the widths are written back by storeColumnWidths(). The file dialog, the browser
 * look-up and the running of the editor are functions passed in, so each can be replaced.
 */
#include "schedulerwindow/schedulerwindow.h"

#include "base/clock.h"
#include "base/messages.h"
#include "scheduler/schedulerengine.h"
#include "schedulerwindow/eventeditor.h"
#include "schedulerwindow/eventlistmodel.h"
#include "schedulerwindow/eventlistview.h"
#include "settings/browsercommand.h"
#include "settings/config.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace aurevant {

namespace {

// Cancelling gives an empty string, which the editor takes as no choice and leaves its command
// alone.
QString chooseProgramWithDialog(QWidget* parent, const QString& start)
{
    return QFileDialog::getOpenFileName(
        parent, QCoreApplication::translate("aurevant::SchedulerWindow", "Choose the program"), start);
}

} // namespace

// The defaults for normal use. With other functions in their place the window works without
// opening a dialog or looking for a browser.
SchedulerWindowActions::SchedulerWindowActions()
    : chooseProgram(&chooseProgramWithDialog), browserCommand(&aurevant::browserCommand),
      runEditor([](EventEditor& editor) { return editor.exec(); })
{ }

SchedulerWindow::SchedulerWindow(Config& config, SchedulerEngine& engine, const Clock& clock, UserMessages& messages,
    SchedulerWindowActions actions, QWidget* parent)
    : QDialog(parent), m_config(config), m_engine(engine), m_clock(clock), m_messages(messages),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("schedulerWindow"));
    setWindowTitle(tr("Recording Schedule"));
    // Done before the model exists, so no view has to be told about changes to the table.
    m_engine.clearCancelled();

    // The window owns the model, whose destructor still calls the engine, so the engine has to
    // outlive the window.
    m_model = new EventListModel(engine, this);
    m_list = new EventListView;
    m_list->setObjectName(QStringLiteral("eventList"));
    m_list->setModel(m_model);
    // The widths come after setModel(), because a view without a model has no columns to size.
    for (int column = 0; column < EventListModel::ColumnCount; ++column)
        m_list->setColumnWidth(column, m_config.schedulerColumns[static_cast<std::size_t>(column)]);
    // No stored width cuts a status short ("Schedule…"): the column is as wide as its longest
    // word, in the user's language.
    const QFontMetrics metrics(m_list->font());
    // The column's title is the starting width, which the status words below can only raise.
    int statusWidth = metrics.horizontalAdvance(
        m_model->headerData(EventListModel::StatusColumn, Qt::Horizontal, Qt::DisplayRole).toString());
    for (const QString& word : EventListModel::statusTexts())
        statusWidth = std::max(statusWidth, metrics.horizontalAdvance(word));
    // Space on both sides of the text: the style's margin plus one pixel, twice, and two average
    // characters on top. With a margin of 2 and characters 7 pixels wide that is 2 * 3 + 14 = 20.
    const int margins = 2 * (m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) +
        metrics.averageCharWidth() * 2;
    // The column is only ever widened: with 110 pixels needed, a stored width of 150 stays, while
    // one of 80 becomes 110.
    m_list->setColumnWidth(EventListModel::StatusColumn,
        std::max(m_list->columnWidth(EventListModel::StatusColumn), statusWidth + margins));

    m_enable = new QCheckBox(tr("Enable Scheduler"));
    m_enable->setObjectName(QStringLiteral("enableScheduler"));
    // Set before toggled is connected below, so restoring the saved state neither calls the engine
    // nor sends signals.
    m_enable->setChecked(m_config.schedulerEnabled);
    auto* add = new QPushButton(tr("&Add Event"));
    add->setObjectName(QStringLiteral("addButton"));
    m_edit = new QPushButton(tr("&Edit Event"));
    m_edit->setObjectName(QStringLiteral("editButton"));
    m_delete = new QPushButton(tr("&Delete Event"));
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    auto* ok = new QPushButton(tr("&Ok"));
    ok->setObjectName(QStringLiteral("okButton"));
    // Enter pressed in the list could otherwise set off one of these buttons.
    for (QPushButton* button : {add, m_edit, m_delete, ok})
        button->setAutoDefault(false);

    // The engine comes first, because the model's repaint asks it whether it is enabled; the
    // window's own signals follow once engine and list agree.
    connect(m_enable, &QCheckBox::toggled, this, [this](bool on) {
        m_engine.setEnabled(on);
        m_model->schedulerSwitched();
        emit schedulerSwitched();
        emit scheduleChanged();
    });
    connect(add, &QPushButton::clicked, this, &SchedulerWindow::addEvent);
    connect(m_edit, &QPushButton::clicked, this, [this] { editEvent(selectedRow()); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteEvent(selectedRow()); });
    // There is nothing left to apply here, as each edit has already gone to the engine. The window
    // is hidden, not destroyed, so the model stays connected to the engine.
    connect(ok, &QPushButton::clicked, this, [this] {
        emit schedulerSwitched();
        hide();
        emit scheduleChanged();
    });
    connect(
        m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { editEvent(index.row()); });
    connect(m_list, &EventListView::deletePressed, this, [this] { deleteEvent(selectedRow()); });
    connect(m_list, &EventListView::rowDropped, this, &SchedulerWindow::moveRow);
    connect(m_model, &EventListModel::rowSelected, this, [this](int row) { m_list->selectRow(row); });
    // The selection model is created by setModel(), so this connection has to come after it, and
    // would have to be made again if the list were given another model.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SchedulerWindow::updateButtons);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &SchedulerWindow::updateButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_enable);
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addWidget(ok);
    // Stays hidden until showStartTimer() has something to say.
    m_startTimerLine = new QLabel;
    m_startTimerLine->setObjectName(QStringLiteral("startTimerLine"));
    m_startTimerLine->setWordWrap(true);
    m_startTimerLine->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_startTimerLine);
    layout->addLayout(buttons);
    resize(640, 360);
    // No row is selected yet, so this starts Edit and Delete disabled.
    updateButtons();
}

SchedulerWindow::~SchedulerWindow() = default;

void SchedulerWindow::showAndRaise()
{
    show();
    raise();
    activateWindow();
}

void SchedulerWindow::storeColumnWidths()
{
    // These are the widths in use, including a Status column that was widened at the start.
    for (int column = 0; column < EventListModel::ColumnCount; ++column)
        m_config.schedulerColumns[static_cast<std::size_t>(column)] = m_list->columnWidth(column);
}

int SchedulerWindow::selectedRow() const
{
    // The list selects whole rows, one at a time, so the first entry is the selection. Without one
    // the result is -1, which editEvent() and the model's deleteEvent() both ignore.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void SchedulerWindow::addEvent()
{
    EventEditorContext context;
    context.now = m_clock.now();
    // Called when the form is checked, so it looks through the table as it is at that moment.
    context.nameInUse = [this](const QString& name) { return m_model->nameExists(name); };
    // Taken once, when the editor opens; the model tests the limit again when the event is added
    // and answers -1 if there is no room.
    context.tableFull = m_model->rowCount() >= kMaxEvents;
    context.defaultTaskCommand = defaultTaskCommand();
    context.chooseProgram = m_actions.chooseProgram;
    EventEditor editor(context, nullptr, m_messages, this);
    if (m_actions.runEditor(editor) != QDialog::Accepted)
        return;
    // Row 0 means the table was empty until now, which below leads to the question about a
    // scheduler that is off. A yes ticks the check box, and its toggled handler switches the
    // engine on.
    const int row = m_model->addEvent(editor.editedEvent());
    if (row >= 0)
        m_list->selectRow(row);
    emit scheduleChanged();
    // A first event would otherwise wait for nothing, its status saying why only in passing.
    if (row == 0 && !m_config.schedulerEnabled &&
        m_messages.askYesNo(UserMessages::Icon::Question, windowTitle(),
            tr("The scheduler is off, so this event will not be recorded.\nSwitch the scheduler on?")))
        m_enable->setChecked(true);
}

void SchedulerWindow::editEvent(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Blocks keep arriving while the editor is open, and a starting event selects its own row:
    // the editor's result goes to the event it was opened for, wherever that is by then.
    const std::uint64_t id = m_engine.eventId(row + 1);
    EventEditorContext context;
    context.now = m_clock.now();
    context.chooseProgram = m_actions.chooseProgram;
    EventEditor editor(context, &m_model->eventAt(row), m_messages, this);
    if (m_actions.runEditor(editor) != QDialog::Accepted)
        return;
    const int position = m_engine.positionOf(id);
    // A position outside the table means the event is no longer there, and the edited values are
    // dropped. Otherwise the position may differ from the one at opening, so the old row is not
    // used again.
    if (position < 1 || position > m_model->rowCount())
        return;
    m_model->replaceEvent(position - 1, editor.editedEvent());
    emit scheduleChanged();
}

// Deleting asks nothing, so no other row is left selected for a second Delete to take.
void SchedulerWindow::deleteEvent(int row)
{
    // With nothing selected the row is -1 and the model leaves the table alone.
    m_model->deleteEvent(row);
    m_list->clearSelection();
    updateButtons();
    emit scheduleChanged();
}

void SchedulerWindow::moveRow(int from, int to)
{
    // The move comes before the selection, so that row `to` already holds the moved event when it
    // is selected. A drop onto the same row changes nothing and is not announced.
    m_model->moveEvent(from, to);
    if (from != to) {
        m_list->selectRow(to);
        emit scheduleChanged();
    }
}

QString SchedulerWindow::defaultTaskCommand()
{
    // Looked up the first time an event is added and then kept. An empty answer is kept as well,
    // so a desktop without a browser is not searched again.
    if (!m_browserCommand)
        m_browserCommand = m_actions.browserCommand ? m_actions.browserCommand() : QString();
    return *m_browserCommand;
}

void SchedulerWindow::showStartTimer(const ScheduleTimer::State& state)
{
    const QString when = QLocale().toString(state.eventStart, QLocale::ShortFormat);
    QString text;
    switch (state.mechanism) {
    // The text stays empty, and an empty line is hidden at the end.
    case StartMechanism::None:
        break;
    case StartMechanism::SystemdTimer:
        // An empty problem means the timer is in place; otherwise the text gives the reason and
        // warns that Aurevant has to be running.
        text = state.problem.isEmpty()
            ? tr("While Aurevant is closed, a timer of your systemd starts it a minute before the next event (%1).")
                  .arg(when)
            : tr("The timer that starts Aurevant for the next event (%1) could not be set: %2. The events are "
                 "recorded only while Aurevant runs.")
                  .arg(when, state.problem);
        break;
    case StartMechanism::Autostart:
        // Here an empty problem means there is no systemd to use at all, while a filled one says
        // why no timer could be set; either way Aurevant starts at login.
        text = state.problem.isEmpty()
            ? tr("This desktop runs no systemd for you, so no timer can start Aurevant for the next event (%1): it "
                 "starts hidden when you log in instead, and records only while you are logged in.")
                  .arg(when)
            : tr("No timer can start Aurevant for the next event (%1): %2. It starts hidden when you log in "
                 "instead, and records only while you are logged in.")
                  .arg(when, state.problem);
        break;
    }
    m_startTimerLine->setText(text);
    m_startTimerLine->setVisible(!text.isEmpty());
}

// Edit and Delete act on the selected row, so they follow the selection; Add and Ok need none and
// are left alone.
void SchedulerWindow::updateButtons()
{
    const bool selected = selectedRow() >= 0;
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
}

} // namespace aurevant
