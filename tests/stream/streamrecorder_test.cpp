/*
 * Records real and scripted stations with StreamRecorder and examines the files it leaves.
 * Stations come from a shared icecast2 or from TinyHttpServer, whose answers place titles and
 * connection ends exactly. TakeLog gathers the recorder's signals; the tests wait on it with
 * waitUntil(), which also runs the event loop that the HTTP server needs. Files are then judged
 * twice: by outside programs such as ffmpeg, mpg123 and ogginfo, and by the parsers here, which
 * compare frames or pages with what was sent. A take has to be stopped and its stopped signal seen
 * before its files are read.
 */
#include "icecastserver.h"
#include "stream/framesplitter.h"
#include "stream/streamrecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace aurevant;

namespace {

// The frames of a recorded MP3 begin at this byte, after an ID3 tag with its padding.
// wholeMp3Frames() and the format test start parsing here, so it must match what the recorder
// reserves.
constexpr int kId3RoomBytes = 1024;

// What a recorder told, collected on the test's thread.
struct TakeLog {
    // The recorder is the context of the connections, so a signal sent from another thread is
    // queued until the event loop of the recorder's thread runs. The lambdas write into this
    // object: it must stay where it is and outlive the signals, which is why tests wait for
    // stopped before they leave the scope.
    explicit TakeLog(StreamRecorder& recorder)
    {
        QObject::connect(
            &recorder, &StreamRecorder::fileOpened, &recorder, [this](const QString& path) { opened.append(path); });
        QObject::connect(&recorder, &StreamRecorder::fileFinished, &recorder,
            [this](const QString& path, qint64) { finished.append(path); });
        QObject::connect(&recorder, &StreamRecorder::titleChanged, &recorder,
            [this](const QString& title) { titles.append(title); });
        QObject::connect(
            &recorder, &StreamRecorder::stationLost, &recorder, [this](const QString& text) { lost.append(text); });
        QObject::connect(&recorder, &StreamRecorder::stationBack, &recorder, [this](qint64 gap) {
            // The recorder's own figure is kept next to one measured here, so that the outage test
            // can compare the two.
            gaps.append(gap);
            measuredGap = outageTimer.isValid() ? outageTimer.elapsed() : -1;
        });
        QObject::connect(
            &recorder, &StreamRecorder::failed, &recorder, [this](const QString& text) { failures.append(text); });
        QObject::connect(&recorder, &StreamRecorder::stopped, &recorder, [this] { stopped = true; });
        QObject::connect(&recorder, &StreamRecorder::fileGrew, &recorder, [this](qint64 bytes) { lastSize = bytes; });
        QObject::connect(
            &recorder, &StreamRecorder::fileRenamed, &recorder, [this](const QString& path) { renamed.append(path); });
        QObject::connect(&recorder, &StreamRecorder::formatKnown, &recorder,
            [this](StreamFormat format) { formats.append(format); });
    }

    QStringList opened, renamed, finished, titles, lost, failures;
    QList<qint64> gaps;
    QList<StreamFormat> formats;
    qint64 lastSize = 0;
    // Started by a test when it takes the station away.
    QElapsedTimer outageTimer;
    // From the start of outageTimer to the signal that the station is back, in milliseconds; -1
    // when no test started the timer.
    qint64 measuredGap = -1;
    bool stopped = false;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What an independent decoder says of a file: ffmpeg's errors while decoding all of it.
QString decoderErrors(const QString& path)
{
    QProcess ffmpeg;
    // The null output decodes everything and writes nothing, and at this log level stderr holds
    // errors alone.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-")});
    ffmpeg.waitForFinished(30000);
    // The exit code is added because a failure need not print anything. An empty result therefore
    // means neither a message nor a failing code.
    return QString::fromUtf8(ffmpeg.readAllStandardError()) +
        (ffmpeg.exitCode() != 0 ? QStringLiteral("exit %1").arg(ffmpeg.exitCode()) : QString());
}

// What mpg123 finds amiss while decoding all of an MP3 file: headers it cannot read, bytes skipped.
QString mpg123Complaints(const QString& path)
{
    QProcess mpg123;
    // With -t mpg123 decodes without playing, so no sound device is needed.
    mpg123.start(QStringLiteral("mpg123"), {QStringLiteral("-t"), path});
    mpg123.waitForFinished(30000);
    QStringList complaints;
    for (const QString& line : QString::fromUtf8(mpg123.readAllStandardError()).split(QLatin1Char('\n'))) {
        // "rror" matches both "Error" and "error". Other lines, such as the program's banner, also
        // come on stderr and must not count.
        if (line.contains(QLatin1String("Illegal")) || line.contains(QLatin1String("resync")) ||
            line.contains(QLatin1String("Skipped")) || line.contains(QLatin1String("rror")))
            complaints.append(line);
    }
    return complaints.join(QLatin1Char('\n')) +
        (mpg123.exitCode() != 0 ? QStringLiteral("exit %1").arg(mpg123.exitCode()) : QString());
}

// Asks for the tag both of the container and of its streams, since MP3 files carry it in the first
// and Ogg files in the second. The output format prints bare values, one to a line; the first is
// taken, and a tag that is absent gives an empty string.
QString ffprobeTag(const QString& path, const QString& tag)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format_tags=%1:stream_tags=%1").arg(tag), QStringLiteral("-of"),
            QStringLiteral("default=nw=1:nk=1"), path});
    ffprobe.waitForFinished(10000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n')).first().trimmed();
}

