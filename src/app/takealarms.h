#pragma once

#include "recording/recorderfacts.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace aurevant {

class Clock;
class NoticeBoard;

// The bytes a user may still write in `folder`; none when that cannot be found out. May be slow
// (a network folder, a disk that spins up): it is only asked on a pool thread.
std::optional<std::int64_t> freeBytesIn(const QString& folder);

// The alarms of a take nobody watches: the file has been silent for the set time, the free space
// will not last to the scheduled end (or ten minutes) at the rate the file grows, the source
// stopped delivering, audio was lost. Each is told once per occurrence, with what happened, since
// when and the file: as a notice (the desktop's notifications show it too; a loss's notice is the
// recording controller's own) and as `alarmRaised` for the session bus. Lives in the
// user-interface thread; the free space is asked on a pool thread, never waited for.
class TakeAlarms : public QObject {
    Q_OBJECT
public:
    // How often the free space and the source are looked at while a take runs.
    static constexpr int kCheckIntervalMs = 5000;
    // Less room than this at the present rate is an alarm even with no scheduled end.
    static constexpr std::int64_t kShortestRoomSeconds = 600;
    // The rate is taken from this much audio of a file on: before, its header weighs too much.
    static constexpr std::int64_t kRateAfterSeconds = 5;

    struct Inputs {
        // What the recorder published last.
        std::function<RecorderFacts()> facts;
        // When the scheduled event that records ends; none for a take of the user's own.
        std::function<std::optional<QDateTime>()> scheduledEnd;
        // Since when the main window says "No audio"; none while it does not.
        std::function<std::optional<QDateTime>()> noAudioSince;
        // Run on a pool thread.
        std::function<std::optional<std::int64_t>(const QString& folder)> freeBytes = &freeBytesIn;
    };

    TakeAlarms(NoticeBoard& board, const Clock& clock, Inputs inputs, QObject* parent = nullptr);

    // An event of the recorder, as the recording controller hands them on.
    void recorderTold(const RecorderEvent& event);
    // The window's "No audio" may have begun or ended.
    void checkSource();
    // Asks for the free space of the file's folder, unless the last question is still open.
    void checkDisk();
    bool diskQuestionOpen() const { return m_diskQuestionOpen; }
    // Looks every kCheckIntervalMs while a take runs or ends, and not at all while none does;
    // called as the window's status changes.
    void followTake();
    bool checking() const { return m_timer.isActive(); }

signals:
    // `kind` is "silence", "disk", "source" or "loss".
    void alarmRaised(const QString& kind, const QString& text);

private:
    void raise(const QString& kind, const QString& caption, const QString& text);
    void diskAnswered(std::optional<std::int64_t> freeBytes);
    QString timeText(const QDateTime& when) const;

    NoticeBoard& m_board;
    const Clock& m_clock;
    Inputs m_inputs;
    QTimer m_timer;
    bool m_diskQuestionOpen = false;
    // The pool thread's answer finds this object only while it lives.
    std::shared_ptr<TakeAlarms*> m_alive;
    bool m_diskTold = false;
    bool m_sourceTold = false;
};

} // namespace aurevant
