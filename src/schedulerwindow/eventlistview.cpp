/*
 * A table with single-row selection that takes drags only from itself and reports a drop or the
 * Delete key as a signal, leaving the change to whoever is connected.
 */
#include "schedulerwindow/eventlistview.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>

namespace aurevant {

EventListView::EventListView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
}

int EventListView::rowUnder(const QDropEvent* event) const
{
    if (event->source() != this)
        return -1;
    // Below the last row indexAt() gives an invalid index, whose row is -1 too, so callers need
    // only one test.
    return indexAt(event->position().toPoint()).row();
}

void EventListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void EventListView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class goes first for its scrolling and drop indicator; its verdict is then
    // replaced, since the model marks no row as a drop target.
    QTableView::dragMoveEvent(event);
    if (rowUnder(event) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void EventListView::dropEvent(QDropEvent* event)
{
    const int target = rowUnder(event);
    const int dragged = currentIndex().row();
    if (target < 0 || dragged < 0) {
        event->ignore();
        return;
    }
    // Taken as a copy, so that the view does not remove the dragged row itself afterwards.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit rowDropped(dragged, target);
}

void EventListView::keyPressEvent(QKeyEvent* event)
{
    // The key stops here and does not reach the base class.
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace aurevant