// The MP3 frames of a file after its tag room, or empty when they do not run whole to its end.
QByteArray wholeMp3Frames(const QByteArray& file)
{
    if (!file.startsWith("ID3") || file.size() <= kId3RoomBytes)
        return {};
    const QByteArray frames = file.mid(kId3RoomBytes);
    qsizetype at = 0;
    // Goes from header to header by the computed frame length, without searching for a sync, so a
    // stray byte between frames leads to a wrong header or a wrong end.
    while (at + 4 <= frames.size()) {
        const std::size_t length = mpegFrameLength(reinterpret_cast<const std::uint8_t*>(frames.constData() + at));
        if (length == 0)
            return {};
        at += static_cast<qsizetype>(length);
    }
    // A last frame that is cut short carries the position past the end. With frames of 417 bytes,
    // a file of 1250 bytes ends the walk at 1251, and the result is empty.
    return at == frames.size() ? frames : QByteArray();
}

// A small HTTP server on loopback answering each path from a table, as playlists and
// redirecting stations do.
class TinyHttpServer {
public:
    struct Answer {
        QByteArray status, contentType, body, location;
        // Extra header lines ("icy-metaint: 8000\r\n"); a station's answer has no length and
        // stays open.
        QByteArray headers = {};
        bool station = false;
        QByteArray protocol = "HTTP/1.0";
    };

    TinyHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // The table is read when a request arrives, so an answer set again for a path holds from the
    // next request on. A path without an entry gets a 404.
    void serve(const QByteArray& path, const Answer& answer) { m_answers[path] = answer; }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    // Collects a socket's bytes until the blank line that ends the request's header, since a
    // request may come in several pieces. It runs from the event loop of the test's thread, so a
    // test that blocks without serving events gets no answer.
    void answer(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // The second word of the request line: "GET /listen HTTP/1.1" gives "/listen".
        const QByteArray path = request.split(' ').value(1);
        m_requests.remove(socket);
        const Answer found = m_answers.value(path, Answer{"404 Not Found", "text/plain", "none", {}});
        QByteArray reply =
            "HTTP/1.0 " + found.status + "\r\nContent-Type: " + found.contentType + "\r\n" + found.headers;
        // Without a length and with the connection left open, the client cannot tell that the body
        // is over. The station then seems to fall silent rather than to go away.
        if (!found.station)
            reply += "Content-Length: " + QByteArray::number(found.body.size()) + "\r\nConnection: close\r\n";
        if (!found.location.isEmpty())
            reply += "Location: " + found.location + "\r\n";
        socket->write(reply + "\r\n" + found.body);
        if (!found.station)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

// A page with the header fields the tests compare. The offset is that of its first byte in the
// file, and the sequence number is the one written in the page.
struct OggPage {
    QByteArray bytes;
    qsizetype offset = 0;
    quint64 granule = 0;
    quint32 sequence = 0;
    bool header = false;
};

// The pages of an Ogg file, as the format lays them out.
QList<OggPage> oggPages(const QByteArray& file)
{
    QList<OggPage> pages;
    qsizetype at = 0;
    while (at + 27 <= file.size() && file.mid(at, 4) == "OggS") {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.constData() + at);
        // A page has 27 fixed bytes, the last of which counts the segment sizes that follow; their
        // sum is the length of the body. Two segments of 255 and 40 bytes give 27 + 2 + 295 = 324.
        qsizetype length = 27 + bytes[26];
        for (int i = 0; i < bytes[26]; ++i)
            length += bytes[27 + i];
        OggPage page;
        page.bytes = file.mid(at, length);
        page.offset = at;
        // Both numbers are stored with the lowest byte first, so they are put together from the
        // highest byte down.
        for (int i = 7; i >= 0; --i)
            page.granule = page.granule << 8 | bytes[6 + i];
        for (int i = 3; i >= 0; --i)
            page.sequence = page.sequence << 8 | bytes[18 + i];
        // Header pages have a granule position of 0. audioUnits() relies on this to leave them
        // out.
        page.header = page.granule == 0;
        pages.append(page);
        at += length;
    }
    return pages;
}

// The page with its sequence number and checksum left out, which a file cut from a stream renumbers.
QByteArray pageContent(const QByteArray& page)
{
    // Bytes 18 to 21 are the sequence number and 22 to 25 the checksum. The bytes before them keep
    // their places, so audioUnits() still finds the flags at byte 5.
    return page.left(18) + page.mid(26);
}

// Shares one icecast2 with an MP3 and an Ogg mount among its tests and gives each test a folder of
// its own. Titles set on a mount stay for later tests, so a test that depends on a title sets it
// first.
class StreamRecorderTest : public testing::Test {
protected:
    // One server for the suite, started by its first test, so that a server that does not come
    // up fails that test rather than passing over them all.
    void SetUp() override
    {
        // The pointer is set before the checks, so a server that failed is not started again:
        // later tests skip this block and fail at once on s_serverReady instead of waiting through
        // the timeouts anew.
        if (s_server == nullptr) {
            s_server = new IcecastServer;
            ASSERT_TRUE(s_server->start()) << s_server->errorLog().toStdString();
            ASSERT_TRUE(s_server->startSource(QStringLiteral("/x.mp3"))) << s_server->errorLog().toStdString();
            ASSERT_TRUE(s_server->startSource(QStringLiteral("/x.ogg"))) << s_server->errorLog().toStdString();
            s_serverReady = true;
        }
        ASSERT_TRUE(s_serverReady);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        // Reset so that a repeated run of the suite starts a new server in SetUp().
        s_server = nullptr;
        s_serverReady = false;
    }

