#include "base/messages.h"
#include "capture/pulsesource.h"
#include "scheduler/taskscript.h"
#include "settings/config.h"
#include "settings/schedulefiles.h"
#include "settings/settingsfile.h"
#include "support/audiofile.h"
#include "support/notificationserver.h"
#include "support/testbed.h"
#include "testservers.h"
#include "writers/chapters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <csignal>

#include <sys/resource.h>

using namespace aurevant;

namespace {

// The command line is read before any display or server is needed, in the user's language.
TEST(CommandLine, HelpVersionAndMistakes)
{
    const struct {
        QStringList arguments;
        int exitStatus;
        QString standardOutput; // what it starts with
        QString standardError;
        QString language = QStringLiteral("C.UTF-8");
    } cases[] = {
        {{QStringLiteral("--version")}, 0, QStringLiteral("Aurevant " AUREVANT_VERSION "\n"), {}},
        {{QStringLiteral("-v")}, 0, QStringLiteral("Aurevant " AUREVANT_VERSION "\n"), {}},
        {{QStringLiteral("--help")}, 0, QStringLiteral("Usage: aurevant [options]\n"), {}},
        {{QStringLiteral("--bogus")}, 2, {}, QStringLiteral("Unknown option 'bogus'.\nTry 'aurevant --help'.\n")},
        {{QStringLiteral("file.mp3")}, 2, {},
            QStringLiteral("Unexpected argument: file.mp3\nTry 'aurevant --help'.\n")},
        {{QStringLiteral("--help")}, 0, QStringLiteral("Aufruf: aurevant [Optionen]\n"), {},
            QStringLiteral("de_DE.UTF-8")},
        {{QStringLiteral("file.mp3")}, 2, {},
            QStringLiteral("Unerwartetes Argument: file.mp3\nSiehe 'aurevant --help'.\n"),
            QStringLiteral("de_DE.UTF-8")},
    };
    for (const auto& c : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const char* overriding : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment.remove(QLatin1String(overriding));
        environment.insert(QStringLiteral("LANG"), c.language);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(AUREVANT_BINARY), c.arguments);
        ASSERT_TRUE(process.waitForFinished(20000)) << c.arguments.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), c.exitStatus) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(out.startsWith(c.standardOutput)) << out.toStdString();
        if (c.standardOutput.isEmpty()) {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
        EXPECT_EQ(err, c.standardError) << c.arguments.join(' ').toStdString();
    }
}

struct CommandResult {
    int exitCode = -1;
    QString out, err;
};

// The program as a user starts it: on an X server and a sound server of the test's own, with a
// prepared settings file, driven by keys pressed through the X server.
class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        if (!x.running())
            SKIP_OR_FAIL_WITHOUT_TEST_BED("Xvfb could not be started");
        if (!pulse.running())
            SKIP_OR_FAIL_WITHOUT_TEST_BED("PulseAudio could not be started");
        env = pulse.environment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // No session bus: without this the program's first bus lookup would spawn dbus-launch,
        // leaving a daemon behind.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        // Third-party libraries (fontconfig, xcb) keep caches until exit; only our exit code counts.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        outputDir = home.filePath(QStringLiteral("out"));
        QDir().mkpath(outputDir);

        writeSettings([](Config&) {});
        playTone();
    }
    void TearDown() override
    {
        // A --record without a running program started one of its own, which no QProcess here
        // holds: without a bus the single-instance lock names it.
        if (!bus) {
            if (const pid_t pid = socketInstancePid(); pid > 0) {
                ::kill(pid, SIGTERM);
                waitFor([&] { return ::kill(pid, 0) != 0; }, 15000);
            }
        }
        if (bus) {
            if (const uint pid = nameOwnerPid())
                ::kill(static_cast<pid_t>(pid), SIGTERM);
            waitFor([&] { return nameOwnerPid() == 0; }, 15000);
            QDBusConnection::disconnectFromBus(QStringLiteral("test"));
        }
        for (QProcess* p : {&program, &tone}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // The settings file, written as the program writes it: WAV files named automatically into the
    // test's folder, with whatever `change` sets.
    void writeSettings(const std::function<void(Config&)>& change)
    {
        inProgramConfigHome([&] {
            QDir().mkpath(dataFolderPath());
            Config config;
            config.codec = 2;
            config.autoName = true;
            config.outputFolder = outputDir;
            config.confirmExit = true;
            config.hotkeysDisabled = false;
            config.checkForUpdates = false;
            change(config);
            saveSettings(QStringLiteral("quorin.xml"), config);
        });
    }
    // Runs `work` with the program's configuration folder as this process's own.
    void inProgramConfigHome(const std::function<void()>& work)
    {
        const QByteArray savedHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", env.value(QStringLiteral("XDG_CONFIG_HOME")).toLocal8Bit());
        work();
        qputenv("XDG_CONFIG_HOME", savedHome);
    }

    // A 440 Hz tone into the null sink for the whole test, so that the recording has a signal.
    void playTone()
    {
        constexpr int kRate = 48000;
        constexpr int kSeconds = 60;
        std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * kSeconds * 2);
        for (std::size_t i = 0; i < samples.size() / 2; ++i) {
            const auto v = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate)));
            samples[2 * i] = samples[2 * i + 1] = v;
        }
        QFile raw(home.filePath(QStringLiteral("tone.raw")));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * 2));
        raw.close();
        tone.setProcessEnvironment(env);
        tone.start(QStringLiteral("pacat"),
            {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"), QStringLiteral("--device=speakers"),
                raw.fileName()});
        ASSERT_TRUE(tone.waitForStarted(5000));
    }

    void startProgram(QProcess& process, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(AUREVANT_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Starts the program and waits for its window. Rarely the program cannot open the test's
    // fresh X server and ends at once; that is the test bed, not the program, so it gets one more
    // start.
    bool startProgramShowingWindow(const QStringList& arguments = {})
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            startProgram(program, arguments);
            if (waitFor([&] { return windows().size() == 1 || program.state() == QProcess::NotRunning; }, 30000) &&
                program.state() == QProcess::Running)
                return true;
            if (program.state() == QProcess::Running)
                return false;
            std::cerr << "the program ended before showing its window (exit code " << program.exitCode()
                      << "), starting it again\n";
        }
        return false;
    }
    QStringList windows()
    {
        return toolOutput(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^Aurevant$")},
            env)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void press(const QString& keys)
    {
        ASSERT_EQ(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, env), 0);
    }
    // The visible window with this exact title; empty when there is none.
    QString windowNamed(const QString& title)
    {
        return toolOutput(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QLatin1Char('^') + title + QLatin1Char('$')},
            env)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .value(0);
    }
    void typeText(const QString& text)
    {
        ASSERT_EQ(runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}, env),
            0);
    }
    QStringList recordings() { return QDir(outputDir).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name); }
    // Records a file with the extension (FLAC, Opus) with the hotkeys until it has grown, then
    // stops: the finished file's path, empty when none grew.
    QString recordWithHotkeys(const QString& extension)
    {
        press(QStringLiteral("ctrl+alt+r"));
        const auto files = [&] {
            return QDir(outputDir).entryList({QStringLiteral("*.") + extension}, QDir::Files, QDir::Name);
        };
        const bool grew = waitFor(
            [&] { return files().size() == 1 && QFileInfo(QDir(outputDir).filePath(files().value(0))).size() > 16384; },
            20000);
        waitFor([] { return false; }, 1500);
        press(QStringLiteral("ctrl+alt+s"));
        waitFor([] { return false; }, 2000); // for the stop to reach the program and finish the file
        return grew ? QDir(outputDir).filePath(files().value(0)) : QString();
    }
    // Waits until a recording exists and has grown past its header.
    bool recordingGrows(int count)
    {
        return waitFor(
            [&] {
                const QStringList files = recordings();
                return files.size() >= count && QFileInfo(QDir(outputDir).filePath(files.last())).size() > 48000;
            },
            20000);
    }
    // A finished file: its header describes all of its data, and it holds the tone.
    void expectFinishedRecording(const QString& name, std::int64_t minFrames)
    {
        const QString path = QDir(outputDir).filePath(name);
        const DecodedAudio audio = decodeAudioFile(path);
        ASSERT_TRUE(audio.opened) << path.toStdString();
        EXPECT_EQ(audio.channels, 2);
        EXPECT_EQ(audio.rate, 48000);
        EXPECT_EQ(QFileInfo(path).size(), 44 + audio.frames() * 4);
        EXPECT_GE(audio.frames(), minFrames);
        int peak = 0;
        for (const std::int16_t s : audio.samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 10000); // the 12000 tone, recorded at level 50
        EXPECT_LT(peak, 13000);
    }
    Config savedSettings()
    {
        SilentMessages quiet;
        Config config;
        inProgramConfigHome([&] { loadSettings(QStringLiteral("quorin.xml"), config, quiet); });
        return config;
    }

    // From here on the program and its commands meet on a session bus of the test's own, which
    // starts the program through the build's service file.
    bool useSessionBus()
    {
        QProcessEnvironment daemonEnvironment = env;
        daemonEnvironment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        bus = std::make_unique<SessionBus>(QStringLiteral(AUREVANT_BUS_SERVICES), daemonEnvironment);
        if (!bus->running())
            return false;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        return true;
    }
    // The program that holds the single-instance lock (without a session bus); 0 for none.
    pid_t socketInstancePid()
    {
        QFile lock(QDir(env.value(QStringLiteral("XDG_RUNTIME_DIR"))).filePath(QStringLiteral("Aurevant.lock")));
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        const pid_t pid = static_cast<pid_t>(lock.readLine().trimmed().toLongLong());
        return pid > 0 && ::kill(pid, 0) == 0 ? pid : 0;
    }
    // The program that answers the command line, over the bus or the socket; 0 for none.
    pid_t instancePid() { return bus ? static_cast<pid_t>(nameOwnerPid()) : socketInstancePid(); }

    // This test's own connection to that bus.
    QDBusConnection busConnection() { return QDBusConnection::connectToBus(bus->address(), QStringLiteral("test")); }
    // The process that owns the program's name on the bus; 0 for none.
    uint nameOwnerPid()
    {
        const QDBusReply<uint> pid = busConnection().interface()->servicePid(QStringLiteral("org.velmora.Aurevant"));
        return pid.isValid() ? pid.value() : 0;
    }
    // A method of the program's interface called with gdbus, as a script would: its output.
    CommandResult callOverBus(const QString& method)
    {
        return runProgram(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.velmora.Aurevant"), QStringLiteral("--object-path"),
                QStringLiteral("/org/velmora/Aurevant"), QStringLiteral("--timeout"), QStringLiteral("60"),
                QStringLiteral("--method"), QStringLiteral("org.velmora.Aurevant1.") + method});
    }
    CommandResult runProgram(const QString& program, const QStringList& arguments);

    XvfbServer x;
    PulseServer pulse;
    std::unique_ptr<SessionBus> bus;
    QTemporaryDir home;
    QProcessEnvironment env;
    QString outputDir;
    QProcess program;
    QProcess tone;
};

