#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace aurevant {

// The folder dialog with the title "Select Directory", starting at `start`; empty when cancelled.
QString chooseFolderWithDialog(QWidget* parent, const QString& start);
// Opens a web page or a folder in the desktop's application for it.
void openWithDesktop(const QUrl& address);

// What the settings windows ask of the desktop, so that tests can answer instead.
struct DesktopActions {
    std::function<QString(QWidget* parent, const QString& start)> chooseFolder = &chooseFolderWithDialog;
    std::function<void(const QUrl&)> openUrl = &openWithDesktop;
};

} // namespace aurevant