    StreamSettings settings(const QString& url) const
    {
        StreamSettings settings;
        settings.url = QUrl(url);
        // Takes that run side by side or one after the other in one test replace this folder, so
        // that their files do not mix.
        settings.folder = m_folder.path();
        return settings;
    }
    QStringList filesRecorded() const
    {
        QStringList files;
        for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files, QDir::Name))
            files.append(m_folder.filePath(name));
        return files;
    }
    // A pause that keeps the event loop running, so signals arrive and TinyHttpServer answers
    // meanwhile, which a plain sleep would prevent. The limit is a second longer than the pause,
    // so that the condition ends the wait.
    static bool runFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        return !waitUntil([&] { return timer.elapsed() > ms; }, ms + 1000);
    }
    // stop() only begins the end of a take; the tests count finished files after the stopped
    // signal has come. A failed ASSERT here leaves this helper, not the test that called it.
    static void stopAndWait(StreamRecorder& recorder, TakeLog& log)
    {
        recorder.stop();
        ASSERT_TRUE(waitUntil([&] { return log.stopped; }, 10000));
    }

    static IcecastServer* s_server;
    static bool s_serverReady;
    QTemporaryDir m_folder;
};

IcecastServer* StreamRecorderTest::s_server = nullptr;
bool StreamRecorderTest::s_serverReady = false;

TEST_F(StreamRecorderTest, EachTitleGetsAFileOfTheStationsOwnWholeFrames)
{
    const QString mount = QStringLiteral("/x.mp3");
    // Set before the recorder connects, so that the first title it is told is this one and not one
    // left by an earlier test.
    ASSERT_TRUE(s_server->setTitle(mount, QStringLiteral("Alpha Artist - First Song")));
    // A plain download of the same stream over a longer window, without metadata.
    QProcess plain;
    const QString plainPath = m_folder.filePath(QStringLiteral("plain.download"));
    plain.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), plainPath, s_server->url(mount)});
    ASSERT_TRUE(plain.waitForStarted());
    // The download gets a head start and, further down, runs on after the recorder has stopped. It
    // must cover the recorded stretch on both sides, or the search for that stretch at the end
    // would fail.
    runFor(300);

    QTemporaryDir recordings;
    StreamSettings take = settings(s_server->url(mount));
    // The download lies in m_folder, so the recordings get a folder of their own.
    take.folder = recordings.path();
    StreamRecorder recorder(take);
    TakeLog log(recorder);
    recorder.start();
    ASSERT_TRUE(waitUntil([&] { return log.titles.size() == 1; }, 10000));
    for (const QString& title : {QStringLiteral("Beta Band - Second Song"), QStringLiteral("Gamma - Third Song")}) {
        runFor(1500);
        // Counted before the title is set, so that a signal that comes quickly is still seen as
        // new.
        const qsizetype before = log.titles.size();
        ASSERT_TRUE(s_server->setTitle(mount, title));
        ASSERT_TRUE(waitUntil([&] { return log.titles.size() > before; }, 10000));
    }
    runFor(1500);
    stopAndWait(recorder, log);
    runFor(500);
    plain.terminate();
    plain.waitForFinished();

    EXPECT_EQ(log.titles, (QStringList{"Alpha Artist - First Song", "Beta Band - Second Song", "Gamma - Third Song"}));
    ASSERT_EQ(log.finished.size(), 3);
    // The first file began before the first title came, and was renamed after it; the others
    // were opened under their titles.
    ASSERT_EQ(log.opened.size(), 3);
    EXPECT_NE(log.opened.front(), log.finished.front());
    EXPECT_EQ(log.renamed, QStringList{log.finished.front()});
    const struct {
        QString name, title, artist;
    } expected[] = {
        {"Alpha Artist - First Song.mp3", "First Song", "Alpha Artist"},
        {"Beta Band - Second Song.mp3", "Second Song", "Beta Band"},
        {"Gamma - Third Song.mp3", "Third Song", "Gamma"},
    };
    QByteArray recorded;
    for (int i = 0; i < 3; ++i) {
        const QString path = log.finished.at(i);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(QFileInfo(path).fileName(), expected[i].name);
        EXPECT_EQ(ffprobeTag(path, QStringLiteral("title")), expected[i].title);
        EXPECT_EQ(ffprobeTag(path, QStringLiteral("artist")), expected[i].artist);
        EXPECT_EQ(decoderErrors(path), QString());
        EXPECT_EQ(mpg123Complaints(path), QString());
        const QByteArray frames = wholeMp3Frames(readFile(path));
        EXPECT_FALSE(frames.isEmpty()) << "not whole MP3 frames after the tag";
        recorded += frames;
    }
    // Together, byte for byte what the station sent in that time: nothing lost or doubled where
    // one file ends and the next begins.
    const QByteArray download = readFile(plainPath);
    // Three stretches of 1.5 s at 128 kb/s, or 16000 bytes a second, make about 72000 bytes. The
    // bound also matters for the next check, because an empty array would be found at position 0
    // of the download.
    ASSERT_GT(recorded.size(), 50000);
    EXPECT_GE(download.indexOf(recorded), 0) << "the files are no stretch of the plain download";
}

