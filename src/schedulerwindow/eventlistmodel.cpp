/*
 * Presents the engine's event table as a Qt table model without a copy of its own: cells are read
 * from the engine when a view asks for them. Edits come in with rows counted from 0 and go to the
 * engine as positions counted from 1; inserting, moving and removing are framed by Qt's begin and
 * end calls so that views keep step with the table. In the other direction the model registers as
 * the engine's view and turns its reports into repaint and selection signals.
 */
#include "schedulerwindow/eventlistmodel.h"

#include "scheduler/schedulerengine.h"
#include "settings/config.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <array>

namespace aurevant {

namespace {

const std::array<const char*, 7> kDayNames{QT_TRANSLATE_NOOP("aurevant::EventListModel", "Mon"),
    QT_TRANSLATE_NOOP("aurevant::EventListModel", "Tue"), QT_TRANSLATE_NOOP("aurevant::EventListModel", "Wed"),
    QT_TRANSLATE_NOOP("aurevant::EventListModel", "Thu"), QT_TRANSLATE_NOOP("aurevant::EventListModel", "Fri"),
    QT_TRANSLATE_NOOP("aurevant::EventListModel", "Sat"), QT_TRANSLATE_NOOP("aurevant::EventListModel", "Sun")};

// These have to match the engine's status words letter for letter, as statusText() compares
// against them; a status that matches none is shown untranslated.
const char* const kStatusWords[] = {QT_TRANSLATE_NOOP("aurevant::EventListModel", "Wait..."),
    QT_TRANSLATE_NOOP("aurevant::EventListModel", "Record..."),
    QT_TRANSLATE_NOOP("aurevant::EventListModel", "Complete"),
    QT_TRANSLATE_NOOP("aurevant::EventListModel", "Canceled")};
// Not one of the engine's words: data() shows it in place of a waiting event's status.
const char* const kSchedulerOff = QT_TRANSLATE_NOOP("aurevant::EventListModel", "Scheduler off");

// The events files keep the status words in English; the list shows them in the user's language.
QString statusText(const QString& status)
{
    for (const char* word : kStatusWords) {
        if (status == QLatin1String(word))
            return QCoreApplication::translate("aurevant::EventListModel", word);
    }
    return status;
}

} // namespace

QStringList EventListModel::statusTexts()
{
    QStringList texts;
    for (const char* word : kStatusWords)
        texts << tr(word);
    texts << tr(kSchedulerOff);
    return texts;
}

QString localTimeFormat()
{
    // Only the format's own "t" goes; one inside quoted text is a letter of that text.
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString withoutZone;
    bool quoted = false;
    for (const QChar c : format) {
        // A doubled quote flips the flag twice and so leaves it as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            withoutZone.append(c);
    }
    // Taking out the zone leaves the space before it: "HH:mm:ss t" becomes "HH:mm:ss " and is
    // trimmed here.
    return withoutZone.simplified();
}

EventListModel::EventListModel(SchedulerEngine& engine, QObject* parent) : QAbstractTableModel(parent), m_engine(engine)
{
    m_engine.setView(this);
}

EventListModel::~EventListModel()
{
    // Without this the engine would go on reporting to a destroyed model.
    m_engine.setView(nullptr);
}

int EventListModel::rowCount(const QModelIndex& parent) const
{
    // Rows exist only under the invalid root index; a cell of a table has no children.
    if (parent.isValid())
        return 0;
    return m_engine.eventCount();
}

int EventListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    const ScheduledEvent& event = eventAt(index.row());
    switch (index.column()) {
    case NameColumn:
        return event.name;
    case StartColumn:
        return timeText(event.startTime);
    case EndColumn:
        return timeText(event.stopTime);
    case RepeatColumn:
        return repeatText(event);
    case FileNameColumn:
        return event.fileName.isEmpty() ? tr("Auto-Name") : event.fileName;
    case StatusColumn:
        // Only waiting events are relabelled; a recording or completed one keeps its own status.
        if (!m_engine.enabled() && m_engine.isWaiting(index.row() + 1))
            return tr(kSchedulerOff);
        return statusText(m_engine.eventStatus(index.row() + 1));
    default:
        return QVariant();
    }
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The titles are indexed by the Column enum and must stay in its order.
    static const std::array<const char*, ColumnCount> kTitles{QT_TR_NOOP("Name"), QT_TR_NOOP("Start time"),
        QT_TR_NOOP("End time"), QT_TR_NOOP("Repeat"), QT_TR_NOOP("File Name"), QT_TR_NOOP("Status")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    return tr(kTitles[static_cast<std::size_t>(section)]);
}

Qt::ItemFlags EventListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // There is no drop flag: a dropped row reaches the model as a call to moveEvent(), not through
    // Qt's own drop handling.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

// The row is not checked here, so callers must pass one from 0 to rowCount() - 1.
const ScheduledEvent& EventListModel::eventAt(int row) const
{
    return m_engine.events()[static_cast<std::size_t>(row)];
}

bool EventListModel::nameExists(const QString& name) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (eventAt(row).name == name)
            return true;
    }
    return false;
}