TEST_F(EndToEnd, HotkeysRecordSecondStartRaisesSigtermFinishes)
{
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";

    // Ctrl+Alt+R starts a recording from the null sink's monitor, Ctrl+Alt+S stops it.
    press(QStringLiteral("ctrl+alt+r"));
    ASSERT_TRUE(recordingGrows(1)) << "no recording appeared";
    waitFor([] { return false; }, 1000);
    press(QStringLiteral("ctrl+alt+s"));
    const QString first = recordings().value(0);
    ASSERT_TRUE(waitFor(
        [&] {
            const DecodedAudio audio = decodeAudioFile(QDir(outputDir).filePath(first));
            return audio.opened && QFileInfo(QDir(outputDir).filePath(first)).size() == 44 + audio.frames() * 4;
        },
        10000));
    expectFinishedRecording(first, 48000); // a second or more
    EXPECT_EQ(recordings().size(), 1);

    // A second start hands over to the first and ends; one window remains.
    QProcess second;
    startProgram(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(windows().size(), 1);

    // SIGTERM while recording: the file is finished and the settings saved.
    waitFor([] { return false; }, 1100); // a new second for the automatic name
    press(QStringLiteral("ctrl+alt+r"));
    ASSERT_TRUE(recordingGrows(2)) << "the second recording did not start";
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    ASSERT_EQ(recordings().size(), 2);
    expectFinishedRecording(recordings().value(1), (48000 - 44) / 4); // what it had grown to

    const Config saved = savedSettings();
    EXPECT_NE(saved.windowX, -1); // the window's place was stored
    EXPECT_EQ(saved.codec, 2);
    EXPECT_EQ(saved.outputFolder, outputDir);
}

// A start of the program with a command for the running one; it ends by itself.
CommandResult runCommand(const QProcessEnvironment& env, const QStringList& arguments, const QString& program)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAllStandardOutput()),
        QString::fromLocal8Bit(process.readAllStandardError())};
}

CommandResult runCommand(const QProcessEnvironment& env, const QStringList& arguments)
{
    return runCommand(env, arguments, QStringLiteral(AUREVANT_BINARY));
}

CommandResult runCommand(const QProcessEnvironment& env, const QString& option)
{
    return runCommand(env, QStringList{option});
}

CommandResult EndToEnd::runProgram(const QString& name, const QStringList& arguments)
{
    return runCommand(env, arguments, name);
}

// The sample frames of a WAV file as sox's own reader counts them; −1 when it cannot read it.
std::int64_t soxFrames(const QString& path, const QProcessEnvironment& env)
{
    bool ok = false;
    const std::int64_t frames =
        toolOutput(QStringLiteral("soxi"), {QStringLiteral("-s"), path}, env).trimmed().toLongLong(&ok);
    return ok ? frames : -1;
}

// The command line reaches the running program over the session bus, or without one through the
// program's own socket; it reads the same either way.
class EndToEndCommands : public EndToEnd, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        if (!IsSkipped() && GetParam()) {
            ASSERT_TRUE(useSessionBus()) << "dbus-daemon did not start";
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Transports, EndToEndCommands, testing::Bool(),
    [](const testing::TestParamInfo<bool>& transport) { return transport.param ? "SessionBus" : "Socket"; });