TEST_F(StreamRecorderTest, TwoStationsAtOnceGoToTwoPlayableFiles)
{
    QTemporaryDir mp3Folder, oggFolder;
    StreamSettings mp3 = settings(s_server->url(QStringLiteral("/x.mp3")));
    mp3.folder = mp3Folder.path();
    StreamSettings ogg = settings(s_server->url(QStringLiteral("/x.ogg")));
    ogg.folder = oggFolder.path();
    StreamRecorder first(mp3), second(ogg);
    TakeLog firstLog(first), secondLog(second);
    first.start();
    second.start();
    // Both files must be open before the time starts to count, so that each gets its three
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return !firstLog.opened.isEmpty() && !secondLog.opened.isEmpty(); }, 10000));
    runFor(3000);
    stopAndWait(first, firstLog);
    stopAndWait(second, secondLog);

    ASSERT_EQ(firstLog.finished.size(), 1);
    ASSERT_EQ(secondLog.finished.size(), 1);
    // What was told last is what the file holds (for Ogg, less the end-of-stream flag set in place).
    EXPECT_EQ(firstLog.lastSize, QFileInfo(firstLog.finished.first()).size());
    // Setting a flag in place does not change the size, so the Ogg sizes must agree as well.
    EXPECT_EQ(secondLog.lastSize, QFileInfo(secondLog.finished.first()).size());
    EXPECT_TRUE(firstLog.finished.first().endsWith(QLatin1String(".mp3")));
    EXPECT_TRUE(secondLog.finished.first().endsWith(QLatin1String(".ogg")));
    for (const QString& path : {firstLog.finished.first(), secondLog.finished.first()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(decoderErrors(path), QString());
        EXPECT_GT(QFileInfo(path).size(), 4000);
    }
    QProcess ogginfo;
    ogginfo.start(QStringLiteral("ogginfo"), {secondLog.finished.first()});
    ogginfo.waitForFinished(10000);
    const QString report = QString::fromUtf8(ogginfo.readAllStandardOutput());
    // ogginfo checks the structure of the Ogg file, such as page order and the end of the stream,
    // which a decoder may pass over in silence.
    EXPECT_EQ(ogginfo.exitCode(), 0) << report.toStdString();
    EXPECT_FALSE(report.contains(QLatin1String("WARNING"))) << report.toStdString();
}

TEST_F(StreamRecorderTest, PlaylistsAndRedirectsLeadToTheStreamAndHlsIsRefused)
{
    const QByteArray stream = s_server->url(QStringLiteral("/x.mp3")).toUtf8();
    const QByteArray refusal = "This address is an HLS playlist, which cannot be recorded as a stream.";
    TinyHttpServer http;
    // File2 stands first and points to a port where no station is expected, so a reader that went
    // by the order of lines would not get to the stream.
    http.serve("/station.pls",
        {"200 OK", "audio/x-scpls",
            "[playlist]\nNumberOfEntries=2\nFile2=http://127.0.0.1:1/none\nFile1=" + stream + "\nTitle1=Test\n", {}});
    http.serve("/station.m3u", {"200 OK", "audio/x-mpegurl", "#EXTM3U\n#EXTINF:-1,Test\n\n" + stream + "\n", {}});
    // Two redirects in a row: first to a path on the same server, then to a full address on
    // another port.
    http.serve("/listen", {"302 Found", "text/html", "moved", "/moved-again"});
    http.serve("/moved-again", {"301 Moved Permanently", "text/html", "moved", stream});
    http.serve(
        "/live.m3u8", {"200 OK", "application/vnd.apple.mpegurl", "#EXTM3U\n#EXT-X-TARGETDURATION:6\nseg1.ts\n", {}});
    // The type and the extension both say plain M3U here; the #EXT-X tag in the body is what shows
    // HLS.
    http.serve(
        "/disguised.m3u", {"200 OK", "audio/x-mpegurl", "#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:6,\nseg1.aac\n", {}});
    const struct {
        QString path;
        QString failure; // empty: the stream is recorded
    } cases[] = {
        {"/station.pls", {}},
        {"/station.m3u", {}},
        {"/listen", {}},
        {"/live.m3u8", QString::fromUtf8(refusal)},
        {"/disguised.m3u", QString::fromUtf8(refusal)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.path.toStdString());
        QTemporaryDir folder;
        StreamSettings take = settings(http.url(entry.path));
        take.folder = folder.path();
        StreamRecorder recorder(take);
        TakeLog log(recorder);
        recorder.start();
        if (entry.failure.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return !log.opened.isEmpty(); }, 10000));
            runFor(1000);
            stopAndWait(recorder, log);
            ASSERT_EQ(log.finished.size(), 1);
            EXPECT_TRUE(log.failures.isEmpty());
            EXPECT_EQ(decoderErrors(log.finished.first()), QString());
        } else {
            // A refused take ends by itself, so stop() is not called. The message must come once
            // and the folder must stay empty.
            ASSERT_TRUE(waitUntil([&] { return log.stopped; }, 10000));
            EXPECT_EQ(log.failures, QStringList{entry.failure});
            EXPECT_TRUE(QDir(folder.path()).isEmpty());
        }
    }
}

