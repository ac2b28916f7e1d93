/*
 * Holds the running station takes in a list, each with its facts and its recorder. `start`
 * connects the recorder's signals to handlers that find the take by its id, update its facts and
 * emit `changed`; readers then fetch copies of the facts. `stop` only marks the take and asks the
 * recorder; the recorder's `stopped` signal later leads to `end`, which removes the take. Notices
 * of one take share a topic, so a later one can replace or withdraw an earlier one.
 */
#include "app/stationtakes.h"

#include "base/clock.h"
#include "base/messages.h"
#include "stream/streamrecorder.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace aurevant {

// `facts.elapsedMs` stays 0 in here; `takes` and `take` work it out in the copies they hand out,
// from `startedMs`, a monotonic time that a change of the wall clock does not move.
struct StationTakes::Take {
    StationTakeFacts facts;
    qint64 startedMs = 0;
    std::unique_ptr<StreamRecorder> recorder;
};

StationTakes::StationTakes(UserMessages& messages, const Clock& clock, QObject* parent)
    : QObject(parent), m_messages(messages), m_clock(clock)
{ }

StationTakes::~StationTakes()
{
    // A recorder's signals would come to a half-destroyed object while its thread finishes.
    for (const std::unique_ptr<Take>& take : m_takes)
        take->recorder->disconnect(this);
}

QString StationTakes::topic(std::uint64_t id)
{
    return QStringLiteral("station-%1").arg(id);
}

// Null once the take has ended. The list holds pointers, so a Take found here stays in place when
// the list grows, but not past its removal in `end`.
StationTakes::Take* StationTakes::find(std::uint64_t id) const
{
    const auto found = std::find_if(
        m_takes.begin(), m_takes.end(), [id](const std::unique_ptr<Take>& take) { return take->facts.id == id; });
    return found == m_takes.end() ? nullptr : found->get();
}

std::uint64_t StationTakes::start(const QString& url, const QString& folder, const QList<QSslCertificate>& trusted)
{
    auto added = std::make_unique<Take>();
    const std::uint64_t id = m_nextId++;
    added->facts.id = id;
    added->facts.url = url;
    added->startedMs = m_clock.monotonicMs();
    StreamSettings settings;
    settings.url = QUrl(url);
    settings.folder = folder;
    settings.trustedCertificates = trusted;
    added->recorder = std::make_unique<StreamRecorder>(std::move(settings));
    // `added` is moved into the list before the recorder starts, so the recorder is reached
    // through this pointer from here on.
    StreamRecorder* recorder = added->recorder.get();
    // The handlers capture the id, not the Take: a signal that arrives after the take has gone
    // finds nothing and changes no facts.
    connect(recorder, &StreamRecorder::fileOpened, this, [this, id](const QString& path) {
        if (Take* take = find(id)) {
            take->facts.file = path;
            take->facts.bytes = 0;
            emit changed();
        }
    });
    connect(recorder, &StreamRecorder::fileRenamed, this, [this, id](const QString& path) {
        if (Take* take = find(id)) {
            take->facts.file = path;
            emit changed();
        }
    });
    connect(recorder, &StreamRecorder::fileGrew, this, [this, id](qint64 bytes) {
        if (Take* take = find(id)) {
            take->facts.bytes = bytes;
            emit changed();
        }
    });
    connect(recorder, &StreamRecorder::fileFinished, this, [this, id](const QString& path, qint64 bytes) {
        // Cleared only if the finished file is still the current one. If a.ogg finishes after
        // b.ogg was opened, the facts already tell of b.ogg and must stay.
        if (Take* take = find(id); take && take->facts.file == path) {
            take->facts.file.clear();
            take->facts.bytes = 0;
        }
        emit fileFinished(path, bytes);
        emit changed();
    });
    connect(recorder, &StreamRecorder::titleChanged, this, [this, id](const QString& title) {
        if (Take* take = find(id)) {
            take->facts.title = title;
            emit changed();
        }
    });
    connect(recorder, &StreamRecorder::stationLost, this, [this, id](const QString& text) {
        if (Take* take = find(id)) {
            take->facts.stationLost = true;
            m_messages.showNotice(UserMessages::Icon::Warning, tr("Station lost"), text, topic(id));
            emit changed();
        }
    });
    connect(recorder, &StreamRecorder::stationBack, this, [this, id](qint64 gapMs) {
        if (Take* take = find(id)) {
            // The gap is shown in seconds with one decimal, in the user's locale: 2500 ms gives
            // 2.5, or 2,5.
            take->facts.stationLost = false;
            // Replaces the station's loss, which is over.
            m_messages.showNotice(UserMessages::Icon::Information, tr("Station back"),
                tr("The station %1 is back after %2 s; the recording goes on.")
                    .arg(take->facts.url, QLocale().toString(static_cast<double>(gapMs) / 1000.0, 'f', 1)),
                topic(id));
            emit changed();
        }
    });
    // Only tells the user; the take stays in the list until `stopped` arrives.
    connect(recorder, &StreamRecorder::failed, this, [this](const QString& text) {
        m_messages.showMessage(UserMessages::Icon::Error, tr("Station Recording Error"), text);
    });
    // Queued, because `end` destroys the recorder, which must not happen while it is still
    // emitting this signal.
    connect(
        recorder, &StreamRecorder::stopped, this, [this, id] { end(id); }, Qt::QueuedConnection);
    // Listed before the recorder starts, so that its first signals already find the take.
    m_takes.push_back(std::move(added));
    recorder->start();
    emit changed();
    return id;
}

