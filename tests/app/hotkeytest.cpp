/*
 * Presses real key combinations on an X server of its own and checks what the program does with
 * them. main() starts that server before any QApplication exists and shares it through g_display,
 * which both fixtures check before a test. One fixture drives a HotkeyRegistry directly and
 * collects its signals; the other runs a whole Application on a fake audio source and reads
 * recorder state, settings and window text. Both type with xdotool, then call
 * handleXEventsSoFar(), so that a check runs after the key has been handled and "nothing happened"
 * is a real result, not an early look.
 */
#include "app/application.h"
#include "app/hotkeyregistry.h"
#include "controls/skinnedlabel.h"
#include "fakeaudiosource.h"
#include "mainwindow/mainwindow.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "settings/settingsfile.h"
#include "settingswindow/settingswindow.h"
#include "support/fakes.h"
#include "support/testbed.h"
#include "testservers.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace aurevant;

namespace {

// Owned by main(), which sets it before the tests run. It is null when tests are only listed, and
// points to a server that is not running when Xvfb did not start, so users test both the pointer
// and running().
XvfbServer* g_display = nullptr;

// Sees one ClientMessage on one window.
class MarkerFilter final : public QAbstractNativeEventFilter {
public:
    explicit MarkerFilter(xcb_window_t window) : m_window(window) { }
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit of response_type marks an event that came through xcb_send_event, as the
        // marker does: it arrives as 0x80 | 33 = 161, and the mask gives back 33,
        // XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<const xcb_client_message_event_t*>(event)->window == m_window)
            seen = true;
        // False lets Qt and the other native filters go on with the event; true would swallow it,
        // key presses included.
        return false;
    }
    bool seen = false;

private:
    xcb_window_t m_window;
};

// Returns once every X event the server sent this program before now has been handled: a
// message sent to ourselves through the server comes back after them. Tools like xdotool have
// had their requests carried out when they exit, so their key presses have arrived by then.
bool handleXEventsSoFar()
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    // A fresh window id for each call keeps a marker from an earlier call, or a client message to
    // one of the program's windows, from being taken for this one.
    const xcb_window_t window = xcb_generate_id(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    MarkerFilter filter(window);
    // Installed before the marker is sent, so that it cannot slip past unseen while the events are
    // being handled.
    qGuiApp->installNativeEventFilter(&filter);
    xcb_client_message_event_t marker{};
    marker.response_type = XCB_CLIENT_MESSAGE;
    marker.format = 32;
    marker.window = window;
    marker.type = XCB_ATOM_STRING;
    // With an empty event mask the server sends the event to the client that created the window,
    // which is this program. It is queued behind the events the server has already sent here.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&marker));
    // xcb buffers requests; without the flush the marker could stay in this process while the wait
    // below runs out.
    xcb_flush(connection);
    const bool seen = waitFor([&] { return filter.seen; }, 10000);
    // The filter lives on this stack frame, so it has to be taken out before the return, on a
    // timeout as well.
    qGuiApp->removeNativeEventFilter(&filter);
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return seen;
}

// One hotkeyPressed signal as it was received: the combination's value and the id that
// registerHotkey() returned for it. The fixture appends them in the order they come.
struct Press {
    std::uint32_t hotkey;
    std::uint16_t id;
};

class HotkeyRegistryTest : public testing::Test {
protected:
    HotkeyRegistryTest()
    {
        QObject::connect(&manager, &HotkeyRegistry::hotkeyPressed, [this](std::uint32_t hotkey, std::uint16_t id) {
            presses.push_back({hotkey, id});
        });
    }
    void SetUp() override
    {
        if (!g_display || !g_display->running())
            SKIP_OR_FAIL_WITHOUT_TEST_BED("Xvfb could not be started");
    }
    // Presses keys through the X server as a user would, and lets the events arrive.
    void type(const QString& keys)
    {
        // The tool gets the display explicitly, so the keys go to the test's own server. The
        // ASSERT macros below leave only type(), not the test that called it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), g_display->display());
        ASSERT_EQ(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, env), 0);
        ASSERT_TRUE(handleXEventsSoFar());
    }

    HotkeyRegistry manager;
    std::vector<Press> presses;
};

TEST_F(HotkeyRegistryTest, RegisteredCombinationReportsItsValueAndId)
{
    // The value holds the modifiers in its high bits and the key in its low byte: 49234 is 0x4000
    // + 0x8000 + 82, and 82 is 'R'. 49235 ends in 83, 'S'.
    const std::uint16_t id = manager.registerHotkey(49234); // Ctrl+Alt+R
    ASSERT_NE(id, 0);
    const std::uint16_t stop = manager.registerHotkey(49235); // Ctrl+Alt+S
    ASSERT_NE(stop, 0);
    EXPECT_NE(stop, id);

    type(QStringLiteral("ctrl+alt+r"));
    // Exactly one entry: holding and releasing the combination once must not report it twice.
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].hotkey, 49234u);
    EXPECT_EQ(presses[0].id, id);

    // An extra Shift is another combination, not registered.
    type(QStringLiteral("ctrl+alt+shift+r"));
    EXPECT_EQ(presses.size(), 1u);

    type(QStringLiteral("ctrl+alt+s"));
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[1].id, stop);

    // The press after this has to leave the count at 2, which shows that the grabs are gone and
    // not merely the ids.
    manager.unregisterAll();
    type(QStringLiteral("ctrl+alt+r"));
    EXPECT_EQ(presses.size(), 2u);
}

