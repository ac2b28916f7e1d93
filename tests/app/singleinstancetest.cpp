/*
 * Checks how several starts of the program meet on one local socket, how requests over it are
 * answered or cut off, and which recording sources are accepted from outside. The serving side
 * lives in the test's own thread, so a test that waits for it has to keep processing events:
 * blocking clients run on a second thread or in a forked child, and the raw client polls. Where a
 * claim is meant to succeed the name is random, which keeps a test apart from a running program
 * and from tests run beside it. Environment variables decide where sockets and settings land, so
 * they are saved before being changed.
 */
#include "app/application.h"
#include "app/busservice.h"
#include "app/commandline.h"
#include "app/remotecontrol.h"
#include "app/singleinstance.h"
#include "fakeaudiosource.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "settings/settingsfile.h"
#include "support/fakes.h"
#include "support/privatebus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace aurevant;

namespace {

TEST(SingleInstance, SecondStartAsksTheFirstToComeForward)
{
    // Id128 gives the UUID as 32 hex digits without braces or dashes, so the name is 14 + 32 = 46
    // characters and fit for a file name.
    const QString name = QStringLiteral("Aurevant-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    SingleInstance first(name);
    ASSERT_EQ(first.claim(&error), SingleInstance::Claim::Claimed) << error.toStdString();
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    SingleInstance second(name);
    // Both instances live in this thread, so the first one's signal may need events processed
    // after this claim has returned; the count is checked after a loop, not right here.
    EXPECT_EQ(second.claim(&error), SingleInstance::Claim::AlreadyRunning);
    // Ten seconds bound a failing run; a passing one leaves the loop at the first activation.
    const QDeadlineTimer patience(10000);
    while (activations == 0 && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, StaleSocketOfACrashedInstanceIsTakenOver)
{
    const QString name = QStringLiteral("Aurevant-test-") + QUuid::createUuid().toString(QUuid::Id128);
    // Kept outside the block, because the instance that knows the path is gone by the time the
    // leftover is made.
    QString path;
    {
        // The scope ends this instance before the next one claims; if it still listened or held
        // its lock, the next claim would meet a live instance instead of a leftover.
        SingleInstance crashed(name);
        QString error;
        ASSERT_EQ(crashed.claim(&error), SingleInstance::Claim::Claimed);
        path = crashed.serverPath();
    }
    // A file left where the socket was, as after a crash.
    QFile stale(path);
    // Opening for writing creates an empty regular file. Nothing listens behind it, and a socket
    // cannot be bound to a path that exists, so the next claim has to clear it away first.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next(name);
    QString error;
    EXPECT_EQ(next.claim(&error), SingleInstance::Claim::Claimed) << error.toStdString();
}

// Two starts at the same moment: the one that took the lock is the instance even before it
// listens, so the other never becomes a second one; it says why when the first never answers.
TEST(SingleInstance, ALockHeldByAStartingInstanceKeepsASecondOneOut)
{
    const QString name = QStringLiteral("Aurevant-test-") + QUuid::createUuid().toString(QUuid::Id128);
    // Never claims; it is here to tell the socket path, so the test need not know how a name
    // becomes a path.
    SingleInstance probe(name);
    // The suffix must match the lock file that claim() uses, otherwise the second instance would
    // find no lock and claim the name.
    QLockFile starting(probe.serverPath() + QStringLiteral(".lock"));
    // QLockFile turns away a second holder even inside one process, so a lock held here can stand
    // for a program that has started but does not listen yet. Zero means no waiting.
    ASSERT_TRUE(starting.tryLock(0));

    SingleInstance second(name);
    QString error;
    // Failed, not AlreadyRunning: the lock proves that someone is there, but nobody has taken the
    // request to come forward.
    EXPECT_EQ(second.claim(&error), SingleInstance::Claim::Failed);
    EXPECT_EQ(error, QStringLiteral("another instance is running but does not answer"));
}

} // namespace

namespace {

QString uniqueName()
{
    return QStringLiteral("Aurevant-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Runs the blocking client on a thread of its own while this thread's event loop serves.
InstanceAnswer askWhileServing(const QString& path, const QByteArray& request)
{
    // The launch policy matters: a deferred task would never report ready to wait_for, and the
    // loop below would not end. Capturing by reference is fine because get() finishes the task
    // before the parameters go away.
    auto pending = std::async(std::launch::async, [&] { return sendInstanceRequest(path, request, 10000); });
    // A wait of zero only asks for the state, so this thread is free to serve the request that the
    // other one is blocked on.
    while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pending.get();
}

// A raw connection: sends `bytes` and reports when the instance closed it, in milliseconds,
// while the event loop goes on (−1: not closed within `limitMs`).
qint64 millisecondsUntilClosed(const QString& path, const QByteArray& bytes, int limitMs)
{
    // Returns −2 when no connection came about. Both negative results fall below the lower bound
    // of 0 in the flood case, so neither can pass for a quick close.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray local = path.toLocal8Bit();
    // Copies the path without its terminator; the zeroed structure supplies it.
    std::memcpy(address.sun_path, local.constData(), static_cast<std::size_t>(local.size()));
    // The kernel completes a connection to a listening local socket by queueing it, before the
    // instance accepts it. That is why connecting here does not deadlock with the event loop of
    // the same thread.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -2;
    }
    if (!bytes.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end
        // the whole test program.
        EXPECT_EQ(::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }
    QElapsedTimer clock;
    clock.start();
    qint64 closedAfter = -1;
    while (clock.elapsed() < limitMs && closedAfter < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        char buffer[256];
        // Must not block: the close being waited for is carried out by the event loop in this same
        // thread.
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Zero is an orderly close. An error other than "nothing there yet" counts as closed too,
        // for instance a reset when the instance closes with bytes unread. Received data leaves
        // the wait going.
        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            closedAfter = clock.elapsed();
    }
    ::close(fd);
    return closedAfter;
}

TEST(SingleInstanceRequests, ARequestGetsTheHandlersAnswerAlsoWhenItComesLater)
{
    SingleInstance instance(uniqueName());
    QString error;
    ASSERT_EQ(instance.claim(&error), SingleInstance::Claim::Claimed) << error.toStdString();
    QByteArrayList seen;
    // The reply function is copied into the timer, so for "stop" the answer is given half a second
    // after the handler has returned. The connection has to stay open and the reply usable until
    // then.
    instance.setRequestHandler([&](const QByteArray& request, std::function<void(const QByteArray&)> reply) {
        seen << request;
        if (request == "stop")
            QTimer::singleShot(500, [reply] { reply("OK\nstopped\n"); });
        else
            reply("NO\nnot now\n");
    });

    const InstanceAnswer later = askWhileServing(instance.serverPath(), "stop");
    EXPECT_EQ(later.outcome, InstanceAnswer::Outcome::Answered);
    // The first line of an answer decides and the rest is the text: "OK\nstopped\n" gives accepted
    // and "stopped\n".
    EXPECT_TRUE(later.accepted);
    EXPECT_EQ(later.text, QStringLiteral("stopped\n"));
    const InstanceAnswer refused = askWhileServing(instance.serverPath(), "pause");
    // A refusal is still an answer; the outcome tells whether the exchange worked, and accepted
    // tells what was decided.
    EXPECT_EQ(refused.outcome, InstanceAnswer::Outcome::Answered);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.text, QStringLiteral("not now\n"));
    // The handler saw both requests once, in order and without a line end.
    EXPECT_EQ(seen, (QByteArrayList{"stop", "pause"}));
}

// Without a session runtime folder the socket goes into a folder of the user's own in the temporary
// folder; one that someone else made first, or that others may enter, is refused with the reason.
TEST(SingleInstance, WithoutARuntimeFolderOnlyAPrivateFolderOfTheUsersOwnIsUsed)
{
    QTemporaryDir temporary;
    // qgetenv gives a null array for a variable that is not set, which the restoring loop at the
    // end uses to tell unset from empty.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    // The user's id is part of the name: for id 1000 the folder is "aurevant-1000".
    const QString folder = temporary.filePath(QStringLiteral("aurevant-%1").arg(::getuid()));
    const QByteArray encoded = QFile::encodeName(folder);

    QString error;
    // Asking for the path also creates the folder, as the stat() right after it relies on.
    EXPECT_EQ(SingleInstance::socketPath(QStringLiteral("Aurevant"), &error), folder + QStringLiteral("/Aurevant"));
    struct stat status { };
    ASSERT_EQ(::stat(encoded.constData(), &status), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // With 0755 others may list and enter the folder. It is still the user's own, so the mode
    // alone causes the refusal.
    ASSERT_EQ(::chmod(encoded.constData(), 0755), 0);
    EXPECT_TRUE(SingleInstance::socketPath(QStringLiteral("Aurevant"), &error).isEmpty());
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    SingleInstance refused;
    // The folder's fault has to come through claim() as well, with the mode it should have, so
    // that a user can mend it.
    EXPECT_EQ(refused.claim(&error), SingleInstance::Claim::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("mode 0700"))) << error.toStdString();

    // rmdir() removes only an empty folder, so this also shows that the refused claim left neither
    // socket nor lock behind.
    ASSERT_EQ(::rmdir(encoded.constData()), 0);
    const QString elsewhere = temporary.filePath(QStringLiteral("elsewhere"));
    // The target belongs to the user and has mode 0700, so being reached through a link is the one
    // thing wrong with it.
    ASSERT_EQ(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_TRUE(SingleInstance::socketPath().isEmpty()) << "a link to a folder is not the user's own folder";
    // Giving a folder to someone else takes root. Its mode is 0700 again, which leaves the owner
    // as the only reason to refuse.
    if (::getuid() == 0) {
        ASSERT_TRUE(QFile::remove(folder));
        ASSERT_EQ(::mkdir(encoded.constData(), 0700), 0);
        ASSERT_EQ(::chown(encoded.constData(), 65534, 65534), 0);
        EXPECT_TRUE(SingleInstance::socketPath().isEmpty()) << "another user's folder";
    }
    for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", savedRuntime}, std::pair{"TMPDIR", savedTemporary}})
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
}

TEST(SingleInstanceRequests, NobodyListeningIsReportedAsNotRunning)
{
    // A fresh name has no socket at its path, and that must be told apart from an instance that is
    // there but stays silent.
    const QString path = SingleInstance::socketPath(uniqueName());
    EXPECT_EQ(sendInstanceRequest(path, "status", 2000).outcome, InstanceAnswer::Outcome::NotRunning);
}

// A peer that says nothing, or never ends its line, or sends a flood, is cut off, and the
// instance's event loop never waits for it.
TEST(SingleInstanceRequests, ASilentOrHostilePeerIsCutOffWithoutHoldingTheLoop)
{
    SingleInstance instance(uniqueName());
    QString error;
    ASSERT_EQ(instance.claim(&error), SingleInstance::Claim::Claimed) << error.toStdString();
    bool handled = false;
    instance.setRequestHandler([&](const QByteArray&, std::function<void(const QByteArray&)> reply) {
        handled = true;
        reply("OK\n");
    });
    // The bounds follow kRequestWaitMs. Silent peers may be closed up to 500 ms early or 2000 ms
    // late; the flood must be closed at least 500 ms before the wait runs out, which shows that
    // its size and not the timeout ended it.
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 atLeastMs, atMostMs;
    } cases[] = {
        {"nothing", QByteArray(), SingleInstance::kRequestWaitMs - 500, SingleInstance::kRequestWaitMs + 2000},
        {"a line without its end", QByteArrayLiteral("status"), SingleInstance::kRequestWaitMs - 500,
            SingleInstance::kRequestWaitMs + 2000},
        {"a flood", QByteArray(4096, 'x'), 0, SingleInstance::kRequestWaitMs - 500},
    };
    for (const auto& c : cases) {
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        const qint64 closedAfter = millisecondsUntilClosed(instance.serverPath(), c.bytes, 8000);
        EXPECT_GE(closedAfter, c.atLeastMs) << c.what;
        EXPECT_LE(closedAfter, c.atMostMs) << c.what;
        // The loop ran all along: about one tick per 50 ms.
        EXPECT_GE(ticks, closedAfter / 50 / 2) << c.what;
    }
    // None of the three peers sent a complete line, so there was no request to hand on.
    EXPECT_FALSE(handled);
}

// Another user's program that reaches the socket is dropped before its request is read. Needs
// root, to connect as another user.
TEST(SingleInstanceRequests, AnotherUsersConnectionIsDropped)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A runtime folder of the test's own, because its permissions are loosened below.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Set just while the instance is constructed; the test relies on the socket path being settled
    // there, before claim().
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    SingleInstance instance(uniqueName());
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    QString error;
    ASSERT_EQ(instance.claim(&error), SingleInstance::Claim::Claimed) << error.toStdString();
    bool handled = false;
    instance.setRequestHandler([&](const QByteArray&, std::function<void(const QByteArray&)> reply) {
        handled = true;
        reply("OK\nState: Recording\n");
    });
    // Opened up, as a careless system might leave them: only the instance's own check remains.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(instance.serverPath()).constData(), 0777), 0);

    // Filled in before the fork, so that the child needs no Qt call and no memory allocation.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(instance.serverPath());
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child the group is changed before the user: once setuid() has given up root, setgid()
    // would be refused.
    if (child == 0) {
        // Only system calls from here: 0 when connected and given nothing, 1 when answered.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        ::send(fd, "status\n", 7, MSG_NOSIGNAL);
        char buffer[64];
        // Blocks until the instance answers or closes. End of file and an error both count as
        // dropped.
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        ::_exit(received > 0 ? 1 : 0);
    }
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    pid_t ended = 0;
    // WNOHANG returns 0 while the child runs. Waiting in waitpid() instead would stop the event
    // loop that has to drop the connection, and parent and child would wait for each other.
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Killed and then waited for, so that a failing run leaves no process behind.
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the other user's connection was left open";
    }
    // The exit status has a meaning only if the child ended by itself, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not connect, 3: could not change user";
    EXPECT_FALSE(handled);
}

} // namespace

namespace {

// What one way into the running program answered to a source: carried out, and its text.
struct SourceAnswer {
    bool carriedOut = false;
    // The second return value on the bus, what follows the first line on the socket, and empty for
    // the command line.
    QString text;
};

} // namespace

// A source named from outside (a bus caller, another start's request, the command line) is taken
// when the sound server could give it: a name of at most 256 bytes and, for an output or an input,
// one the server lists. Anything else is refused with the reason, and neither recorded nor kept.
TEST(RemoteSources, ASourceFromOutsideIsTakenOnlyWhenTheSoundServerCouldGiveIt)
{
    QTemporaryDir configHome;
    QTemporaryDir output;
    // Given back after the program, which saves its files as it ends, is gone.
    struct ConfigHome {
        // Read when the object is made, so it must be declared before the variable is changed.
        // Destruction runs backwards: the program first, then this, then the temporary folders.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        ~ConfigHome()
        {
            if (saved.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", saved);
        }
    } restoredConfigHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    Config stored;
    stored.outputFolder = output.path();
    stored.codec = 2;
    // The path depends on XDG_CONFIG_HOME as set above, and the folder has to exist before the
    // settings are saved into it.
    QDir().mkpath(dataFolderPath());
    saveSettings(QStringLiteral("quorin.xml"), stored);

    FakeClock clock;
    RecordedMessages messages;
    FakeAudioSource* source = nullptr;
    ApplicationSeams seams;
    // The source's hook needs the program, which does not exist yet when the seams are filled; the
    // pointer is set after construction and read when a block is delivered.
    Application* started = nullptr;
    seams.createSource = [&](UserMessages&) {
        auto fake = std::make_unique<FakeAudioSource>();
        fake->delivered = [&] { started->recorder().waitForRecorder(); };
        fake->options = {{SourceChoice::Kind::Output, QStringLiteral("speakers"), QStringLiteral("Speakers")},
            {SourceChoice::Kind::Input, QStringLiteral("mic"), QStringLiteral("Microphone")}};
        // The program owns the source; this plain pointer is for delivering blocks while the
        // program lives.
        source = fake.get();
        return fake;
    };
    seams.messages = &messages;
    Application app(clock, seams);
    started = &app;
    ASSERT_TRUE(app.start());
    RemoteControl control(app);

    PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    BusService service(bus.connect(QStringLiteral("program")));
    QString error;
    ASSERT_EQ(service.claim(&error), BusService::Claim::Claimed) << error.toStdString();
    service.serve(control);
    const QDBusConnection caller = bus.connect(QStringLiteral("caller"));

    enum class Way { Bus, Socket, CommandLine };
    const auto ask = [&](Way way, const QString& spec) {
        std::optional<SourceAnswer> answer;
        if (way == Way::CommandLine) {
            // This way ends at parsing: nothing is recorded and no setting changes.
            const CommandLine line = readCommandLine(
                {QStringLiteral("aurevant"), QStringLiteral("--record"), QStringLiteral("--source"), spec});
            return SourceAnswer{!line.exitStatus && line.source, {}};
        }
        if (way == Way::Bus) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(kBusName, kBusPath, kBusInterface, QStringLiteral("RecordFrom"));
            call << spec;
            // Asynchronous because the service answers from this same thread; a blocking call
            // would wait for itself.
            QDBusPendingReply<bool, QString> reply = caller.asyncCall(call, 20000);
            QDeadlineTimer deadline(20000);
            while (!reply.isFinished() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // An error or a missing reply leaves the answer empty, which becomes "no answer" below
            // and so fails the comparison of reasons.
            if (reply.isValid())
                answer = SourceAnswer{reply.argumentAt<0>(), reply.argumentAt<1>()};
        } else {
            control.handle("record " + spec.toUtf8(), [&](const QByteArray& text) {
                // "NO\nreason\n" has its first line end at index 2, so the text starts at 3:
                // "reason\n".
                answer = SourceAnswer{text.startsWith("OK\n"), QString::fromUtf8(text.sliced(text.indexOf('\n') + 1))};
            });
            QDeadlineTimer deadline(20000);
            while (!answer && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return answer.value_or(SourceAnswer{false, QStringLiteral("no answer")});
    };

    // The limit applies to the name without its prefix: 256 bytes are the last length taken, 257
    // the first refused.
    const QString app256 = QStringLiteral("app:") + QString(256, QLatin1Char('a'));
    const QString app257 = QStringLiteral("app:") + QString(257, QLatin1Char('a'));
    // 129 two-byte letters are 258 bytes in 129 letters.
    const QString wide129 = QStringLiteral("app:") + QString(129, QChar(0xe9));
    const QString output257 = QStringLiteral("output:") + QString(257, QLatin1Char('o'));
    const QString app10MB = QStringLiteral("app:") + QString(10 * 1024 * 1024, QLatin1Char('x'));
    const QString tooLong = QStringLiteral("A source's name is at most 256 bytes; no sound server gives a longer one.\n");
    // For the command line the reason stays empty and is not compared. "mix:nosuch" is refused for
    // a missing input, since that is what a mix names.
    const struct Case {
        Way way;
        QString spec;
        bool taken;
        QString reason; // the refusal's text; for a taken one, nothing
    } cases[] = {
        {Way::Bus, app256, true, {}},
        {Way::Socket, app256, true, {}},
        {Way::CommandLine, app256, true, {}},
        {Way::Bus, app257, false, tooLong},
        {Way::Socket, app257, false, tooLong},
        {Way::CommandLine, app257, false, {}},
        {Way::Bus, wide129, false, tooLong},
        {Way::CommandLine, wide129, false, {}},
        {Way::Bus, output257, false, tooLong},
        {Way::Socket, output257, false, tooLong},
        {Way::CommandLine, output257, false, {}},
        {Way::Bus, app10MB, false, tooLong},
        {Way::Bus, QStringLiteral("output:speakers"), true, {}},
        {Way::Bus, QStringLiteral("output:nosuch"), false,
            QStringLiteral("There is no output named nosuch (see --list-sources).\n")},
        {Way::Socket, QStringLiteral("output:nosuch"), false,
            QStringLiteral("There is no output named nosuch (see --list-sources).\n")},
        {Way::Bus, QStringLiteral("input:mic"), true, {}},
        {Way::Bus, QStringLiteral("mix:nosuch"), false,
            QStringLiteral("There is no input named nosuch (see --list-sources).\n")},
    };
    for (const Case& c : cases) {
        // Shortened, or a failure of the ten-megabyte case would print all of it.
        const std::string label = std::to_string(static_cast<int>(c.way)) + " " + c.spec.left(40).toStdString();
        const SourceChoice before = app.config().source;
        const SourceAnswer answer = ask(c.way, c.spec);
        EXPECT_EQ(answer.carriedOut, c.taken) << label << ": " << answer.text.left(200).toStdString();
        if (c.way == Way::CommandLine)
            continue;
        if (!c.taken) {
            EXPECT_EQ(answer.text.toStdString(), c.reason.toStdString()) << label;
            // The choice of the last accepted case must survive a refusal: after app257 it is
            // still app256.
            EXPECT_EQ(app.config().source, before) << label;
            EXPECT_FALSE(app.recorder().writing()) << label;
            continue;
        }
        EXPECT_EQ(app.config().source, parseSourceSpec(c.spec)) << label;
        EXPECT_TRUE(app.recorder().writing()) << label;
        app.recorder().stop();
        // One more block lets the stop take effect; the source's hook waits for the recorder's
        // thread before deliver() returns.
        source->deliver(0, 0);
        // A take still running would blur the next case, which checks whether its own request
        // started one.
        ASSERT_FALSE(app.recorder().writing()) << label;
    }
    // What the settings kept reads back at the next start.
    Config kept;
    RecordedMessages readMessages;
    // The program is still alive here, so the choice must have been saved when it was made and not
    // just at the end. The last one taken is "input:mic".
    loadSettings(QStringLiteral("quorin.xml"), kept, readMessages);
    EXPECT_EQ(kept.source, app.config().source);
    EXPECT_TRUE(readMessages.shown.empty());
}