TEST_P(EndToEndCommands, CommandLineDrivesTheRunningInstance)
{
    // Nothing runs yet: only --record starts the program.
    for (const char* option : {"--status", "--stop", "--pause"}) {
        const CommandResult alone = runCommand(env, QLatin1String(option));
        EXPECT_EQ(alone.exitCode, 1) << option;
        EXPECT_EQ(alone.err, QStringLiteral("Aurevant is not running.\n")) << option << alone.err.toStdString();
    }
    ASSERT_EQ(runCommand(env, QStringLiteral("--record")).exitCode, 0) << "--record did not start the program";
    ASSERT_TRUE(recordingGrows(1)) << "--record did not start a recording";
    const QString path = QDir(outputDir).filePath(recordings().value(0));
    const pid_t instance = instancePid();
    ASSERT_NE(instance, 0);

    const CommandResult status = runCommand(env, QStringLiteral("--status"));
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
    EXPECT_TRUE(
        status.out.startsWith(QStringLiteral("State: Recording\nFile: ") + path + QStringLiteral("\nLength: 00:00:")))
        << status.out.toStdString();

    // The buttons decide: Start is off while recording; Pause is on.
    const CommandResult again = runCommand(env, QStringLiteral("--record"));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.startsWith(QStringLiteral("Start is not available now.\nState: Recording\n")))
        << again.err.toStdString();
    const CommandResult paused = runCommand(env, QStringLiteral("--pause"));
    EXPECT_EQ(paused.exitCode, 0) << paused.err.toStdString();
    EXPECT_TRUE(paused.out.startsWith(QStringLiteral("State: Pause\n"))) << paused.out.toStdString();
    const auto lengthIn = [](const CommandResult& result) {
        return result.out.section(QStringLiteral("Length: "), 1).left(8);
    };
    waitFor([] { return false; }, 1500);
    const CommandResult whilePaused = runCommand(env, QStringLiteral("--status"));
    EXPECT_EQ(lengthIn(whilePaused), lengthIn(paused)) << "the length counts on during a pause";
    EXPECT_TRUE(whilePaused.out.contains(QRegularExpression(QStringLiteral("\nSize: \\d+ kB\n"))))
        << whilePaused.out.toStdString();
    EXPECT_EQ(runCommand(env, QStringLiteral("--pause")).exitCode, 0);

    // --stop answers once the file is finished: its header describes all of it at once.
    waitFor([] { return false; }, 1000);
    const CommandResult stopped = runCommand(env, QStringLiteral("--stop"));
    const std::int64_t frames = soxFrames(path, env);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    EXPECT_EQ(stopped.out, QStringLiteral("State: Ready\nLast file: ") + path + QLatin1Char('\n'));
    EXPECT_GT(frames, 48000);
    EXPECT_EQ(QFileInfo(path).size(), 44 + frames * 4);
    expectFinishedRecording(recordings().value(0), 48000);

    // Nothing is kept while the replay buffer is off.
    const CommandResult nothingKept = runCommand(env, {QStringLiteral("--save-last"), QStringLiteral("5")});
    EXPECT_EQ(nothingKept.exitCode, 1);
    EXPECT_EQ(nothingKept.err, QStringLiteral("Replay buffer is off: nothing is kept to save.\n"));

    const CommandResult ready = runCommand(env, QStringLiteral("--stop"));
    EXPECT_EQ(ready.exitCode, 1);
    EXPECT_TRUE(ready.err.startsWith(QStringLiteral("Stop is not available now.\nState: Ready\n")))
        << ready.err.toStdString();
    EXPECT_EQ(instancePid(), instance);
    EXPECT_EQ(recordings().size(), 1);
}