TEST_F(HotkeyRegistryTest, SecondRegistrationAndTakenCombinationFailWithZero)
{
    ASSERT_NE(manager.registerHotkey(49237), 0); // Ctrl+Alt+U
    // Zero is the registry's answer for failure, so it can never be a valid id. The first
    // registration stays in force, as the count of 1 further down confirms.
    EXPECT_EQ(manager.registerHotkey(49237), 0);
    EXPECT_EQ(manager.registerHotkey(0x4000 | 0x8000 | 0xE9), 0); // a key this build does not map

    // Another program holds Ctrl+Alt+H.
    xcb_connection_t* other = xcb_connect(g_display->display().toLocal8Bit().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(other,
            xcb_get_keyboard_mapping(other, xcb_get_setup(other)->min_keycode,
                xcb_get_setup(other)->max_keycode - xcb_get_setup(other)->min_keycode + 1),
            nullptr),
        &std::free);
    ASSERT_TRUE(mapping);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int per = mapping->keysyms_per_keycode;
    const int count = xcb_get_keyboard_mapping_keysyms_length(mapping.get()) / per;
    xcb_keycode_t h = 0;
    // The mapping is a flat table with `per` symbols for each keycode, the unshifted one first.
    // Row k belongs to keycode min_keycode + k: with a minimum of 8, a match in row 35 gives
    // keycode 43. The loop ends at the first match, and h stays 0 if there is none.
    for (int k = 0; k < count && !h; ++k)
        if (syms[k * per] == 'h')
            h = static_cast<xcb_keycode_t>(xcb_get_setup(other)->min_keycode + k);
    ASSERT_NE(h, 0);
    // The checked request waits for the server's answer, so the other client's grab is in place
    // before the registry tries for the same keys. A null error means the grab succeeded.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(other,
            xcb_grab_key_checked(
                other, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, h, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &std::free);
    ASSERT_FALSE(error);
    EXPECT_EQ(manager.registerHotkey(49224), 0);
    // Only Ctrl+Alt+U is held; the three refused attempts left nothing behind in the count.
    EXPECT_EQ(manager.count(), 1);
    xcb_disconnect(other);
    EXPECT_NE(manager.registerHotkey(49224), 0); // free again once the other program is gone
}

// The window's seven combinations as a user presses them.
class ApplicationHotkeys : public testing::Test {
protected:
    void SetUp() override
    {
        if (!g_display || !g_display->running())
            SKIP_OR_FAIL_WITHOUT_TEST_BED("Xvfb could not be started");
        // Set before dataFolderPath() is asked and before the application starts, so that settings
        // go to this test's temporary folder.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        QDir().mkpath(dataFolderPath());
    }
    void create(bool hotkeysDisabled)
    {
        Config stored;
        stored.codec = 2;
        stored.autoName = true;
        stored.outputFolder = output.path();
        stored.hotkeysDisabled = hotkeysDisabled;
        // Saved before the Application is made, so that start() finds these settings, above all
        // whether hotkeys are disabled.
        saveSettings(QStringLiteral("quorin.xml"), stored);
        ApplicationSeams seams;
        seams.createSource = [this](UserMessages&) {
            auto fake = std::make_unique<FakeAudioSource>();
            // Makes deliver() block until the recorder has handled the block. It reaches the
            // recorder through `application`, so deliver() may be called only after that pointer
            // is set below.
            fake->delivered = [this] { application->recorder().waitForRecorder(); };
            // The application takes ownership of the fake; `source` is a plain pointer to it and
            // must not be used once the application is gone.
            source = fake.get();
            return fake;
        };
        application = std::make_unique<Application>(clock, std::move(seams));
        ASSERT_TRUE(application->start());
        // deliver() writes into the ring that open() makes, so this has to come after start().
        source->deliver(0, 0); // audio arrives, as from a real source
    }
    QString status()
    {
        return application->mainWindow().findChild<SkinnedLabel*>(QStringLiteral("statusLabel"))->text();
    }
    void type(const QString& keys)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), g_display->display());
        ASSERT_EQ(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, env), 0);
        // The order matters: until the key event has been handled its command has not reached the
        // recorder, and waiting for the recorder first could return too early.
        ASSERT_TRUE(handleXEventsSoFar());
        // The command a key ran reaches the recorder's thread, and its state the window.
        application->recorder().waitForRecorder();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the application goes first, while the clock and
    // both temporary folders still exist. Keep it declared last.
    QTemporaryDir configHome, output;
    FakeClock clock;
    FakeAudioSource* source = nullptr;
    std::unique_ptr<Application> application;
};

