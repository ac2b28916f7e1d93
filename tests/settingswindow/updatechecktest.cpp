#include "settingswindow/updatecheck.h"
#include "base/programinfo.h"
#include "settings/config.h"
#include "settingswindow/settingswindow.h"
#include "support/fakes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace aurevant;

namespace {

// A web server on 127.0.0.1 that answers every request the same way.
class VersionServer : public QObject {
public:
    // Silent accepts the connection and reads the request but writes nothing, which leaves the
    // client waiting until its own time limit ends the check.
    enum class Mode { Answer, Silent };

    // listen() is given no port, so the system picks a free one and address() has to ask
    // serverPort() for it. No two servers can collide over a fixed number.
    VersionServer(Mode mode, int status, QByteArray body) : m_mode(mode), m_status(status), m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.emplace_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/version.txt").arg(m_server.serverPort()); }

private:
    void answer(QTcpSocket* socket)
    {
        // A request may arrive in pieces, so the bytes are gathered until the blank line that ends
        // the HTTP headers is there.
        m_request += socket->readAll();
        if (!m_request.contains("\r\n\r\n") || m_mode == Mode::Silent)
            return;
        // Content-Length tells the client where the body ends, since the server does not close the
        // socket after writing.
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
            " X\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(m_body.size()) +
            "\r\nConnection: close\r\n\r\n");
        socket->write(m_body);
    }

    QTcpServer m_server;
    // Sockets from nextPendingConnection() are children of the server. Being declared after
    // m_server, they are destroyed before it and leave its list of children, so none is deleted
    // twice.
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    Mode m_mode;
    int m_status;
    QByteArray m_body;
    QByteArray m_request;
};

