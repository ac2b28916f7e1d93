// A bare Qt window of the main window's size, repainted every 20 ms as the window's visual refresh
// is: what any Qt program showing a live meter pays. running-cost.sh measures the shown window
// beside it.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class RepaintedWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), (++m_frames % 2) ? Qt::black : Qt::darkGray);
    }

private:
    unsigned m_frames = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    RepaintedWindow window;
    window.resize(492, 259);
    window.show();
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, &window, qOverload<>(&QWidget::update));
    refresh.start(20);
    return application.exec();
}
