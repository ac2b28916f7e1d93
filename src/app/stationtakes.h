#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace aurevant {

class Clock;
class StreamRecorder;
class UserMessages;

// One station's take as the window and the bus read it.
struct StationTakeFacts {
    std::uint64_t id = 0;
    QString url;
    // Asked to stop; its file is being finished.
    bool stopping = false;
    // The file being written and its size; empty before the station's first audio.
    QString file;
    qint64 bytes = 0;
    // Since the take started: a station's stream is recorded as it comes, at the pace it is sent.
    qint64 elapsedMs = 0;
    QString title;
    bool stationLost = false;
};

// The takes of internet radio stations the program runs: each a StreamRecorder on a thread of its
// own, several at once, each into files of its own. A stop is asked, never waited for: the take
// stays, stopping, until its file is finished. Tells its facts after `changed`, a lost station, its
// return and a take that cannot go on as notices. Lives in the window's thread.
class StationTakes : public QObject {
    Q_OBJECT

public:
    StationTakes(UserMessages& messages, const Clock& clock, QObject* parent = nullptr);
    // Stops the takes that still run and waits for their files to be finished.
    ~StationTakes() override;

    // Starts a take of the station at `url` into `folder`; its id. `trusted`: the only
    // certificates its HTTPS may use (a private station's); the system's when empty.
    std::uint64_t start(const QString& url, const QString& folder, const QList<QSslCertificate>& trusted = {});
    void stop(std::uint64_t id);
    void stopAll();

    // Whether a take runs that was not asked to stop.
    bool recording() const;
    // Every take that has not ended, oldest first.
    std::vector<StationTakeFacts> takes() const;
    std::optional<StationTakeFacts> take(std::uint64_t id) const;

signals:
    void changed();
    void fileFinished(const QString& path, qint64 bytes);
    // The take stopped and its last file is finished; it is gone from takes().
    void ended(std::uint64_t id);

private:
    struct Take;

    Take* find(std::uint64_t id) const;
    void end(std::uint64_t id);
    static QString topic(std::uint64_t id);

    UserMessages& m_messages;
    const Clock& m_clock;
    std::vector<std::unique_ptr<Take>> m_takes;
    std::uint64_t m_nextId = 1;
};

} // namespace aurevant
