#include "mainwindow/windowmessages.h"

#include "base/clock.h"
#include "mainwindow/mainwindow.h"
#include "settings/config.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// Answers the next box as soon as it shows, telling which widget it belongs to.
QWidget* parentOfNextBox(const std::function<void()>& show)
{
    QWidget* parent = nullptr;
    bool seen = false;
    std::function<void()> answer;
    answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        seen = true;
        parent = box->parentWidget();
        box->done(QMessageBox::Yes);
    };
    QTimer::singleShot(0, answer);
    show();
    EXPECT_TRUE(seen);
    return parent;
}

// A box of the settings or scheduler window belongs to that window, whichever window is active,
// and one asked while a dialog of that window is open belongs to the dialog; the main window's
// own boxes stay over whatever window the user works in.
TEST(WindowMessages, ABoxBelongsToTheWindowItConcerns)
{
    Config config;
    SystemClock clock;
    MainWindow main(config, clock);
    main.show();
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    settings.show();
    QWidget scheduler;
    scheduler.show();
    WindowMessages settingsMessages(&settings);
    WindowMessages schedulerMessages(&scheduler);

    main.activateWindow();
    QApplication::setActiveWindow(&main);
    EXPECT_EQ(parentOfNextBox([&] {
        settingsMessages.showMessage(UserMessages::Icon::Warning, QStringLiteral("Aurevant"), QStringLiteral("x"));
    }),
        &settings);
    EXPECT_EQ(parentOfNextBox([&] {
        EXPECT_TRUE(schedulerMessages.askYesNo(UserMessages::Icon::Question, QString(), QStringLiteral("y")));
    }),
        &scheduler);

    // A modal editor over the schedule window: its checks' boxes go over it.
    QDialog editor(&scheduler);
    editor.setModal(true);
    QWidget* parent = nullptr;
    QTimer::singleShot(0, &editor, [&] {
        parent = parentOfNextBox(
            [&] { schedulerMessages.showMessage(UserMessages::Icon::Information, QString(), QStringLiteral("z")); });
        editor.reject();
    });
    editor.exec();
    EXPECT_EQ(parent, &editor);

    // A hidden window's box stands alone rather than bringing another window up.
    settings.hide();
    EXPECT_EQ(parentOfNextBox([&] {
        settingsMessages.showMessage(UserMessages::Icon::Information, QString(), QStringLiteral("w"));
    }),
        nullptr);
}

} // namespace