TEST(UpdateCheck, OnlyAVersionInAnHttp200AnswerCounts)
{
    struct Case {
        int status;
        QByteArray body;
        bool counts;
    };
    // Four numbers with dots between them count, and whitespace around them is allowed. A part of
    // four digits passes, one of five does not. The case with the zero byte states its length, 8,
    // because a plain conversion from a C string would stop after the seven visible characters.
    const Case cases[] = {
        {200, "1.2.3.4", true},
        {200, " \r\n1.2.3.4\n\t", true},
        {200, "9999.0.0.1", true},
        {404, "1.2.3.4", false},
        {200, "1.2", false},
        {200, "1.2.3.4.5", false},
        {200, "12345.0.0.0", false},
        {200, "1.2.3.4 beta", false},
        {200, "<html>Sign in to the network</html>", false},
        {200, QByteArray("1.2.3.4\0", 8), false},
        {200, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateCheck::versionInAnswer(c.status, c.body).has_value(), c.counts)
            << c.status << " " << c.body.toStdString();
}

// A refused address is not reported by the return value: the first start() gives true and the
// failure follows through finished(). Since wait() looks for a signal that arrives while it runs,
// the test also shows that the failure comes from the event loop, not from inside start().
TEST(UpdateCheck, RefusesPlainHttpAndOneCheckRunsAtATime)
{
    UpdateCheck check;
    QSignalSpy finished(&check, &UpdateCheck::finished);
    // Plain HTTP only for a loopback address, and only when a test allows it.
    ASSERT_TRUE(check.start(QUrl(QStringLiteral("http://127.0.0.1:9/version.txt")), programVersion()));
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(finished.at(0).at(0).value<UpdateCheck::Outcome>(), UpdateCheck::Outcome::Failed);

    check.allowPlainHttpOnLoopback(true);
    for (const char* address : {"http://example.org/version.txt", "ftp://127.0.0.1/v", "not an address"}) {
        // Without clearing, at(0) would still be the outcome of an earlier address.
        finished.clear();
        check.start(QUrl(QLatin1String(address)), programVersion());
        ASSERT_TRUE(finished.wait(2000)) << address;
        EXPECT_EQ(finished.at(0).at(0).value<UpdateCheck::Outcome>(), UpdateCheck::Outcome::Failed) << address;
    }

    // A server that never answers keeps the first check running, so the second start() is sure to
    // meet it and must return false.
    VersionServer silent(VersionServer::Mode::Silent, 200, QByteArray());
    finished.clear();
    EXPECT_TRUE(check.start(QUrl(silent.address()), programVersion()));
    EXPECT_TRUE(check.running());
    EXPECT_FALSE(check.start(QUrl(silent.address()), programVersion()));
}

// The settings window's check against a local server: what the user is told, quietly at start
// and when asked.
class UpdateCheckAnswers : public testing::Test {
protected:
    UpdateCheckAnswers()
    {
        DesktopActions desktop;
        // Links land in a list instead of a browser, so a test can count and compare them.
        desktop.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        window = std::make_unique<SettingsWindow>(config, names, clock, messages, desktop);
        window->updateCheck().allowPlainHttpOnLoopback(true);
    }
    // Runs a check against the server; false when it did not end in time.
    bool check(VersionServer& server, bool manual)
    {
        config.updateAddress = server.address();
        // The spy has to exist before the check starts, or an early signal would be missed.
        QSignalSpy finished(&window->updateCheck(), &UpdateCheck::finished);
        window->checkForUpdates(manual);
        // The wait outlasts the check's own time limit by five seconds, so a silent server shows
        // up as a failed check and not as a wait that ran out.
        return finished.wait(UpdateCheck::kTimeLimitMs + 5000);
    }

    Config config;
    QStringList names;
    FakeClock clock;
    RecordedMessages messages;
    std::vector<QUrl> opened;
    // Declared last, so the window is destroyed before the config, clock and messages it was built
    // with.
    std::unique_ptr<SettingsWindow> window;
};

// Each answer is tried twice: a quiet check speaks up just for a newer version, while a manual one
// always tells the user how it ended.
TEST_F(UpdateCheckAnswers, EachAnswerEndsWithItsMessage)
{
    const QByteArray own = programVersion().toLatin1();
    const QString latest =
        QStringLiteral("You already have the latest version %1 of this program").arg(programVersion());
    const QString failed = QStringLiteral("The check for updates failed: the update server gave no usable answer.");
    struct Case {
        const char* name;
        VersionServer::Mode mode;
        int status;
        QByteArray body;
        QString quietMessage; // empty: silence
        QString manualMessage;
    };
    const QString newer = QStringLiteral("There's a new version 9999.0.0.0 of this program\n") + programHomepage() +
        QStringLiteral("\nDo you want to download it now?");
    // "not found" carries a newer version under status 404, so an offer to download would show
    // that the status was ignored.
    const std::vector<Case> cases{
        {"newer", VersionServer::Mode::Answer, 200, "9999.0.0.0\r\n", newer, newer},
        {"same", VersionServer::Mode::Answer, 200, own, QString(), latest},
        {"older", VersionServer::Mode::Answer, 200, "0.0.0.1", QString(), latest},
        {"garbage", VersionServer::Mode::Answer, 200, "<html>\x01\x02 portal</html>", QString(), failed},
        {"two parts", VersionServer::Mode::Answer, 200, "1.2", QString(), failed},
        {"not found", VersionServer::Mode::Answer, 404, "9999.0.0.0", QString(), failed},
        {"empty", VersionServer::Mode::Answer, 200, QByteArray(), QString(), failed},
        {"10 MB", VersionServer::Mode::Answer, 200, QByteArray(10 * 1024 * 1024, '9'), QString(), failed},
        {"never answers", VersionServer::Mode::Silent, 200, QByteArray(), QString(), failed},
    };
    for (const Case& c : cases) {
        for (const bool manual : {false, true}) {
            VersionServer server(c.mode, c.status, c.body);
            messages.shown.clear();
            messages.answers = {false};
            QElapsedTimer elapsed;
            elapsed.start();
            ASSERT_TRUE(check(server, manual)) << c.name << (manual ? " manual" : " quiet") << " did not end";
            const QString& expected = manual ? c.manualMessage : c.quietMessage;
            if (expected.isEmpty()) {
                EXPECT_TRUE(messages.shown.empty()) << c.name << " should be silent";
            } else {
                // This must stop the test on failure, because the next line reads element 0.
                ASSERT_EQ(messages.shown.size(), 1u) << c.name;
                EXPECT_EQ(messages.shown[0].text, expected) << c.name;
            }
            std::printf("%-14s %-6s ended after %lld ms\n", c.name, manual ? "manual" : "quiet",
                static_cast<long long>(elapsed.elapsed()));
        }
    }
    EXPECT_TRUE(opened.empty()); // every question was answered No
}

TEST_F(UpdateCheckAnswers, YesOpensTheDownloadPage)
{
    VersionServer server(VersionServer::Mode::Answer, 200, "9999.0.0.0");
    messages.answers = {true};
    ASSERT_TRUE(check(server, false));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(programDownloadPage()));
}

// The program's own version gets no message from a quiet check, so the one message here is due to
// the second call. That call joins the running check: a single finished() is counted.
TEST_F(UpdateCheckAnswers, AManualRequestDuringTheQuietCheckMakesItSpeak)
{
    VersionServer server(VersionServer::Mode::Answer, 200, programVersion().toLatin1());
    config.updateAddress = server.address();
    QSignalSpy finished(&window->updateCheck(), &UpdateCheck::finished);
    window->checkForUpdates(false);
    window->checkForUpdates(true);
    ASSERT_TRUE(finished.wait(UpdateCheck::kTimeLimitMs + 5000));
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("You already have the latest version")));
}

// A manual check would report a failure, so silence means that the result went with the window.
// The 200 ms of event loop give a leftover event the chance to show itself.
TEST_F(UpdateCheckAnswers, ACheckRunningWhenTheWindowGoesIsDropped)
{
    VersionServer server(VersionServer::Mode::Silent, 200, QByteArray());
    config.updateAddress = server.address();
    window->checkForUpdates(true);
    window.reset();
    QTest::qWait(200);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
