// Renders the application icon's SVG to the PNG sizes of the icon theme, at build time:
// rendericon <icon.svg> <output folder> <size>... writes <output folder>/<size>/<name>.png.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program's own name, the icon, the folder and at least one size make four.
    if (arguments.size() < 4) {
        std::fprintf(stderr, "Usage: rendericon <icon.svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "rendericon: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    // Strips just the last suffix: a.b.svg gives a.b.
    const QString name = QFileInfo(arguments[1]).completeBaseName();
    for (const QString& sizeText : arguments.mid(3)) {
        // Text that is no number gives 0 and so a null image, which the save below refuses.
        const int side = sizeText.toInt();
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the icon draws
        // nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // The painter has to let go of the image before it is saved.
        painter.end();
        const QString folder = QDir(arguments[2]).filePath(sizeText);
        // Makes missing parent folders too and accepts an existing one; a failure shows when the
        // image is saved.
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!image.save(path)) {
            std::fprintf(stderr, "rendericon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
