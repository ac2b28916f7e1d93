#pragma once

#include <QTableView>

namespace aurevant {

// The scheduler window's list: whole rows, one at a time, that the user drags onto another row
// to move them there. Reports the drop; the order itself is the model's business.
class EventListView : public QTableView {
    Q_OBJECT
public:
    explicit EventListView(QWidget* parent = nullptr);

signals:
    void rowDropped(int from, int to);
    void deletePressed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A drop is taken only from this list and only where a row lies under the pointer.
    int rowUnder(const QDropEvent* event) const;
};

} // namespace aurevant