TEST_F(StreamRecorderTest, HttpsTrustsOnlyTheCertificateItIsGiven)
{
    QTemporaryDir keys;
    const QString certificate = keys.filePath(QStringLiteral("cert.pem"));
    const QString key = keys.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // The certificate signs itself, so no authority known to the system vouches for it. The
    // address is named as an IP in subjectAltName because clients compare the host they connect to
    // with that entry.
    openssl.start(QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate, "-days", "2", "-subj",
            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0);
    const quint16 port = freeLoopbackPort();
    QProcess front;
    // socat ends the TLS connection and passes the plain bytes on to icecast2. With fork it serves
    // one connection after another, and verify=0 means that it asks clients for no certificate.
    front.start(QStringLiteral("socat"),
        {QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,cert=%2,key=%3,verify=0")
                .arg(port)
                .arg(certificate, key),
            QStringLiteral("TCP:127.0.0.1:%1").arg(s_server->port())});
    ASSERT_TRUE(front.waitForStarted());
    const QString address = QStringLiteral("https://127.0.0.1:%1/x.mp3").arg(port);
    // A started socat may not listen yet. Fetching the status page through it, with the
    // certificate given to curl, shows that the whole way works before a recorder depends on it.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !fetch(QStringLiteral("https://127.0.0.1:%1/status-json.xsl").arg(port),
                {QStringLiteral("--cacert"), certificate})
                        .isEmpty();
        },
        10000));

    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        QTemporaryDir folder;
        StreamSettings take = settings(address);
        take.folder = folder.path();
        if (trusted)
            take.trustedCertificates = QSslCertificate::fromPath(certificate);
        StreamRecorder recorder(take);
        TakeLog log(recorder);
        recorder.start();
        if (trusted) {
            ASSERT_TRUE(waitUntil([&] { return !log.opened.isEmpty(); }, 10000));
            runFor(1000);
        } else {
            // A certificate that is not accepted is told as a lost station, not as a failure, so
            // the take still has to be stopped below.
            ASSERT_TRUE(waitUntil([&] { return !log.lost.isEmpty(); }, 10000));
        }
        stopAndWait(recorder, log);
        EXPECT_EQ(log.finished.size(), trusted ? 1 : 0);
        EXPECT_EQ(log.lost.isEmpty(), trusted);
        if (trusted) {
            EXPECT_EQ(decoderErrors(log.finished.first()), QString());
        }
    }
    front.terminate();
    front.waitForFinished();
}

// The frames (MP3, ADTS) or audio pages (Ogg) of a file as its format lays them out, with where
// each begins; `start` skips a tag. The content of an Ogg page leaves out its sequence number and
// checksum, which a file cut from a stream numbers anew, and its end-of-stream flag.
struct Unit {
    QByteArray content;
    qsizetype offset = 0;
};
// Gives what a recording must keep unchanged, so that a file can be compared with the source unit
// by unit. For MP3 and ADTS the walk goes from header to header, and a bad or cut frame makes the
// result empty, which the callers' checks then catch. For Ogg, start is not used, since header
// pages are left out by their granule position.
QList<Unit> audioUnits(StreamFormat format, const QByteArray& file, qsizetype start = 0)
{
    QList<Unit> units;
    if (isOgg(format)) {
        for (const OggPage& page : oggPages(file)) {
            if (page.header)
                continue;
            QByteArray content = pageContent(page.bytes);
            // Bit 0x04 marks the end of the stream. The recorder sets it on the last page of each
            // file, where the source has it on its own last page alone.
            content[5] = static_cast<char>(content[5] & ~0x04);
            units.append({content, page.offset});
        }
        return units;
    }
    // An ADTS header has at least 7 bytes, more than the 4 of an MP3 header, so this bound serves
    // both.
    for (qsizetype at = start; at + 7 <= file.size();) {
        const auto* header = reinterpret_cast<const std::uint8_t*>(file.constData() + at);
        const auto length =
            static_cast<qsizetype>(format == StreamFormat::Mp3 ? mpegFrameLength(header) : adtsFrameLength(header));
        if (length == 0 || at + length > file.size())
            return {};
        units.append({file.mid(at, length), at});
        at += length;
    }
    return units;
}

