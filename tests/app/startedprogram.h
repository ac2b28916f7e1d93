#pragma once

#include "app/application.h"
#include "fakeaudiosource.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "settings/settingsfile.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace aurevant {

// Runs the event loop until `condition` holds, for a few seconds at most.
inline bool waitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The program put together over a fake capture source with settings of the test's, its message
// boxes answered by the test.
class StartedProgram {
public:
    StartedProgram() { qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit()); }

    // Writes the settings as the program reads them at start (WAV, automatic names, the output
    // folder of the test) changed by `change`, and starts the program with `seams` added.
    void start(const std::function<void(Config&)>& change, ApplicationSeams seams = ApplicationSeams())
    {
        Config stored;
        stored.outputFolder = output.path();
        stored.codec = 2;
        stored.autoName = true;
        QDir().mkpath(dataFolderPath());
        change(stored);
        saveSettings(QStringLiteral("quorin.xml"), stored);
        seams.createSource = [this](UserMessages&) {
            auto fake = std::make_unique<FakeAudioSource>();
            // Each block is handled by the recorder's thread before the test goes on.
            fake->delivered = [this] { app->recorder().waitForRecorder(); };
            source = fake.get();
            return fake;
        };
        seams.messages = &messages;
        app = std::make_unique<Application>(clock, std::move(seams));
        started = app->start();
    }
    // `seconds` of audio at `level`, in blocks of a tenth of a second.
    void deliver(double seconds, std::int16_t level)
    {
        for (int block = 0; block < static_cast<int>(seconds * 10 + 0.5); ++block)
            source->deliver(level, level);
    }
    // The recorder has run the commands sent so far and the window has caught up with its reports.
    void settle()
    {
        app->recorder().waitForRecorder();
        QCoreApplication::processEvents();
    }

    QTemporaryDir configHome;
    QTemporaryDir output;
    FakeClock clock;
    RecordedMessages messages;
    FakeAudioSource* source = nullptr;
    std::unique_ptr<Application> app;
    bool started = false;
};

} // namespace aurevant
