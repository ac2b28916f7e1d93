#include "desktop/desktopactions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>

namespace aurevant {

QString chooseFolderWithDialog(QWidget* parent, const QString& start)
{
    return QFileDialog::getExistingDirectory(
        parent, QCoreApplication::translate("DesktopActions", "Select Directory"), start);
}

void openWithDesktop(const QUrl& address)
{
    // A failure shows nothing: the desktop has no application for it, and says so itself if it can.
    QDesktopServices::openUrl(address);
}

} // namespace aurevant