// The rough frequency of a file's left channel as sox's stat effect measures it; −1 when it cannot
// read it.
double soxFrequency(const QString& path, const QProcessEnvironment& env)
{
    QProcess sox;
    sox.setProcessEnvironment(env);
    sox.setProcessChannelMode(QProcess::MergedChannels);
    sox.start(QStringLiteral("sox"),
        {path, QStringLiteral("-n"), QStringLiteral("remix"), QStringLiteral("1"), QStringLiteral("stat")});
    if (!sox.waitForFinished(20000))
        return -1;
    const QString text = QString::fromLocal8Bit(sox.readAll());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s+(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// With two minutes kept, the window hidden and nothing recorded, --save-last writes the last
// seconds of what played as a finished file; asking for more than was kept gives what was kept.
TEST_P(EndToEndCommands, SaveLastWritesWhatPlayedWhileNothingRecorded)
{
    writeSettings([](Config& config) {
        config.replayMinutes = 2;
        config.startMinimised = true;
    });
    startProgram(program);
    ASSERT_TRUE(waitFor([&] { return runCommand(env, QStringLiteral("--status")).exitCode == 0; }, 30000))
        << "the program did not answer";
    QElapsedTimer running;
    running.start();
    waitFor([] { return false; }, 20000);

    const struct {
        int asked;
        double minSeconds;
        double maxSeconds;
    } cases[] = {{15, 14.9, 15.1}, {600, 15.5, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const QStringList before = recordings();
        const CommandResult saved = runCommand(env, {QStringLiteral("--save-last"), QString::number(c.asked)});
        const double maxSeconds = c.maxSeconds > 0 ? c.maxSeconds : running.elapsed() / 1000.0;
        ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
        const QStringList after = recordings();
        ASSERT_EQ(after.size(), before.size() + 1);
        const QString name =
            *std::find_if(after.begin(), after.end(), [&](const QString& file) { return !before.contains(file); });
        const QString path = QDir(outputDir).filePath(name);
        EXPECT_TRUE(
            saved.out.startsWith(QStringLiteral("Saved the last ")) && saved.out.endsWith(path + QLatin1Char('\n')))
            << saved.out.toStdString();
        const double seconds = static_cast<double>(soxFrames(path, env)) / 48000;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, maxSeconds);
        expectFinishedRecording(name, static_cast<std::int64_t>(c.minSeconds * 48000));
        EXPECT_NEAR(soxFrequency(path, env), 440, 10);
    }
    EXPECT_TRUE(runCommand(env, QStringLiteral("--status"))
                    .out.startsWith(QStringLiteral("State: Ready\nSource: Default output")));
}

// What can be recorded is listed from the sound server; a source that names nothing known ends
// the command at once; a good one is recorded from and kept as the setting.
TEST_F(EndToEnd, SourcesAreListedAndChosenFromTheCommandLine)
{
    const CommandResult listed = runCommand(env, QStringLiteral("--list-sources"));
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QRegularExpression(QStringLiteral("^output\tspeakers\t[^\n]+\n"))))
        << listed.out.toStdString();

    const struct {
        QStringList arguments;
        QString error;
    } refused[] = {
        {{QStringLiteral("--record"), QStringLiteral("--source"), QStringLiteral("output:headphones")},
            QStringLiteral("There is no output named headphones (see --list-sources).\n")},
        {{QStringLiteral("--record"), QStringLiteral("--source"), QStringLiteral("input:nothing")},
            QStringLiteral("There is no input named nothing (see --list-sources).\n")},
        {{QStringLiteral("--record"), QStringLiteral("--source"), QStringLiteral("speakers")},
            QStringLiteral("Unknown source: speakers\nA source is output, output:SINK, input, input:SOURCE, mix, "
                           "mix:SOURCE, mix+app:NAME, mix:SOURCE+app:NAME, app:NAME or url:ADDRESS (http:// or "
                           "https://, at most 2048 bytes).\n")},
        {{QStringLiteral("--record"), QStringLiteral("--source"), QStringLiteral("url:ftp://radio.example/a.mp3")},
            QStringLiteral("Unknown source: url:ftp://radio.example/a.mp3\nA source is output, output:SINK, input, "
                           "input:SOURCE, mix, mix:SOURCE, mix+app:NAME, mix:SOURCE+app:NAME, app:NAME or url:ADDRESS "
                           "(http:// or https://, at most 2048 bytes).\n")},
        {{QStringLiteral("--source"), QStringLiteral("output")},
            QStringLiteral("--source goes with --record.\nTry 'aurevant --help'.\n")},
    };
    for (const auto& c : refused) {
        const CommandResult result = runCommand(env, c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, c.error);
    }
    EXPECT_EQ(program.state(), QProcess::NotRunning);

    ASSERT_EQ(
        runCommand(env, {QStringLiteral("--record"), QStringLiteral("--source"), QStringLiteral("output:speakers")})
            .exitCode,
        0)
        << "--record --source did not start the program";
    ASSERT_TRUE(recordingGrows(1)) << "--record --source did not start a recording";
    // The running program's own streams (its silence into the recorded output) are no application
    // to record.
    const CommandResult whileRecording = runCommand(env, QStringLiteral("--list-sources"));
    EXPECT_EQ(whileRecording.exitCode, 0) << whileRecording.err.toStdString();
    EXPECT_TRUE(whileRecording.out.contains(QStringLiteral("output\tspeakers\t"))) << whileRecording.out.toStdString();
    EXPECT_FALSE(whileRecording.out.contains(QRegularExpression(QStringLiteral("^app\t[^\n]*Aurevant"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)))
        << whileRecording.out.toStdString();
    Config stored;
    inProgramConfigHome([&] {
        SilentMessages quiet;
        loadSettings(QStringLiteral("quorin.xml"), stored, quiet);
    });
    EXPECT_EQ(stored.source, (SourceChoice{SourceChoice::Kind::Output, QStringLiteral("speakers"), QString()}));
}

// Started minimised (hidden in the tray, or iconified where the desktop has no tray), the window's
// time display stands still; --status counts from the recorder.
TEST_F(EndToEnd, StatusOfAHiddenWindowGivesTheRecordingsLength)
{
    writeSettings([](Config& config) { config.startMinimised = true; });
    startProgram(program, {QStringLiteral("--record")});
    ASSERT_TRUE(recordingGrows(1)) << "--record did not start a recording";
    waitFor([] { return false; }, 2500);
    const CommandResult status = runCommand(env, QStringLiteral("--status"));
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
    const QString length = status.out.section(QStringLiteral("Length: "), 1).left(8);
    EXPECT_GE(length, QStringLiteral("00:00:02")) << status.out.toStdString();
    EXPECT_EQ(runCommand(env, QStringLiteral("--stop")).exitCode, 0);
}

// Two starts at the same moment on one session bus: its name decides, and one program remains.
// Scripts drive that one with the bus's own tools and hear of each change of its state.
TEST_F(EndToEnd, OnTheSessionBusOneInstanceDoesWhatScriptsAsk)
{
    ASSERT_TRUE(useSessionBus()) << "dbus-daemon did not start";
    QProcess other;
    startProgram(program);
    startProgram(other);
    ASSERT_TRUE(waitFor(
        [&] { return program.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning; }, 30000))
        << "both starts stayed";
    QProcess& ended = program.state() == QProcess::NotRunning ? program : other;
    QProcess& running = &ended == &program ? other : program;
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.exitCode(), 0);
    ASSERT_EQ(running.state(), QProcess::Running);
    EXPECT_TRUE(waitFor([&] { return nameOwnerPid() == running.processId(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return windows().size() == 1; }, 30000)) << "the main window did not appear";

    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.start(QStringLiteral("gdbus"),
        {QStringLiteral("monitor"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QStringLiteral("org.velmora.Aurevant")});
    QByteArray heard;
    ASSERT_TRUE(waitFor(
        [&] {
            heard += monitor.readAllStandardOutput();
            return heard.contains("Monitoring");
        },
        10000));

    const CommandResult recorded = callOverBus(QStringLiteral("Record"));
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err.toStdString();
    EXPECT_TRUE(recorded.out.startsWith(QStringLiteral("(true, 'State: Recording\\nFile: ")))
        << recorded.out.toStdString();
    ASSERT_TRUE(recordingGrows(1)) << "Record did not start a recording";
    const QString path = QDir(outputDir).filePath(recordings().value(0));
    const CommandResult status = callOverBus(QStringLiteral("Status"));
    EXPECT_TRUE(status.out.contains(
        QRegularExpression(QStringLiteral("^\\('Recording', '%1', int64 \\d+, int64 [1-9]\\d*\\)\n$")
                               .arg(QRegularExpression::escape(path)))))
        << status.out.toStdString();

    waitFor([] { return false; }, 1000);
    const CommandResult stopped = callOverBus(QStringLiteral("Stop"));
    EXPECT_EQ(stopped.out, QStringLiteral("(true, 'State: Ready\\nLast file: %1\\n')\n").arg(path));
    expectFinishedRecording(recordings().value(0), 48000);
    const CommandResult again = callOverBus(QStringLiteral("Stop"));
    EXPECT_TRUE(again.out.startsWith(QStringLiteral("(false, 'Stop is not available now.\\n")))
        << again.out.toStdString();

    for (const char* state : {"Recording", "Ready"}) {
        const QByteArray change =
            QByteArrayLiteral("org.velmora.Aurevant1.StateChanged ('") + state + "', '" + path.toUtf8() + "')";
        EXPECT_TRUE(waitFor(
            [&] {
                heard += monitor.readAllStandardOutput();
                return heard.contains(change);
            },
            5000))
            << change.toStdString() << " was not signalled:\n"
            << heard.toStdString();
    }
    monitor.kill();
    monitor.waitForFinished(5000);
}

// Scripts follow the program through its properties and StateChanged, with the bus's own tools:
// a mark from the command line starts the next file, which is told at once; while the sound
// server is gone the state says "No audio", and the recording takes up again when it is back.
TEST_F(EndToEnd, OnTheSessionBusAMarkAndASoundServerOutageAreTold)
{
    ASSERT_TRUE(useSessionBus()) << "dbus-daemon did not start";
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.start(QStringLiteral("gdbus"),
        {QStringLiteral("monitor"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QStringLiteral("org.velmora.Aurevant")});
    QByteArray heard;
    const auto hears = [&](const QByteArray& text, qsizetype from = 0) {
        return waitFor(
            [&] {
                heard += monitor.readAllStandardOutput();
                return heard.indexOf(text, from) >= 0;
            },
            20000);
    };
    ASSERT_TRUE(hears("Monitoring"));

    ASSERT_EQ(runCommand(env, QStringLiteral("--record")).exitCode, 0);
    ASSERT_TRUE(recordingGrows(1)) << "--record did not start a recording";
    const QString first = QDir(outputDir).filePath(recordings().value(0));
    waitFor([] { return false; }, 1100); // a new second for the next file's name

    const CommandResult marked = runCommand(env, {QStringLiteral("--mark"), QStringLiteral("Chorus")});
    EXPECT_EQ(marked.exitCode, 0) << marked.err.toStdString();
    ASSERT_TRUE(waitFor([&] { return recordings().size() == 2; }, 10000)) << "the mark started no file";
    const QString second = QDir(outputDir).filePath(recordings().value(1));
    EXPECT_TRUE(marked.out.startsWith(QStringLiteral("Mark set.\nState: Recording\nFile: %1\n").arg(second)))
        << marked.out.toStdString();
    EXPECT_TRUE(hears("org.velmora.Aurevant1.StateChanged ('Recording', '" + second.toUtf8() + "')"))
        << heard.toStdString();
    EXPECT_TRUE(hears("'File': <'" + second.toUtf8() + "'>")) << heard.toStdString();
    const CommandResult properties = runProgram(QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QStringLiteral("org.velmora.Aurevant"), QStringLiteral("--object-path"),
            QStringLiteral("/org/velmora/Aurevant"), QStringLiteral("--method"),
            QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("org.velmora.Aurevant1"),
            QStringLiteral("File")});
    EXPECT_EQ(properties.out, QStringLiteral("(<'%1'>,)\n").arg(second));

    const qsizetype beforeOutage = heard.size();
    pulse.kill();
    EXPECT_TRUE(hears("'State': <'No audio'>", beforeOutage)) << heard.toStdString();
    EXPECT_TRUE(runCommand(env, QStringLiteral("--status")).out.startsWith(QStringLiteral("State: No audio\n")));
    const qsizetype outage = heard.size();
    ASSERT_TRUE(pulse.start()) << "the sound server did not start again";
    EXPECT_TRUE(hears("'State': <'Recording'>", outage)) << heard.toStdString();
    EXPECT_TRUE(hears("org.velmora.Aurevant1.StateChanged ('Recording', '" + second.toUtf8() + "')", outage))
        << heard.toStdString();

    const CommandResult stopped = runCommand(env, QStringLiteral("--stop"));
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    EXPECT_TRUE(hears("'File': <''>", outage)) << heard.toStdString();
    EXPECT_EQ(heard.count("StateChanged ('Ready'"), 1) << heard.toStdString();
    for (const QString& path : {first, second}) {
        const std::int64_t frames = soxFrames(path, env);
        EXPECT_GT(frames, 0) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), 44 + frames * 4) << path.toStdString();
    }
    monitor.kill();
    monitor.waitForFinished(5000);
}