// A station of our own that sends each format with ICY metadata at known places: each title's
// file starts with the first frame or page that begins after the block that named it (an Ogg
// file with the stream's headers before it), and together they hold every one sent, once.
TEST_F(StreamRecorderTest, EachFormatSplitsAtTheFirstFrameAfterTheTitleChange)
{
    // No ID3 tag and no Xing frame is written for MP3, so the source holds nothing but audio
    // frames. The page duration is in microseconds: 0.2 s gives about 30 pages in 6 s, enough to
    // cut between. ADTS files are expected to carry no tags, hence the false for AAC.
    const struct {
        StreamFormat format;
        QByteArray contentType;
        QStringList codec;
        bool tagged;
    } formats[] = {
        {StreamFormat::Mp3, "audio/mpeg",
            {"-c:a", "libmp3lame", "-b:a", "96k", "-id3v2_version", "0", "-write_xing", "0", "-f", "mp3"}, true},
        {StreamFormat::Aac, "audio/aac", {"-c:a", "aac", "-b:a", "96k", "-f", "adts"}, false},
        {StreamFormat::OggVorbis, "application/ogg",
            {"-c:a", "libvorbis", "-q:a", "4", "-page_duration", "200000", "-f", "ogg"}, true},
        {StreamFormat::OggOpus, "audio/ogg",
            {"-c:a", "libopus", "-b:a", "64k", "-page_duration", "200000", "-f", "ogg"}, true},
    };
    for (const auto& format : formats) {
        const QString extension = extensionFor(format.format);
        SCOPED_TRACE(extension.toStdString());
        QTemporaryDir source;
        const QString tonePath = source.filePath(QStringLiteral("tone.") + extension);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=6", "-af",
                "volume=0.5", "-ac", "2"} +
                format.codec + QStringList{tonePath});
        ASSERT_TRUE(ffmpeg.waitForFinished(30000));
        const QByteArray tone = readFile(tonePath);
        const QList<Unit> sent = audioUnits(format.format, tone);
        ASSERT_GT(sent.size(), 12);

        // Titles in the blocks after the first, the third and the fifth interval.
        const qsizetype interval = tone.size() / 6;
        const QList<QByteArray> titles{
            "StreamTitle='One - First';", "", "StreamTitle='Two - Second';", "", "StreamTitle='Three - Third';"};
        QByteArray body;
        for (qsizetype at = 0, block = 0; at < tone.size(); at += interval, ++block) {
            body += tone.mid(at, interval);
            if (at + interval > tone.size())
                break;
            const QByteArray text = titles.value(block);
            const auto length = static_cast<char>((text.size() + 15) / 16);
            body += length + text + QByteArray(length * 16 - text.size(), '\0');
        }
        TinyHttpServer http;
        // The connection stays open after the body, so the recorder sees no outage and the take
        // ends by stop() alone.
        http.serve("/station",
            {"200 OK", format.contentType, body, {}, "icy-metaint: " + QByteArray::number(interval) + "\r\n", true});
        QTemporaryDir folder;
        StreamSettings take = settings(http.url(QStringLiteral("/station")));
        take.folder = folder.path();
        StreamRecorder recorder(take);
        TakeLog log(recorder);
        recorder.start();
        ASSERT_TRUE(waitUntil([&] { return log.titles.size() == 3; }, 10000));
        // The last title is told while bytes after it may still be on their way; this gives them
        // time to reach the file.
        runFor(500);
        stopAndWait(recorder, log);

        ASSERT_EQ(log.finished.size(), 3);
        EXPECT_EQ(log.formats.value(0), format.format);
        const struct {
            QString name, title, artist;
            // Offsets count audio bytes, as in the source file. The first is 0 although its title
            // comes after one interval, because what was recorded before a title is known belongs
            // to the first file.
            qsizetype change; // where the block that named it is in the stream's bytes
        } expected[] = {
            {"One - First", "First", "One", 0},
            {"Two - Second", "Second", "Two", 3 * interval},
            {"Three - Third", "Third", "Three", 5 * interval},
        };
        QList<Unit> recorded;
        for (int i = 0; i < 3; ++i) {
            const QString path = log.finished.at(i);
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(QFileInfo(path).fileName(), expected[i].name + QLatin1Char('.') + extension);
            EXPECT_EQ(ffprobeTag(path, QStringLiteral("title")), format.tagged ? expected[i].title : QString());
            EXPECT_EQ(ffprobeTag(path, QStringLiteral("artist")), format.tagged ? expected[i].artist : QString());
            EXPECT_EQ(decoderErrors(path), QString());
            if (format.format == StreamFormat::Mp3) {
                EXPECT_EQ(mpg123Complaints(path), QString());
            }
            const QByteArray file = readFile(path);
            if (format.format == StreamFormat::OggVorbis) {
                QProcess ogginfo;
                ogginfo.start(QStringLiteral("ogginfo"), {path});
                ogginfo.waitForFinished(10000);
                const QString report = QString::fromUtf8(ogginfo.readAllStandardOutput());
                EXPECT_EQ(ogginfo.exitCode(), 0) << report.toStdString();
                EXPECT_FALSE(report.contains(QLatin1String("WARNING"))) << report.toStdString();
            }
            if (isOgg(format.format)) {
                const QList<OggPage> pages = oggPages(file);
                // Each file counts its pages from 0 without a gap, whatever numbers they had in
                // the stream.
                for (qsizetype p = 0; p < pages.size(); ++p)
                    EXPECT_EQ(pages[p].sequence, static_cast<quint32>(p));
                ASSERT_FALSE(pages.isEmpty());
                EXPECT_TRUE(pages.first().header && pages.last().bytes[5] & 0x04)
                    << "headers first, end of stream last";
            }
            const QList<Unit> units =
                audioUnits(format.format, file, format.format == StreamFormat::Mp3 ? kId3RoomBytes : 0);
            ASSERT_FALSE(units.isEmpty());
            // A frame that spans the change stays in the earlier file. With a change at 36000, a
            // frame of 288 bytes beginning at 35900 still belongs there, and the next one, at
            // 36188, opens the new file.
            const auto first = std::find_if(
                sent.begin(), sent.end(), [&](const Unit& unit) { return unit.offset >= expected[i].change; });
            ASSERT_NE(first, sent.end());
            EXPECT_EQ(units.first().content, first->content)
                << "the file does not begin with the first frame after its change";
            recorded += units;
        }
        // The units of the three files, put together, must be those of the source in the same
        // order, so a unit lost or doubled at a cut shows in the count or in the comparison.
        ASSERT_EQ(recorded.size(), sent.size());
        for (qsizetype u = 0; u < sent.size(); ++u)
            EXPECT_EQ(recorded[u].content, sent[u].content) << "frame " << u;
    }
}

