#pragma once

#include "browser/browserfiles.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <functional>
#include <vector>

namespace aurevant {

// The listed recordings of one folder, one row per file, kept by file name: a refresh updates the
// rows of the files it reads again in place, adds new ones and at its end drops those gone, so a
// selection or an open rename stays with its file. The File column is edited to rename. Lives in
// the user-interface thread.
class RecordingListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Size and Format came last; the view shows them after Duration.
    enum Column {
        FileColumn,
        TitleColumn,
        ArtistColumn,
        DurationColumn,
        ModifiedColumn,
        LoudnessColumn,
        SizeColumn,
        FormatColumn,
        ColumnCount
    };
    // What the sort proxy compares: case-folded texts, seconds, the calendar day, LUFS (files
    // without loudness tags first) and bytes.
    static constexpr int kSortRole = Qt::UserRole + 1;

    // Renames the file of a row to the typed name; true when the file now has the entry's new name.
    using Renamer = std::function<bool(const QString& oldName, const QString& typed, QString& newName)>;

    explicit RecordingListModel(QObject* parent = nullptr);

    void setRenamer(Renamer renamer) { m_renamer = std::move(renamer); }

    void clear();
    void merge(const std::vector<RecordingEntry>& entries);
    // Drops every row whose file is not among `names`.
    void keepOnly(const QStringList& names);
    // -1 when no row has this file.
    int rowOf(const QString& file) const;
    const RecordingEntry& entry(int row) const { return m_entries[static_cast<std::size_t>(row)]; }
    void setTitleAndArtist(int row, const QString& title, const QString& artist);
    void renameEntry(int row, const QString& newName);
    void removeEntry(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void reindex();

    std::vector<RecordingEntry> m_entries;
    QHash<QString, int> m_rows;
    Renamer m_renamer;
};

} // namespace aurevant