// A sound server that goes mid-take is told once, when it stays away: while the window is hidden,
// as the desktop's notification. Its return lets the take go on.
TEST_F(EndToEnd, ALostSoundServerIsToldOnceAsADesktopNotificationWhileHidden)
{
    ASSERT_TRUE(useSessionBus()) << "dbus-daemon did not start";
    NotificationServer notifications;
    ASSERT_TRUE(notifications.serve(busConnection()));
    writeSettings([](Config& config) { config.startMinimised = true; });
    startProgram(program, {QStringLiteral("--record")});
    ASSERT_TRUE(recordingGrows(1)) << "--record did not start a recording";
    const auto lossesTold = [&] {
        return std::count_if(notifications.received.begin(), notifications.received.end(),
            [](const NotificationServer::Received& n) { return n.summary == QStringLiteral("Audio Device Error"); });
    };
    EXPECT_EQ(lossesTold(), 0);

    pulse.kill();
    EXPECT_TRUE(waitFor([&] { return lossesTold() > 0; }, 30000)) << "the lost sound server was not told";
    // Past the capture's patience with the server, whose own notice takes the place of this one.
    waitFor([] { return false; }, PulseSource::kServerPatienceMs + 2000);
    EXPECT_EQ(lossesTold(), 1);
    // Told as soon as the window says "No audio", not only after the capture's patience with
    // the server.
    const auto told = std::find_if(notifications.received.begin(), notifications.received.end(),
        [](const NotificationServer::Received& n) { return n.summary == QStringLiteral("Audio Device Error"); });
    if (told != notifications.received.end()) {
        EXPECT_TRUE(told->body.startsWith(QStringLiteral("The sound server is gone"))) << told->body.toStdString();
    }

    ASSERT_TRUE(pulse.start()) << "the sound server did not start again";
    EXPECT_TRUE(waitFor(
        [&] {
            return runCommand(env, QStringLiteral("--status")).out.startsWith(QStringLiteral("State: Recording\n"));
        },
        20000));
    EXPECT_EQ(lossesTold(), 1);
    EXPECT_EQ(runCommand(env, QStringLiteral("--stop")).exitCode, 0);
}

// A damaged settings file holds up nothing: the program starts with the defaults (the damaged
// file set aside) and answers the command line at once, with no box to close first.
TEST_F(EndToEnd, ADamagedSettingsFileHoldsUpNothing)
{
    QString settingsPath;
    inProgramConfigHome([&] { settingsPath = dataFolderPath() + QStringLiteral("quorin.xml"); });
    QFile damaged(settingsPath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("<?xml version=\"1.0\"?>\n<Config><codec index=\"2\"");
    damaged.close();

    startProgram(program);
    ASSERT_TRUE(waitFor([&] { return !windows().isEmpty(); }, 30000)) << "no window appeared";
    const CommandResult record = runCommand(env, QStringLiteral("--record"));
    EXPECT_EQ(record.exitCode, 0) << record.err.toStdString();
    EXPECT_TRUE(record.out.startsWith(QStringLiteral("State: Recording\n"))) << record.out.toStdString();
    EXPECT_FALSE(QDir(QFileInfo(settingsPath).path()).entryList({QStringLiteral("quorin.xml*.bad")}).isEmpty())
        << "the damaged file was not set aside";
    EXPECT_EQ(runCommand(env, QStringLiteral("--stop")).exitCode, 0);
}

// A full disk (the file size limit of the program's process): a take that cannot start and a save
// of the last seconds that cannot be written both answer with the reason and a failing exit code,
// and leave no empty file behind.
TEST_F(EndToEnd, OnAFullDiskRecordAndSaveLastFailWithTheReasonAndLeaveNoFile)
{
    writeSettings([](Config& config) {
        config.codec = 3; // FLAC
        config.writeLoudnessTags = true;
        config.replayMinutes = 1;
    });
    program.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Room for the program's own small files (its lock), none for the start of a FLAC file
        // with room for its loudness tags.
        limit.rlim_cur = 512;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";
    const auto filesLeft = [&] { return QDir(outputDir).entryList(QDir::Files); };

    const CommandResult record = runCommand(env, QStringLiteral("--record"));
    EXPECT_NE(record.exitCode, 0) << record.out.toStdString();
    EXPECT_TRUE(record.err.contains(QStringLiteral("File too large"))) << record.err.toStdString();
    EXPECT_TRUE(record.err.contains(QStringLiteral("State: Ready\n"))) << record.err.toStdString();
    EXPECT_EQ(filesLeft(), QStringList());

    waitFor([] { return false; }, 2500); // for the replay buffer to keep a couple of seconds
    const CommandResult saved = runCommand(env, {QStringLiteral("--save-last"), QStringLiteral("2")});
    EXPECT_NE(saved.exitCode, 0) << saved.out.toStdString();
    EXPECT_TRUE(saved.err.contains(QStringLiteral("File too large"))) << saved.err.toStdString();
    EXPECT_EQ(filesLeft(), QStringList());
}

// A call to the program's name starts it through the service file and is answered once it runs;
// the command line then meets the program the bus started.
TEST_F(EndToEnd, ACallToTheProgramsNameStartsIt)
{
    ASSERT_TRUE(useSessionBus()) << "dbus-daemon did not start";
    ASSERT_EQ(nameOwnerPid(), 0u);
    const CommandResult status = callOverBus(QStringLiteral("Status"));
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
    EXPECT_EQ(status.out, QStringLiteral("('Ready', '', int64 -1, int64 -1)\n"));
    EXPECT_NE(nameOwnerPid(), 0u);
    EXPECT_TRUE(waitFor([&] { return windows().size() == 1; }, 30000)) << "the main window did not appear";
    const CommandResult fromCommandLine = runCommand(env, QStringLiteral("--status"));
    EXPECT_EQ(fromCommandLine.exitCode, 0);
    EXPECT_EQ(fromCommandLine.out, QStringLiteral("State: Ready\nSource: Default output\n"));
}

// With the global hotkeys off, the window alone: Tab reaches Record, Space presses it, S stops.
TEST_F(EndToEnd, KeyboardTabToRecordSpaceRecordsSStops)
{
    writeSettings([](Config& config) { config.hotkeysDisabled = true; });
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";
    const QString window = windows().value(0);
    ASSERT_EQ(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, env), 0);
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    ASSERT_TRUE(recordingGrows(1)) << "Tab and Space did not start a recording";
    waitFor([] { return false; }, 1000);
    press(QStringLiteral("s"));
    const QString path = QDir(outputDir).filePath(recordings().value(0));
    ASSERT_TRUE(waitFor(
        [&] {
            const std::int64_t frames = soxFrames(path, env);
            return frames > 0 && QFileInfo(path).size() == 44 + frames * 4;
        },
        10000))
        << "S did not finish the recording";
    expectFinishedRecording(recordings().value(0), 48000);
    // R starts the next one.
    waitFor([] { return false; }, 1100); // a new second for the automatic name
    press(QStringLiteral("r"));
    EXPECT_TRUE(recordingGrows(2)) << "R did not start a recording";
}