// An Ogg station that comes back sends its headers anew, a stream of its own: its file ends where
// the connection did and the new stream gets a file of its own that plays on its own.
TEST_F(StreamRecorderTest, AnOggStationThatComesBackGoesOnInANewFile)
{
    QTemporaryDir source;
    const QString tonePath = source.filePath(QStringLiteral("tone.ogg"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=550:sample_rate=44100:duration=2", "-c:a", "libvorbis",
            "-page_duration", "200000", tonePath});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    TinyHttpServer http;
    // Each answer ends after the whole stream: the station is gone until asked again.
    http.serve("/station", {"200 OK", "application/ogg", readFile(tonePath), {}});
    StreamRecorder recorder(settings(http.url(QStringLiteral("/station"))));
    TakeLog log(recorder);
    recorder.start();
    // The second file shows that the new stream was recorded, and the gap that the recorder told
    // of the return.
    ASSERT_TRUE(waitUntil([&] { return log.opened.size() == 2 && !log.gaps.isEmpty(); }, 10000));
    stopAndWait(recorder, log);

    // The station goes away after every answer, so by the time of the stop there may have been
    // more than one loss.
    EXPECT_GE(log.lost.size(), 1);
    ASSERT_GE(log.finished.size(), 2);
    // Just the first two files are examined, since a later connection may add others before the
    // stop.
    for (const QString& path : log.finished.mid(0, 2)) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(decoderErrors(path), QString());
        QProcess ogginfo;
        ogginfo.start(QStringLiteral("ogginfo"), {path});
        ogginfo.waitForFinished(10000);
        const QString report = QString::fromUtf8(ogginfo.readAllStandardOutput());
        EXPECT_EQ(ogginfo.exitCode(), 0) << report.toStdString();
        EXPECT_FALSE(report.contains(QLatin1String("WARNING"))) << report.toStdString();
    }
    // The first holds all of the first connection's stream.
    EXPECT_EQ(audioUnits(StreamFormat::OggVorbis, readFile(log.finished.first())).size(),
        audioUnits(StreamFormat::OggVorbis, readFile(tonePath)).size());
}

// icecast2 changes an Ogg stream's title by ending its link and beginning a new one whose comments
// hold the title: each link a file of its own, named and tagged after it.
TEST_F(StreamRecorderTest, EachTitleOfAnOggStationGetsAFileThatPlays)
{
    // The mount is shared with other tests, so its title is set here before the recorder joins.
    const QString mount = QStringLiteral("/x.ogg");
    ASSERT_TRUE(s_server->setTitle(mount, QStringLiteral("Ogg Artist - First Song")));
    // The title begins the stream's next link, which a listener's first headers hold from then on.
    ASSERT_TRUE(
        waitUntil([&] { return sample(s_server->url(mount), 1500).contains("Ogg Artist - First Song"); }, 20000));
    StreamRecorder recorder(settings(s_server->url(mount)));
    TakeLog log(recorder);
    recorder.start();
    ASSERT_TRUE(waitUntil([&] { return !log.opened.isEmpty(); }, 10000));
    for (const QString& title : {QStringLiteral("Ogg Band - Second Song"), QStringLiteral("Third Song")}) {
        runFor(1500);
        // Counted in titles but compared with the files too: in this test each title brings one
        // file, so both numbers must pass it.
        const qsizetype before = log.titles.size();
        ASSERT_TRUE(s_server->setTitle(mount, title));
        ASSERT_TRUE(waitUntil([&] { return log.titles.size() > before && log.opened.size() > before; }, 10000));
    }
    runFor(1500);
    stopAndWait(recorder, log);

    EXPECT_EQ(log.titles, (QStringList{"Ogg Artist - First Song", "Ogg Band - Second Song", "Third Song"}));
    ASSERT_EQ(log.finished.size(), 3);
    const struct {
        QString name, title, artist;
    } expected[] = {
        {"Ogg Artist - First Song.ogg", "First Song", "Ogg Artist"},
        {"Ogg Band - Second Song.ogg", "Second Song", "Ogg Band"},
        {"Third Song.ogg", "Third Song", ""},
    };
    for (int i = 0; i < 3; ++i) {
        const QString path = log.finished.at(i);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(QFileInfo(path).fileName(), expected[i].name);
        EXPECT_EQ(ffprobeTag(path, QStringLiteral("title")), expected[i].title);
        EXPECT_EQ(ffprobeTag(path, QStringLiteral("artist")), expected[i].artist);
        EXPECT_EQ(decoderErrors(path), QString());
        QProcess ogginfo;
        ogginfo.start(QStringLiteral("ogginfo"), {path});
        ogginfo.waitForFinished(10000);
        const QString report = QString::fromUtf8(ogginfo.readAllStandardOutput());
        EXPECT_EQ(ogginfo.exitCode(), 0) << report.toStdString();
        EXPECT_FALSE(report.contains(QLatin1String("WARNING"))) << report.toStdString();
        EXPECT_FALSE(audioUnits(StreamFormat::OggVorbis, readFile(path)).isEmpty());
    }
}

// What is no audio the take can record as sent ends it with a message and no file.
TEST_F(StreamRecorderTest, AStationOfNoFormatThatCanBeRecordedIsRefused)
{
    QByteArray noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < 400 * 1024; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so the same start value gives the same 409600
        // bytes in each run.
        state = state * 1103515245 + 12345;
        // No byte of 0xFF, so nothing in it looks like a frame's sync.
        noise += static_cast<char>((state >> 16) % 255);
    }
    const struct {
        QByteArray contentType;
        QString failure;
    } cases[] = {
        {"audio/mpeg", "The station's audio cannot be read as MP3."},
        {"application/ogg", "The station's audio cannot be read as OGG."},
        {"video/mp4", "The station sends audio in a form that cannot be recorded as sent."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.contentType.toStdString());
        TinyHttpServer http;
        // The connection stays open after the noise, so the take has to give up because of what it
        // received and not because the station went away.
        http.serve("/station", {"200 OK", entry.contentType, noise, {}, {}, true});
        StreamRecorder recorder(settings(http.url(QStringLiteral("/station"))));
        TakeLog log(recorder);
        recorder.start();
        // The test does not call stop(): the recorder has to end by itself, with one message and
        // before it opens a file.
        ASSERT_TRUE(waitUntil([&] { return log.stopped; }, 10000));
        EXPECT_EQ(log.failures, QStringList{entry.failure});
        EXPECT_TRUE(log.opened.isEmpty());
        EXPECT_TRUE(filesRecorded().isEmpty());
    }
}

