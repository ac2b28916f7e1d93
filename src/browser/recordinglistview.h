#pragma once

#include <QPoint>
#include <QTableView>

namespace aurevant {

// The browser's list: whole-row single selection, the File cell edited in place only on the
// Rename command, Enter plays, and a press-and-move of the left or right button (no modifier)
// by kDragThreshold pixels asks for the selected file to be dragged out. Lives in the
// user-interface thread.
class RecordingListView : public QTableView {
    Q_OBJECT
public:
    explicit RecordingListView(QWidget* parent = nullptr);

    // An in-place rename is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // The columns within the list's width, so that every one (LUFS too) is seen without scrolling
    // sideways: the titles and the artists give up room, to a least width each.
    void fitColumnsToWidth();

signals:
    void dragOutRequested();
    void activatedByKey();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint m_pressPoint;
};

} // namespace aurevant
