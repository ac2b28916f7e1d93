/*
 * Sets up the table for whole-row use and turns raw mouse and key events into two signals, leaving
 * the actions to whoever connects to them. A press is remembered so that later moves can be
 * measured against it; other events go on to QTableView.
 */
#include "browser/recordinglistview.h"

#include "browser/browserfiles.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace aurevant {

RecordingListView::RecordingListView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key opens an editor by itself; editing starts only by a call from code.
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
    // Compared as a whole, so holding both buttons does not count as either.
    const Qt::MouseButtons buttons = event->buttons();
    const bool oneButton = buttons == Qt::LeftButton || buttons == Qt::RightButton;
    if (oneButton && event->modifiers() == Qt::NoModifier &&
        isDragDistance(m_pressPoint, event->position().toPoint()) && selectionModel() &&
        selectionModel()->hasSelection() && state() != QAbstractItemView::EditingState) {
        emit dragOutRequested();
        // QTableView does not see this move, so it cannot change the selection being dragged.
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void RecordingListView::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key, Enter the keypad's.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
        emit activatedByKey();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace aurevant