// Servers of the old kind answer "ICY 200 OK", which Qt's HTTP does not read: the stream comes
// through a socket of its own, with its metadata, and again so after the station went away.
TEST_F(StreamRecorderTest, AStationThatAnswersIcyIsRecordedToo)
{
    QTemporaryDir source;
    const QString tonePath = source.filePath(QStringLiteral("tone.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=550:sample_rate=44100:duration=2", "-c:a", "libmp3lame",
            "-id3v2_version", "0", "-write_xing", "0", tonePath});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    const QByteArray tone = readFile(tonePath);
    const QByteArray block = "StreamTitle='Old Server - Old Song';";
    const qsizetype interval = tone.size() / 2;
    // One block in the middle of the audio: its 36 bytes of text are rounded up to 3 units of 16,
    // so the length byte is 3 and 12 zeros follow the text.
    const QByteArray body = tone.left(interval) + static_cast<char>((block.size() + 15) / 16) + block +
        QByteArray((block.size() + 15) / 16 * 16 - block.size(), '\0') + tone.mid(interval);
    TinyHttpServer http;
    http.serve("/",
        {"200 OK", "audio/mpeg", body, {}, "icy-metaint: " + QByteArray::number(interval) + "\r\nicy-name: Old\r\n",
            false, "ICY"});
    StreamRecorder recorder(settings(http.url(QStringLiteral("/"))));
    TakeLog log(recorder);
    recorder.start();
    // The server closes after each body, so a second connection follows. Waiting for the gap and
    // for a second report of the format makes sure that audio of that connection was recognised
    // too.
    ASSERT_TRUE(waitUntil([&] { return !log.gaps.isEmpty() && log.formats.size() >= 2; }, 10000));
    stopAndWait(recorder, log);

    // The second connection sends the same title again, which must neither be told twice nor begin
    // another file.
    EXPECT_EQ(log.titles, QStringList{"Old Server - Old Song"});
    ASSERT_EQ(log.finished.size(), 1);
    EXPECT_EQ(QFileInfo(log.finished.first()).fileName(), QStringLiteral("Old Server - Old Song.mp3"));
    EXPECT_EQ(decoderErrors(log.finished.first()), QString());
    EXPECT_EQ(mpg123Complaints(log.finished.first()), QString());
}

TEST(StreamOutageTest, AStationThatComesBackGoesOnInTheSameFileAndTheGapIsTold)
{
    // This test takes its station down and brings it back, so it needs a server apart from the one
    // that the other tests share.
    IcecastServer server;
    ASSERT_TRUE(server.start()) << server.errorLog().toStdString();
    ASSERT_TRUE(server.startSource(QStringLiteral("/x.mp3"))) << server.errorLog().toStdString();
    QTemporaryDir folder;
    StreamSettings take;
    take.url = QUrl(server.url(QStringLiteral("/x.mp3")));
    take.folder = folder.path();
    StreamRecorder recorder(take);
    TakeLog log(recorder);
    recorder.start();
    ASSERT_TRUE(waitUntil([&] { return !log.opened.isEmpty(); }, 10000));
    // A condition that stays false makes a plain pause of this length with the event loop running.
    waitUntil([] { return false; }, 1500);
    // Started right before the server is stopped, so that the time measured here covers the same
    // outage as the recorder's figure.
    log.outageTimer.start();
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !log.lost.isEmpty(); }, 10000));
    waitUntil([] { return false; }, 10000);
    ASSERT_TRUE(server.start());
    // A restarted server has no sources, and the recorder can go on only once the mount exists
    // again.
    ASSERT_TRUE(server.startSource(QStringLiteral("/x.mp3")));
    ASSERT_TRUE(waitUntil([&] { return !log.gaps.isEmpty(); }, 30000));
    waitUntil([] { return false; }, 2000);
    recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return log.stopped; }, 10000));

    // The station is away for more than ten seconds, yet its loss is told once and not for each
    // attempt that fails meanwhile.
    EXPECT_EQ(log.lost.size(), 1);
    ASSERT_EQ(log.gaps.size(), 1);
    EXPECT_GE(log.gaps.first(), 10000);
    // The two figures begin and end at slightly different events, so half a second of difference
    // is allowed.
    EXPECT_NEAR(static_cast<double>(log.gaps.first()), static_cast<double>(log.measuredGap), 500.0);
    EXPECT_EQ(log.opened.size(), 1);
    ASSERT_EQ(log.finished.size(), 1);
    EXPECT_EQ(decoderErrors(log.finished.first()), QString());
    EXPECT_EQ(mpg123Complaints(log.finished.first()), QString());
    // Frames must join without a remnant where the connection broke, or the walk from header to
    // header would not end exactly at the end of the file.
    EXPECT_FALSE(wholeMp3Frames(readFile(log.finished.first())).isEmpty());
}

} // namespace
