/*
 * Turns recorder events, a lasting lack of source audio and shrinking disk space into notices and
 * a signal. Recorder events arrive through recorderTold, while followTake runs a timer that polls
 * the source and the disk as long as a take can be stopped. The disk check makes a round trip:
 * checkDisk puts the query on a pool thread, and the answer comes back through the application's
 * event loop to diskAnswered, which reads the facts again before judging. The polled alarms each
 * keep a told flag, so a lasting condition is reported once until its check clears the flag.
 */
#include "app/takealarms.h"

#include "base/clock.h"
#include "notices/noticeboard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace aurevant {

std::optional<std::int64_t> freeBytesIn(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return storage.bytesAvailable();
}

namespace {

// As the time display shows a length.
QString lengthText(std::int64_t seconds)
{
    // Negative lengths become 0:00:00. Hours are neither padded nor capped: 3725 seconds give
    // 1:02:05.
    seconds = std::max<std::int64_t>(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString withFile(const QString& text, const QString& file)
{
    if (file.isEmpty())
        return text;
    // Only the translated piece goes through arg(), so a percent sequence already in `text` stays
    // as it is.
    return text + QStringLiteral("\r\n") + QCoreApplication::translate("TakeAlarms", "File: \"%1\"").arg(file);
}

} // namespace

TakeAlarms::TakeAlarms(NoticeBoard& board, const Clock& clock, Inputs inputs, QObject* parent)
    : QObject(parent), m_board(board), m_clock(clock), m_inputs(std::move(inputs)),
      m_alive(std::make_shared<TakeAlarms*>(this))
{
    m_timer.setInterval(kCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        checkSource();
        checkDisk();
    });
}

void TakeAlarms::followTake()
{
    // An unset facts function counts as no take.
    const bool takeOn = m_inputs.facts && m_inputs.facts().stoppable();
    if (takeOn && !m_timer.isActive()) {
        // The first check comes one interval after the start, not at once.
        m_timer.start();
    } else if (!takeOn && m_timer.isActive()) {
        m_timer.stop();
        // Once more without a take, so that the next take is told its alarms afresh.
        checkSource();
        checkDisk();
    }
}

QString TakeAlarms::timeText(const QDateTime& when) const
{
    return QLocale().toString(when.time(), QLocale::LongFormat);
}

void TakeAlarms::raise(const QString& kind, const QString& caption, const QString& text)
{
    m_board.post(UserMessages::Icon::Warning, caption, text);
    QString told = text;
    // The notice keeps its CRLF line ends; listeners of the signal get plain newlines.
    told.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    emit alarmRaised(kind, told);
}

void TakeAlarms::recorderTold(const RecorderEvent& event)
{
    switch (event.kind) {
    case RecorderEvent::Kind::LongSilence:
        raise(QStringLiteral("silence"), tr("The recording is silent"),
            withFile(tr("Nothing above -60 dBFS has come since %1.").arg(timeText(event.silenceBegan)), event.path));
        break;
    case RecorderEvent::Kind::AudioLost: {
        // The recording controller's notice tells it with its cause; the bus gets it here.
        const QString amount = QString::number(static_cast<double>(event.loss.lostMs) / 1000.0, 'f', 1);
        QString text = withFile(
            tr("About %1 seconds of audio were lost at %2.").arg(amount, timeText(event.lossBegan)), event.path);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        emit alarmRaised(QStringLiteral("loss"), text);
        break;
    }
    case RecorderEvent::Kind::FileOpened:
    case RecorderEvent::Kind::FileFinished:
    case RecorderEvent::Kind::ScheduledRunEnded:
        break;
    }
}

void TakeAlarms::checkSource()
{
    const std::optional<QDateTime> since = m_inputs.noAudioSince();
    if (!since) {
        // Audio is back, so the next outage is told again.
        m_sourceTold = false;
        return;
    }
    const RecorderFacts facts = m_inputs.facts();
    // Without a running take the flag stays unset, so an outage that began earlier is still told
    // once a take runs.
    if (m_sourceTold || !facts.takeRuns())
        return;
    m_sourceTold = true;
    raise(QStringLiteral("source"), tr("No audio"),
        withFile(tr("No audio has come from the source since %1.").arg(timeText(*since)),
            facts.writing ? facts.currentFile : QString()));
}

void TakeAlarms::checkDisk()
{
    const RecorderFacts facts = m_inputs.facts();
    if (!facts.writing) {
        m_diskTold = false;
        return;
    }
    if (m_diskQuestionOpen || m_diskTold || facts.currentFile.isEmpty())
        return;
    // Holds back further queries until diskAnswered clears it, so a slow disk cannot pile up work
    // on the pool.
    m_diskQuestionOpen = true;
    const QString folder = QFileInfo(facts.currentFile).absolutePath();
    // The query and folder are captured by value, so the pool thread reads no member of this
    // object, which may be gone by then.
    QThreadPool::globalInstance()->start([query = m_inputs.freeBytes, folder, alive = std::weak_ptr(m_alive)] {
        const std::optional<std::int64_t> freeBytes = query(folder);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        // Queued to the application's thread, where the weak pointer is locked, so an answer that
        // outlives this object is dropped.
        QMetaObject::invokeMethod(
            application,
            [alive, freeBytes] {
                if (const std::shared_ptr<TakeAlarms*> self = alive.lock())
                    (*self)->diskAnswered(freeBytes);
            },
            Qt::QueuedConnection);
    });
}

void TakeAlarms::diskAnswered(std::optional<std::int64_t> freeBytes)
{
    // Cleared before the early returns, so a failed query can be repeated at the next check.
    m_diskQuestionOpen = false;
    // The facts of now: the take may have ended or moved on while the disk was asked.
    const RecorderFacts facts = m_inputs.facts();
    const std::int64_t rate = facts.rate;
    // The bytes are of the file being written, and so are the part's frames.
    if (!freeBytes || !facts.writing || m_diskTold || rate == 0 || facts.totalBytes <= 0 ||
        facts.partFrames < kRateAfterSeconds * rate)
        return;
    // Average bytes per frame times frames per second: 1,920,000 bytes over 480,000 frames at
    // 48,000 Hz give 192,000 bytes per second. The guard above keeps the divisor positive.
    const double bytesPerSecond =
        static_cast<double>(facts.totalBytes) * static_cast<double>(rate) / static_cast<double>(facts.partFrames);
    const auto roomSeconds = static_cast<std::int64_t>(static_cast<double>(*freeBytes) / bytesPerSecond);
    const QDateTime now = m_clock.now();
    const std::optional<QDateTime> end = m_inputs.scheduledEnd ? m_inputs.scheduledEnd() : std::nullopt;
    // An end already passed gives a negative secsTo and does not count as out of reach.
    const bool endOutOfReach = end && roomSeconds < now.secsTo(*end);
    // Either condition is enough: two hours of room still raise the alarm when the scheduled end
    // is three hours away.
    if (roomSeconds >= kShortestRoomSeconds && !endOutOfReach)
        return;
    m_diskTold = true;
    const QString folder = QFileInfo(facts.currentFile).absolutePath();
    const QString text = endOutOfReach
        ? tr("Since %1 the free space in \"%2\" holds only %3 more of the recording at its present rate: not "
             "enough for the scheduled end at %4.")
              .arg(timeText(now), folder, lengthText(roomSeconds), timeText(*end))
        : tr("Since %1 the free space in \"%2\" holds only %3 more of the recording at its present rate.")
              .arg(timeText(now), folder, lengthText(roomSeconds));
    raise(QStringLiteral("disk"), tr("The disk is filling up"), withFile(text, facts.currentFile));
}

} // namespace aurevant
