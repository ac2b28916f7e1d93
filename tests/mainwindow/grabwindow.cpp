// Saves the main window as the X server shows it, with the outside of its shape transparent:
//   grabwindow <x> <y> <scale> <output.png>
// (x, y: the window's place in screen pixels; scale: the program's QT_SCALE_FACTOR).
#include "mainwindow/skin.h"
#include "mainwindow/windowgeometry.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

using namespace aurevant;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: grabwindow x y scale output.png\n");
        return 2;
    }
    const int x = args[1].toInt();
    const int y = args[2].toInt();
    const double scale = args[3].toDouble();
    const QSize size(qRound(Skin::kSize.width() * scale), qRound(Skin::kSize.height() * scale));
    QImage image = QGuiApplication::primaryScreen()
                       ->grabWindow(0, x, y, size.width(), size.height())
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32);
    const QRegion shape = shapeRegion(Skin(1.0).shapePicture());
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px)
            if (!shape.contains(QPoint(static_cast<int>(px / scale), static_cast<int>(py / scale))))
                image.setPixel(px, py, qRgba(0, 0, 0, 0));
    return image.save(args[4]) ? 0 : 1;
}
