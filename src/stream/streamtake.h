#pragma once

#include "base/tracktags.h"
#include "stream/oggheaders.h"
#include "stream/streamformat.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

namespace aurevant {

class FrameSplitter;
class IcyDemux;
class StreamConnection;
class StreamFile;

// What a take of a station needs: its address, the folder of its files and, for tests and
// private stations, the only certificates its HTTPS may use.
struct StreamSettings {
    QUrl url;
    QString folder;
    QList<QSslCertificate> trustedCertificates;
};

// One take of a station, recorded as sent: the connection's bytes through the ICY demux and the
// frame splitter of the stream's format into files, a new file at each change of title. Tells
// what happens through its signals, never waiting on anyone. Lives on one thread with an event
// loop (StreamRecorder's, or the recorder's own), which every call must come from.
class StreamTake : public QObject {
    Q_OBJECT

public:
    explicit StreamTake(StreamSettings settings, QObject* parent = nullptr);
    ~StreamTake() override;

    void start();
    // Ends the file at its last whole frame; `stopped` follows.
    void stop();

signals:
    void formatKnown(aurevant::StreamFormat format);
    void fileOpened(const QString& path);
    void fileFinished(const QString& path, qint64 bytes);
    // The bytes in the open file, told after each piece of the stream that added to it.
    void fileGrew(qint64 bytes);
    // The open file was renamed after the station's first title; it goes on under `path`.
    void fileRenamed(const QString& path);
    // The station's title now, as it reads and as tags.
    void titleChanged(const QString& title);
    void stationLost(const QString& text);
    void stationBack(qint64 gapMs);
    // The take cannot go on (an address that names no stream, a format that cannot be recorded,
    // a file that cannot be written); it has stopped.
    void failed(const QString& text);
    void stopped();

private:
    void connectionOpened(const QByteArray& contentType, qint64 metaInterval, const QString& stationName);
    void dataArrived(const QByteArray& data);
    void audioArrived(const char* data, std::size_t size);
    void metadataArrived(QByteArrayView block, std::uint64_t audioOffset);
    void frameArrived(std::span<const std::uint8_t> frame, std::uint64_t offset);
    void takeTitleFromComments();
    bool openFile();
    void finishFile();
    void fail(const QString& text);
    QString fallbackName() const;

    StreamSettings m_settings;
    std::unique_ptr<StreamConnection> m_connection;
    std::unique_ptr<IcyDemux> m_demux;
    std::unique_ptr<FrameSplitter> m_splitter;
    std::unique_ptr<StreamFile> m_file;
    OggHeaders m_oggHeaders;
    StreamFormat m_contentTypeFormat = StreamFormat::Unknown;
    StreamFormat m_format = StreamFormat::Unknown;
    QString m_stationName;
    QString m_title;
    bool m_fileTitled = false;
    std::optional<QString> m_pendingTitle;
    std::uint64_t m_pendingOffset = 0;
    bool m_running = false;
};

} // namespace aurevant