void StationTakes::stop(std::uint64_t id)
{
    Take* take = find(id);
    // An ended or unknown id, or a second stop, does nothing, so the recorder is asked once.
    if (take == nullptr || take->facts.stopping)
        return;
    take->facts.stopping = true;
    take->recorder->stop();
    emit changed();
}

void StationTakes::stopAll()
{
    // Runs over a copy, so whatever a receiver of `changed` does to the list cannot upset this
    // loop.
    for (const StationTakeFacts& facts : takes())
        stop(facts.id);
}

void StationTakes::end(std::uint64_t id)
{
    const auto found = std::find_if(
        m_takes.begin(), m_takes.end(), [id](const std::unique_ptr<Take>& take) { return take->facts.id == id; });
    if (found == m_takes.end())
        return;
    // Its file is finished and its thread only returns from its event loop, which the recorder's
    // end waits for.
    (*found)->recorder.reset();
    // Read before the erase, which frees the facts.
    const bool lost = (*found)->facts.stationLost;
    m_takes.erase(found);
    if (lost)
        m_messages.withdrawNotice(topic(id));
    // Told after the removal, so a receiver that calls `takes` or `recording` no longer sees this
    // take.
    emit ended(id);
    emit changed();
}

// Can be false while `takes` is not empty: a take whose file is still being finished does not
// count.
bool StationTakes::recording() const
{
    return std::any_of(
        m_takes.begin(), m_takes.end(), [](const std::unique_ptr<Take>& take) { return !take->facts.stopping; });
}

std::vector<StationTakeFacts> StationTakes::takes() const
{
    std::vector<StationTakeFacts> all;
    all.reserve(m_takes.size());
    for (const std::unique_ptr<Take>& take : m_takes) {
        all.push_back(take->facts);
        // Started at 1000 and read at 4500, the take has run for 3500 ms.
        all.back().elapsedMs = m_clock.monotonicMs() - take->startedMs;
    }
    return all;
}

std::optional<StationTakeFacts> StationTakes::take(std::uint64_t id) const
{
    const Take* found = find(id);
    if (found == nullptr)
        return std::nullopt;
    StationTakeFacts facts = found->facts;
    facts.elapsedMs = m_clock.monotonicMs() - found->startedMs;
    return facts;
}

} // namespace aurevant
