/*
 * Holds a folder's recordings as rows in a vector, with a hash from file name to row number beside
 * it, and serves them to views as text and as sort keys. Whatever adds, removes or renames an
 * entry must leave both in step, since merging and renaming find their row through the hash. An
 * edit in the File column goes through the renamer callback first and changes the row only once
 * that has succeeded.
 */
#include "browser/recordinglistmodel.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <limits>

namespace aurevant {

RecordingListModel::RecordingListModel(QObject* parent) : QAbstractTableModel(parent)
{ }

void RecordingListModel::clear()
{
    beginResetModel();
    m_entries.clear();
    m_rows.clear();
    endResetModel();
}

void RecordingListModel::merge(const std::vector<RecordingEntry>& entries)
{
    // Points into the caller's vector, which stays unchanged during the call, so entries are
    // copied only once, on insertion.
    std::vector<const RecordingEntry*> added;
    for (const RecordingEntry& entry : entries) {
        const int row = rowOf(entry.file);
        if (row < 0) {
            added.push_back(&entry);
            continue;
        }
        // Most files are as they were; an unchanged row costs the sorted view nothing.
        RecordingEntry& kept = m_entries[static_cast<std::size_t>(row)];
        if (kept == entry)
            continue;
        kept = entry;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    // With nothing to add, the range announced below would end before it starts.
    if (added.empty())
        return;
    const int first = static_cast<int>(m_entries.size());
    // The last row is inclusive: with 5 rows held and 3 added, rows 5 to 7 are announced.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
    for (const RecordingEntry* entry : added) {
        // The size before the push is the row the entry is about to take.
        m_rows.insert(entry->file, static_cast<int>(m_entries.size()));
        m_entries.push_back(*entry);
    }
    endInsertRows();
}

void RecordingListModel::keepOnly(const QStringList& names)
{
    const QSet<QString> kept(names.begin(), names.end());
    // From the bottom up, so that a removal shifts only rows already checked.
    for (int row = static_cast<int>(m_entries.size()) - 1; row >= 0; --row) {
        if (kept.contains(m_entries[static_cast<std::size_t>(row)].file))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_entries.erase(m_entries.begin() + row);
        endRemoveRows();
    }
    // The loop reads m_entries alone, so one rebuild after the last removal is enough.
    reindex();
}

int RecordingListModel::rowOf(const QString& file) const
{
    return m_rows.value(file, -1);
}

// The row must exist, as it is not checked. Both texts are cut to kMaxEntryText, and the one
// change signal covers both cells because the two columns are neighbours.
void RecordingListModel::setTitleAndArtist(int row, const QString& title, const QString& artist)
{
    RecordingEntry& entry = m_entries[static_cast<std::size_t>(row)];
    entry.title = title.left(kMaxEntryText);
    entry.artist = artist.left(kMaxEntryText);
    emit dataChanged(index(row, TitleColumn), index(row, ArtistColumn));
}

void RecordingListModel::renameEntry(int row, const QString& newName)
{
    RecordingEntry& entry = m_entries[static_cast<std::size_t>(row)];
    // The old name is the hash key, so it has to go before entry.file is overwritten. The row
    // keeps its place, so no other key changes.
    m_rows.remove(entry.file);
    entry.file = newName;
    m_rows.insert(newName, row);
    emit dataChanged(index(row, FileColumn), index(row, FileColumn));
}

void RecordingListModel::removeEntry(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
    reindex();
}

// Needed after a removal because later rows move up: with row 2 of 5 gone, rows 3 and 4 become 2
// and 3.
void RecordingListModel::reindex()
{
    m_rows.clear();
    for (std::size_t row = 0; row < m_entries.size(); ++row)
        m_rows.insert(m_entries[row].file, static_cast<int>(row));
}

int RecordingListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int RecordingListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordingListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const RecordingEntry& entry = m_entries[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case FileColumn:
            return entry.file;
        case TitleColumn:
            return entry.title;
        case ArtistColumn:
            return entry.artist;
        case DurationColumn:
            return formatDuration(entry.duration);
        case ModifiedColumn:
            return role == Qt::ToolTipRole ? QLocale().toString(entry.modified, QLocale::LongFormat)
                                           : QLocale().toString(entry.modified, QLocale::ShortFormat);
        case LoudnessColumn:
            return entry.loudness ? QLocale().toString(*entry.loudness, 'f', 1) : QString();
        case SizeColumn:
            return role == Qt::ToolTipRole ? tr("%1 bytes").arg(QLocale().toString(entry.bytes))
                                           : formatFileSize(entry.bytes);
        case FormatColumn:
            return formatOfFile(entry.file);
        }
    }
    // Raw values instead of the shown text, which would put "10" before "9". The modification time
    // compares to the millisecond, so files of one day are still ordered among themselves.
    if (role == kSortRole) {
        switch (index.column()) {
        case FileColumn:
            return entry.file.toCaseFolded();
        case TitleColumn:
            return entry.title.toCaseFolded();
        case ArtistColumn:
            return entry.artist.toCaseFolded();
        case DurationColumn:
            return entry.duration;
        case ModifiedColumn:
            return entry.modified.toMSecsSinceEpoch();
        case LoudnessColumn:
            // Below every measured value, so files without loudness come first when ascending.
            return entry.loudness.value_or(-std::numeric_limits<double>::infinity());
        case SizeColumn:
            return entry.bytes;
        case FormatColumn:
            return formatOfFile(entry.file);
        }
    }
    if (role == Qt::TextAlignmentRole &&
        (index.column() == DurationColumn || index.column() == LoudnessColumn || index.column() == SizeColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant RecordingListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A first click on a column sorts it ascending.
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
        return QVariant::fromValue(Qt::AscendingOrder);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Must follow the order of Column. The macro only marks the texts for translation; tr looks
    // them up at each call.
    static const char* const kHeaders[ColumnCount] = {QT_TR_NOOP("File"), QT_TR_NOOP("Title"), QT_TR_NOOP("Artist"),
        QT_TR_NOOP("Duration"), QT_TR_NOOP("Last Modified"), QT_TR_NOOP("LUFS"), QT_TR_NOOP("Size"),
        QT_TR_NOOP("Format")};
    return section >= 0 && section < ColumnCount ? tr(kHeaders[section]) : QVariant();
}

Qt::ItemFlags RecordingListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == FileColumn)
        result |= Qt::ItemIsEditable;
    return result;
}

bool RecordingListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != FileColumn || !m_renamer)
        return false;
    // A copy, not a reference: the entry may move or vanish while the renamer runs, and the name
    // is needed afterwards to find the row.
    const QString oldName = entry(index.row()).file;
    if (value.toString() == oldName)
        return false;
    QString newName;
    // The renamer may run a message box, and the list may change meanwhile: the row is found again.
    if (!m_renamer(oldName, value.toString(), newName))
        return false;
    const int row = rowOf(oldName);
    if (row >= 0)
        renameEntry(row, newName);
    // True even when the row has gone meanwhile, because the file itself was renamed.
    return true;
}

} // namespace aurevant