TEST_F(EndToEnd, FixedDateEventRecordsByItselfWithItsNameAndItsTask)
{
    // The task records its arguments and the SIGTERM that closes it. Its parameter text holds
    // what a shell would act on; it must arrive as one argument, unchanged.
    const QString taskFolder = home.filePath(QStringLiteral("task"));
    QDir().mkpath(taskFolder);
    const TaskScript task(taskFolder, TaskScript::Behaviour::RecordTerm);
    const QString parameter = QStringLiteral("http://radio.example/live?a=1&b=\"2\" $HOME; touch pwned");

    // A fixed-date event a few seconds from now, named from its event name alone.
    const QDateTime start = QDateTime::currentDateTime().addSecs(4);
    const QDateTime stop = start.addSecs(6);
    ScheduledEvent event;
    event.name = QStringLiteral("Morning show");
    event.repeatMode = 1;
    event.startDate = toOleDate(start);
    event.startTime = event.startDate - std::floor(event.startDate);
    event.stopDate = toOleDate(stop);
    event.stopTime = event.stopDate - std::floor(event.stopDate);
    event.runsTask = true;
    event.taskCommand = QLatin1Char('\'') + task.path() + QLatin1Char('\'');
    event.taskParameter = parameter;
    EventTable events;
    events[0] = event;
    writeSettings([](Config& config) {
        config.schedulerEnabled = true;
        config.expression = QStringLiteral("EVENT");
    });
    inProgramConfigHome([&] { saveEvents(dataFolderPath() + QStringLiteral("events.xml"), events, 1); });

    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";
    ASSERT_TRUE(waitFor([&] { return task.started(); }, 20000)) << "the event's task did not start";
    EXPECT_EQ(task.arguments(), QStringList{parameter});
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("pwned"))));

    // At the stop moment the recording ends and the task is closed.
    ASSERT_TRUE(waitFor([&] { return task.receivedSignals() == QLatin1String("TERM"); }, 30000))
        << "the event's task was not closed";
    const QString name = QStringLiteral("Morning show.wav");
    ASSERT_TRUE(waitFor(
        [&] {
            const DecodedAudio audio = decodeAudioFile(QDir(outputDir).filePath(name));
            return audio.opened && QFileInfo(QDir(outputDir).filePath(name)).size() == 44 + audio.frames() * 4;
        },
        10000))
        << "no finished recording named after the event";
    EXPECT_EQ(recordings(), QStringList{name});
    expectFinishedRecording(name, 48000 * 3); // most of the event's six seconds
    EXPECT_EQ(program.state(), QProcess::Running);

    // The schedule is saved at exit.
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    SilentMessages quiet;
    EventTable saved;
    int count = 0;
    inProgramConfigHome([&] { loadEvents(dataFolderPath() + QStringLiteral("events.xml"), saved, count, quiet); });
    ASSERT_EQ(count, 1);
    EXPECT_EQ(saved[0].name, event.name);
    EXPECT_EQ(saved[0].taskParameter, parameter);
}

TEST_F(EndToEnd, EventAddedInTheSchedulerWindowRecordsByItselfAndIsSaved)
{
    writeSettings([](Config& config) {
        config.schedulerEnabled = true;
        config.expression = QStringLiteral("EVENT");
    });
    // Times on screen follow the locale; this one writes them as HH:mm:ss.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";

    // The main window's Scheduler button opens "Recording Schedule"; Alt+A opens "Add Event".
    const QString mainWindow = windows().value(0);
    ASSERT_EQ(runTool(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("130"),
                      QStringLiteral("43"), QStringLiteral("click"), QStringLiteral("1")},
                  env),
        0);
    QString schedule;
    ASSERT_TRUE(
        waitFor([&] { return !(schedule = windowNamed(QStringLiteral("Recording Schedule"))).isEmpty(); }, 20000))
        << "the scheduler window did not appear";
    ASSERT_EQ(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), schedule}, env),
        0);
    press(QStringLiteral("alt+a"));
    QString editor;
    ASSERT_TRUE(waitFor([&] { return !(editor = windowNamed(QStringLiteral("Add Event"))).isEmpty(); }, 20000))
        << "the event editor did not appear";
    ASSERT_EQ(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), editor}, env), 0);

    // A fixed-date event (today, the editor's default date) from 20 seconds ahead, for 6 seconds.
    const QDateTime start = QDateTime::currentDateTime().addSecs(20);
    if (start.date() != start.addSecs(10).date())
        GTEST_SKIP() << "too close to midnight for an event of today";
    const QDateTime stop = start.addSecs(6);
    typeText(QStringLiteral("Radio show"));
    press(QStringLiteral("Tab"));
    typeText(start.toString(QStringLiteral("HHmmss")));
    press(QStringLiteral("Tab"));
    typeText(stop.toString(QStringLiteral("HHmmss")));
    for (const char* key : {"Tab", "Tab", "End", "alt+o"})
        press(QLatin1String(key));
    ASSERT_TRUE(waitFor([&] { return windowNamed(QStringLiteral("Add Event")).isEmpty(); }, 10000))
        << "the editor did not accept the event";

    const QString name = QStringLiteral("Radio show.wav");
    ASSERT_TRUE(waitFor([&] { return recordings().contains(name); }, 40000)) << "the event did not start";
    EXPECT_GE(QDateTime::currentDateTime().addSecs(1), start) << "it started before its time";
    // A header that describes the whole file is also what a just-created file has: the stop time
    // must have passed as well.
    ASSERT_TRUE(waitFor(
        [&] {
            const DecodedAudio audio = decodeAudioFile(QDir(outputDir).filePath(name));
            return QDateTime::currentDateTime() > stop.addSecs(1) && audio.opened &&
                QFileInfo(QDir(outputDir).filePath(name)).size() == 44 + audio.frames() * 4;
        },
        30000))
        << "the event's recording was not finished at its stop";
    expectFinishedRecording(name, 48000 * 3);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    SilentMessages quiet;
    EventTable saved;
    int count = 0;
    inProgramConfigHome([&] { loadEvents(dataFolderPath() + QStringLiteral("events.xml"), saved, count, quiet); });
    ASSERT_EQ(count, 1);
    EXPECT_EQ(saved[0].name, "Radio show");
    EXPECT_EQ(saved[0].repeatMode, 1);
    EXPECT_EQ(fromOleDate(saved[0].startDate).toString(Qt::ISODate), start.toString(Qt::ISODate));
    EXPECT_EQ(fromOleDate(saved[0].stopDate).toString(Qt::ISODate), stop.toString(Qt::ISODate));
}