int EventListModel::addEvent(const ScheduledEvent& event)
{
    const int row = rowCount();
    // A full table has to be noticed before beginInsertRows(), since views would otherwise count a
    // row that was never added.
    if (row >= kMaxEvents)
        return -1;
    beginInsertRows(QModelIndex(), row, row);
    m_engine.addEvent(event);
    endInsertRows();
    return row;
}

void EventListModel::replaceEvent(int row, const ScheduledEvent& event)
{
    if (row < 0 || row >= rowCount())
        return;
    m_engine.replaceEvent(row + 1, event);
    // The number of rows stays the same, so repainting the row's cells is enough.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void EventListModel::moveEvent(int from, int to)
{
    const int count = rowCount();
    // Qt refuses to move a row onto itself, so that case must be gone before beginMoveRows().
    if (from == to || from < 0 || from >= count || to < 0 || to >= count)
        return;
    // Qt names the row the moved one goes before.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    // The engine takes the final position, unlike Qt. Moving row 0 to row 2 tells Qt 3 and the
    // engine 1 to 3; moving row 2 to row 0 tells Qt 0 and the engine 3 to 1.
    m_engine.moveEvent(from + 1, to + 1);
    endMoveRows();
}

void EventListModel::deleteEvent(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_engine.deleteEvent(row + 1);
    endRemoveRows();
}

void EventListModel::schedulerSwitched()
{
    // An empty table has no first or last cell to name in the signal.
    if (rowCount() > 0)
        emit dataChanged(index(0, StatusColumn), index(rowCount() - 1, StatusColumn));
}

// The text handed over is not used: the signal makes the view call data(), which asks the engine
// itself. Positions outside the table are ignored.
void EventListModel::showEventStatus(int position, const QString&)
{
    const int row = position - 1;
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, StatusColumn), index(row, StatusColumn));
}

void EventListModel::selectEvent(int position)
{
    emit rowSelected(position - 1);
}

QString EventListModel::timeText(OleDate timeOfDayValue)
{
    return QLocale().toString(timeOfDay(timeOfDayValue), localTimeFormat());
}

// A fixed date shows the day of the start, even when the stop falls on the next day. A weekly
// event lists its ticked days from Monday on, and without a ticked day the text is empty.
QString EventListModel::repeatText(const ScheduledEvent& event)
{
    if (event.repeatMode == 1)
        return QLocale().toString(fromOleDate(event.startDate).date(), QLocale::ShortFormat);
    QStringList days;
    for (std::size_t day = 0; day < kDayNames.size(); ++day) {
        if (event.days[day])
            days.append(tr(kDayNames[day]));
    }
    return days.join(QLatin1Char(','));
}

} // namespace aurevant
