#pragma once

#include <QWidget>

#include <functional>

class QUrl;

namespace aurevant {

// The "About" page of the settings window: name, version, web address and licence, and the
// button that checks for a newer version. Lives in the user-interface thread.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(const std::function<void(const QUrl&)>& openUrl, QWidget* parent = nullptr);

signals:
    void updateCheckRequested();
};

} // namespace aurevant