TEST_F(EndToEnd, DraggingAnEventOntoAnotherRowMovesItThere)
{
    EventTable events;
    const QStringList names{"First", "Second", "Third"};
    for (std::size_t i = 0; i < 3; ++i) {
        events[i].name = names[static_cast<qsizetype>(i)];
        events[i].days[6] = true;
    }
    inProgramConfigHome([&] { saveEvents(dataFolderPath() + QStringLiteral("events.xml"), events, 3); });
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";

    const QString mainWindow = windows().value(0);
    ASSERT_EQ(runTool(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("130"),
                      QStringLiteral("43"), QStringLiteral("click"), QStringLiteral("1")},
                  env),
        0);
    QString schedule;
    ASSERT_TRUE(
        waitFor([&] { return !(schedule = windowNamed(QStringLiteral("Recording Schedule"))).isEmpty(); }, 20000))
        << "the scheduler window did not appear";
    waitFor([] { return false; }, 500);
    const auto xdotool = [&](const QStringList& arguments) {
        return runTool(QStringLiteral("xdotool"), arguments, env);
    };
    // On the test's X server the list starts 30 pixels down the window, below its header, and
    // each row is 30 pixels high: the third row is at 105, the first at 45.
    const QString firstRowY = QStringLiteral("45");
    const QString thirdRowY = QStringLiteral("105");
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), schedule, QStringLiteral("60"),
                  thirdRowY, QStringLiteral("mousedown"), QStringLiteral("1")}),
        0);
    // Small steps, as a hand moves: the list starts a drag once the pointer has gone far enough.
    for (int step = 1; step <= 6; ++step) {
        waitFor([] { return false; }, 100);
        xdotool(
            {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"), QStringLiteral("-10")});
    }
    ASSERT_EQ(
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), schedule, QStringLiteral("60"), firstRowY}),
        0);
    waitFor([] { return false; }, 300);
    ASSERT_EQ(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}), 0);
    waitFor([] { return false; }, 500);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    SilentMessages quiet;
    EventTable saved;
    int count = 0;
    inProgramConfigHome([&] { loadEvents(dataFolderPath() + QStringLiteral("events.xml"), saved, count, quiet); });
    ASSERT_EQ(count, 3);
    EXPECT_EQ((QStringList{saved[0].name, saved[1].name, saved[2].name}), (QStringList{"Third", "First", "Second"}));
}

TEST_F(EndToEnd, SettingsWindowChangesTheFormatOfTheNextRecording)
{
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";

    // Ctrl+Alt+O opens "Settings"; the keyboard picks the Format page, the last codec (Opus) and
    // "&Close".
    press(QStringLiteral("ctrl+alt+o"));
    QString settingsWindow;
    ASSERT_TRUE(waitFor(
        [&] {
            settingsWindow = toolOutput(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Settings$")},
                env)
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .value(0);
            return !settingsWindow.isEmpty();
        },
        20000))
        << "the settings window did not appear";
    ASSERT_EQ(runTool(QStringLiteral("xdotool"),
                  {QStringLiteral("windowfocus"), QStringLiteral("--sync"), settingsWindow}, env),
        0);
    for (const char* key : {"Down", "Tab", "End", "alt+c"})
        press(QLatin1String(key));
    ASSERT_TRUE(waitFor(
        [&] {
            return toolOutput(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Settings$")},
                env)
                .trimmed()
                .isEmpty();
        },
        10000))
        << "\"&Close\" did not close the settings window";

    // The next recording is an Opus file.
    const QString path = recordWithHotkeys(QStringLiteral("opus"));
    ASSERT_FALSE(path.isEmpty()) << "no Opus recording grew";
    const DecodedAudio audio = decodeAudioFile(path);
    ASSERT_TRUE(audio.opened) << path.toStdString();
    EXPECT_GT(audio.frames(), 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.rate, 48000);
    EXPECT_TRUE(recordings().isEmpty()); // no WAV file

    // The settings file holds the change after the program ends.
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(savedSettings().codec, 4);
}

TEST_F(EndToEnd, ARecordingIsListedInTheBrowserAndItsTitleSavedThere)
{
    writeSettings([](Config& c) { c.codec = 3; });
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";
    const QString path = recordWithHotkeys(QStringLiteral("flac"));
    ASSERT_FALSE(path.isEmpty()) << "no recording grew";

    // Ctrl+Alt+F opens the browser on the output folder with the list focused; the first row is
    // the recording, Tab goes to its Title box and Enter there saves the tag. The list is read on
    // a thread of its own, and nothing outside the program tells when it is filled: keys that
    // came too early (Tab then skips the empty tag page) are tried again after a longer wait.
    const auto titleSaved = [&] {
        return toolOutput(QStringLiteral("metaflac"), {QStringLiteral("--show-tag=TITLE"), path}, env)
            .contains(QStringLiteral("TITLE=Evening news"));
    };
    for (int attempt = 1; attempt <= 3 && !titleSaved(); ++attempt) {
        press(QStringLiteral("ctrl+alt+f"));
        QString browser;
        ASSERT_TRUE(waitFor(
            [&] {
                browser = windowNamed(QStringLiteral("Recording browser"));
                return !browser.isEmpty();
            },
            20000))
            << "the recording browser did not appear";
        ASSERT_EQ(
            runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), browser}, env),
            0);
        waitFor([] { return false; }, 1000 * attempt);
        press(QStringLiteral("Down"));
        press(QStringLiteral("Tab"));
        press(QStringLiteral("ctrl+a"));
        typeText(QStringLiteral("Evening news"));
        press(QStringLiteral("Return"));
        waitFor(titleSaved, 3000);
    }
    ASSERT_TRUE(titleSaved())
        << toolOutput(QStringLiteral("metaflac"), {QStringLiteral("--export-tags-to=-"), path}, env).toStdString();
    const DecodedAudio audio = decodeAudioFile(path);
    EXPECT_GT(audio.frames(), 48000); // the tag did not cost the audio

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
}

