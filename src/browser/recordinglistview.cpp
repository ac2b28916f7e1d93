/*
 * Sets up the table for whole-row use and turns raw mouse and key events into the two signals its
 * owner acts on. A press stores its position, against which later moves are measured; events that
 * raise no signal go on to QTableView. Each resize also narrows the text columns to fit.
 */
#include "browser/recordinglistview.h"

#include "browser/browserfiles.h"
#include "browser/recordinglistmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace aurevant {

RecordingListView::RecordingListView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key opens the editor; it takes an explicit edit call.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);
    setShowGrid(true);
    setWordWrap(false);
    setDragEnabled(false);
    // Tab leaves the list for the tag page; the row is one item.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setHighlightSections(false);
}

void RecordingListView::mousePressEvent(QMouseEvent* event)
{
    m_pressPoint = event->position().toPoint();
    QTableView::mousePressEvent(event);
}

void RecordingListView::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::MouseButtons buttons = event->buttons();
    // Compared for equality, so both buttons held together do not count.
    const bool oneButton = buttons == Qt::LeftButton || buttons == Qt::RightButton;
    if (oneButton && event->modifiers() == Qt::NoModifier &&
        isDragDistance(m_pressPoint, event->position().toPoint()) && selectionModel() &&
        selectionModel()->hasSelection() && state() != QAbstractItemView::EditingState) {
        emit dragOutRequested();
        // The base class does not see this move, so it cannot extend the selection to other rows.
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void RecordingListView::keyPressEvent(QKeyEvent* event)
{
    // During a rename the key is left to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
        emit activatedByKey();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RecordingListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumnsToWidth();
}

void RecordingListView::fitColumnsToWidth()
{
    if (!model())
        return;
    // Starts at minus the visible width, so the sum over the shown columns is what sticks out: 900
    // of columns in 800 leaves 100.
    int excess = -viewport()->width();
    for (int column = 0; column < model()->columnCount(); ++column)
        excess += isColumnHidden(column) ? 0 : columnWidth(column);
    // The name keeps what the listing gave it (its whole, up to a share of the list).
    const std::pair<int, int> givers[] = {
        {RecordingListModel::TitleColumn, 60}, {RecordingListModel::ArtistColumn, 60}};
    for (const auto& [column, least] : givers) {
        if (excess <= 0)
            break;
        // With 100 too much, a title of 120 gives 60 and an artist of 150 the other 40. A column
        // already under its least width gives 0 and is not widened.
        const int given = std::clamp(columnWidth(column) - least, 0, excess);
        setColumnWidth(column, columnWidth(column) - given);
        excess -= given;
    }
}

} // namespace aurevant