TEST_F(ApplicationHotkeys, DisabledAtStartThenRegisteredStartStopAndPause)
{
    create(true);
    for (int command = 0; command < kHotkeyCommands; ++command)
        EXPECT_EQ(application->hotkeyId(static_cast<Command>(command)), 0);
    type(QStringLiteral("ctrl+alt+r"));
    EXPECT_FALSE(application->recorder().writing());

    // Checking "Global shortcuts" registers them at once; a second registration keeps them working.
    auto* enable = application->settingsWindow().findChild<QCheckBox*>(QStringLiteral("globalShortcuts"));
    ASSERT_FALSE(enable->isChecked());
    enable->click();
    EXPECT_FALSE(application->config().hotkeysDisabled);
    // The registry answers 0 for a combination it already holds, so the non-zero ids below show
    // that registering again does not just repeat the requests on top of the old grabs.
    application->registerHotkeys();
    for (int command = 0; command < kHotkeyCommands; ++command)
        EXPECT_NE(application->hotkeyId(static_cast<Command>(command)), 0);
    type(QStringLiteral("ctrl+alt+r"));
    EXPECT_TRUE(application->recorder().writing());
    EXPECT_EQ(status(), QStringLiteral("Recording"));
    const QString file = application->recorder().currentFile();

    // Start is switched off while recording: a second Ctrl+Alt+R changes nothing.
    type(QStringLiteral("ctrl+alt+r"));
    EXPECT_EQ(application->recorder().currentFile(), file);

    type(QStringLiteral("ctrl+alt+s"));
    // Sends one more block through the recorder after the stop and waits for it, before writing()
    // is read.
    source->deliver(0, 0);
    EXPECT_FALSE(application->recorder().writing());
    EXPECT_EQ(status(), QStringLiteral("Ready"));

    // Pause does nothing while nothing records, as the Pause button would.
    type(QStringLiteral("ctrl+alt+u"));
    EXPECT_EQ(status(), QStringLiteral("Ready"));
    EXPECT_FALSE(application->recorder().paused());

    // Ctrl+Alt+O opens the settings window.
    type(QStringLiteral("ctrl+alt+o"));
    EXPECT_TRUE(application->settingsWindow().isVisible());

    // Unchecking it releases them at once.
    enable->click();
    EXPECT_TRUE(application->config().hotkeysDisabled);
    for (int command = 0; command < kHotkeyCommands; ++command)
        EXPECT_EQ(application->hotkeyId(static_cast<Command>(command)), 0);
    type(QStringLiteral("ctrl+alt+r"));
    EXPECT_FALSE(application->recorder().writing());
}

// A combination changed on the Shortcuts page is grabbed at once instead of the old one; one the
// registry cannot take is named on the page.
TEST_F(ApplicationHotkeys, AChangedCombinationReplacesTheOldOne)
{
    create(false);
    auto* record = application->settingsWindow().findChild<QKeySequenceEdit*>(QStringLiteral("shortcut-record"));
    ASSERT_NE(record, nullptr);
    record->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Shift+F9")));
    // setKeySequence() changes the value but does not emit editingFinished, which otherwise
    // follows typing in the field, so the test emits it itself.
    emit record->editingFinished();
    EXPECT_EQ(application->config().shortcuts[0], QStringLiteral("Ctrl+Shift+F9"));
    // The old combination is tried first, while nothing records. After the new one has started a
    // recording, this press could no longer show whether the old one still works.
    type(QStringLiteral("ctrl+alt+r"));
    EXPECT_FALSE(application->recorder().writing()) << "the old combination still records";
    type(QStringLiteral("ctrl+shift+F9"));
    EXPECT_TRUE(application->recorder().writing());

    auto* play = application->settingsWindow().findChild<QKeySequenceEdit*>(QStringLiteral("shortcut-play"));
    play->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+Home")));
    emit play->editingFinished();
    const QString mechanism =
        application->settingsWindow().findChild<QLabel*>(QStringLiteral("shortcutMechanism"))->text();
    // Only the start is compared, so the page may add more text after the name of the refused
    // combination.
    EXPECT_TRUE(mechanism.startsWith(
        QStringLiteral("Aurevant takes these combinations itself (X11). Not available: Ctrl+Alt+Home")))
        << mechanism.toStdString();
}

} // namespace

// Starts an X server of its own before the application connects to it.
int main(int argc, char** argv)
{
    // Listing the tests needs no X server, so it must not start one or depend on it.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || QByteArray(argv[i]).startsWith("--gtest_list_tests");
    std::unique_ptr<XvfbServer> display;
    if (!listing) {
        // Confined to this block because a process may have only one application object at a time;
        // it has to be gone before the QApplication below is made.
        QCoreApplication bootstrap(argc, argv); // the server start waits with Qt's event loop
        display = std::make_unique<XvfbServer>();
    }
    if (display && display->running()) {
        // Qt reads both variables when the QApplication is constructed, so they must be set before
        // it.
        qputenv("DISPLAY", display->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    g_display = display.get();
    int result = 0;
    {
        // The inner block destroys the QApplication, and with it the X connection, before
        // `display` goes at the end of main().
        QApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