// Started for the schedule, as the timer of the user's systemd starts it, the program shows no
// window and records the event that comes due; a second such start leaves it alone, on the bus
// and through the socket. Without a systemd for the user (as here), an autostart entry starts it
// at login while an event is ahead.
TEST_P(EndToEndCommands, ScheduledStartRecordsTheDueEventWithoutAWindow)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(5);
    const QDateTime stop = start.addSecs(5);
    ScheduledEvent event;
    event.name = QStringLiteral("Night show");
    event.repeatMode = 1;
    event.startDate = toOleDate(start);
    event.startTime = event.startDate - std::floor(event.startDate);
    event.stopDate = toOleDate(stop);
    event.stopTime = event.stopDate - std::floor(event.stopDate);
    // Still ahead once the first has run.
    ScheduledEvent later;
    later.name = QStringLiteral("Later");
    later.startTime = toOleDate(QDate(1899, 12, 30), QTime(10, 0));
    later.stopTime = toOleDate(QDate(1899, 12, 30), QTime(11, 0));
    later.days[static_cast<std::size_t>(QDate::currentDate().addDays(3).dayOfWeek() - 1)] = true;
    EventTable events;
    events[0] = event;
    events[1] = later;
    writeSettings([](Config& config) {
        config.schedulerEnabled = true;
        config.expression = QStringLiteral("EVENT");
    });
    inProgramConfigHome([&] { saveEvents(dataFolderPath() + QStringLiteral("events.xml"), events, 2); });

    startProgram(program, {QStringLiteral("--scheduled")});
    bool windowSeen = false;
    const auto shownWindows = [&] {
        const QString shown = toolOutput(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(program.processId())},
            env);
        windowSeen = windowSeen || !shown.trimmed().isEmpty();
    };
    const QString entry = home.filePath(QStringLiteral("config/autostart/org.velmora.Aurevant.scheduled.desktop"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(entry) || program.state() != QProcess::Running; }, 20000));
    ASSERT_EQ(program.state(), QProcess::Running);
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString exec =
        QStringLiteral("Exec=\"%1\" --scheduled\n").arg(QFileInfo(QStringLiteral(AUREVANT_BINARY)).canonicalFilePath());
    EXPECT_TRUE(QString::fromUtf8(entryFile.readAll()).contains(exec)) << exec.toStdString();

    QProcess second;
    startProgram(second, {QStringLiteral("--scheduled")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    const QString name = QStringLiteral("Night show.wav");
    const QString path = QDir(outputDir).filePath(name);
    ASSERT_TRUE(waitFor(
        [&] {
            shownWindows();
            if (QDateTime::currentDateTime() < stop.addSecs(2))
                return false;
            const DecodedAudio audio = decodeAudioFile(path);
            return audio.opened && QFileInfo(path).size() == 44 + audio.frames() * 4;
        },
        30000))
        << "no finished recording named after the event";
    shownWindows();
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(recordings(), QStringList{name});
    expectFinishedRecording(name, 48000 * 3);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(entry));

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
}

// Chapters are kept beside the file as they are set: a take killed after two marks keeps both, and
// what it wrote plays.
TEST_F(EndToEnd, MarksSurviveAKilledTake)
{
    writeSettings([](Config& config) {
        config.codec = 0; // MP3
        config.chapters = true;
    });
    ASSERT_TRUE(startProgramShowingWindow()) << "the main window did not appear";
    ASSERT_EQ(runCommand(env, QStringLiteral("--record")).exitCode, 0);
    const auto takes = [&] { return QDir(outputDir).entryList({QStringLiteral("*.mp3")}, QDir::Files); };
    ASSERT_TRUE(waitFor(
        [&] { return takes().size() == 1 && QFileInfo(QDir(outputDir).filePath(takes().value(0))).size() > 20000; },
        20000));
    const QString take = QDir(outputDir).filePath(takes().value(0));
    for (const QString& title : {QStringLiteral("One"), QStringLiteral("Two")}) {
        waitFor([] { return false; }, 1000);
        const CommandResult marked = runCommand(env, {QStringLiteral("--mark"), title});
        ASSERT_EQ(marked.exitCode, 0) << marked.out.toStdString() << marked.err.toStdString();
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));

    const ChapterList chapters = readCueSheet(cueSheetPath(take), 1000);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].startFrame, 0);
    EXPECT_EQ(chapters[1].title, QStringLiteral("One"));
    EXPECT_EQ(chapters[2].title, QStringLiteral("Two"));
    EXPECT_NEAR(static_cast<double>(chapters[2].startFrame - chapters[1].startFrame), 1000.0, 500.0);
    const CommandResult probed = runProgram(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), take});
    EXPECT_GT(probed.out.trimmed().toDouble(), chapters[2].startFrame / 1000.0 - 0.5) << probed.err.toStdString();
}

// Without a running program --record starts one and returns once it records, as it does with one
// running; what it printed is all there is to read (a script's $(…) does not wait for the
// program), and the program goes on recording by itself.
TEST_P(EndToEndCommands, RecordWithoutAProgramStartsItAndReturnsOnceItRecords)
{
    ASSERT_EQ(instancePid(), 0);
    const CommandResult started = runCommand(env,
        {QStringLiteral("-c"),
            QStringLiteral("out=$(\"$0\" --record --source output); status=$?; "
                           "printf '%s\\n' \"$out\"; exit $status"),
            QStringLiteral(AUREVANT_BINARY)},
        QStringLiteral("sh"));
    EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
    EXPECT_TRUE(started.out.startsWith(QStringLiteral("State: Recording\nFile: ") + outputDir + QLatin1Char('/')))
        << started.out.toStdString();
    const pid_t instance = instancePid();
    ASSERT_NE(instance, 0) << "no program runs";
    ASSERT_EQ(recordings().size(), 1);
    EXPECT_TRUE(started.out.contains(recordings().value(0))) << started.out.toStdString();
    ASSERT_TRUE(recordingGrows(1)) << "the started program does not record";

    waitFor([] { return false; }, 1500);
    const CommandResult status = runCommand(env, QStringLiteral("--status"));
    EXPECT_TRUE(status.out.startsWith(QStringLiteral("State: Recording\n"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.endsWith(QStringLiteral("\nSource: Default output\n"))) << status.out.toStdString();
    EXPECT_EQ(runCommand(env, QStringLiteral("--stop")).exitCode, 0);
    expectFinishedRecording(recordings().value(0), 48000);
    EXPECT_EQ(instancePid(), instance) << "the program ended with the take";
}

// An application that plays nothing records silence: --status says its source does not play;
// the output that plays the test's tone plays, and so does the application that plays it.
TEST_F(EndToEnd, StatusTellsASourceThatDoesNotPlay)
{
    ASSERT_EQ(
        runCommand(env, {QStringLiteral("--record"), QStringLiteral("--source"), QStringLiteral("app:nothing-here")})
            .exitCode,
        0);
    QString status;
    EXPECT_TRUE(waitFor(
        [&] {
            status = runCommand(env, QStringLiteral("--status")).out;
            return status.endsWith(QStringLiteral("\nSource: nothing-here (not playing)\n"));
        },
        15000))
        << status.toStdString();
    EXPECT_TRUE(status.startsWith(QStringLiteral("State: Recording\n"))) << status.toStdString();
    EXPECT_EQ(runCommand(env, QStringLiteral("--stop")).exitCode, 0);

    ASSERT_EQ(
        runCommand(env, {QStringLiteral("--record"), QStringLiteral("--source"), QStringLiteral("output")}).exitCode,
        0);
    waitFor([] { return false; }, 1500);
    status = runCommand(env, QStringLiteral("--status")).out;
    EXPECT_TRUE(status.endsWith(QStringLiteral("\nSource: Default output\n"))) << status.toStdString();
    EXPECT_EQ(runCommand(env, QStringLiteral("--stop")).exitCode, 0);

    // The application that plays the tone.
    ASSERT_EQ(
        runCommand(env, {QStringLiteral("--record"), QStringLiteral("--source"), QStringLiteral("app:pacat")}).exitCode,
        0);
    waitFor([] { return false; }, 2000);
    status = runCommand(env, QStringLiteral("--status")).out;
    EXPECT_TRUE(status.endsWith(QStringLiteral("\nSource: pacat\n"))) << status.toStdString();
    EXPECT_EQ(runCommand(env, QStringLiteral("--stop")).exitCode, 0);
}

} // namespace
