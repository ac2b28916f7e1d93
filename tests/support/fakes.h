#pragma once

#include "audio/capturestate.h"
#include "base/clock.h"
#include "base/messages.h"
#include "recording/recordingview.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace aurevant {

// A clock that only moves when the test moves it. The recorder reads it on its own thread while
// the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0))) : m_now(std::move(start)) { }
    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    qint64 monotonicMs() const override
    {
        std::lock_guard lock(m_mutex);
        return m_monotonic;
    }
    // Sets the wall clock; time passes only when it moves forward, as when the clock is stepped.
    void set(const QDateTime& when)
    {
        std::lock_guard lock(m_mutex);
        m_monotonic += std::max<qint64>(0, m_now.msecsTo(when));
        m_now = when;
    }
    void advanceMs(qint64 ms)
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(ms);
        m_monotonic += ms;
    }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    qint64 m_monotonic = 0;
};

// Records every message; answers questions from a queue (Yes when it is empty).
class RecordedMessages final : public UserMessages {
public:
    struct Shown {
        Icon icon;
        QString caption;
        QString text;
    };
    void showMessage(Icon icon, const QString& caption, const QString& text) override
    {
        shown.push_back({icon, caption, text});
    }
    bool askYesNo(Icon icon, const QString& caption, const QString& text) override
    {
        // A question is recorded like a message, before its answer is looked up, so shown holds
        // both kinds in the order they came.
        shown.push_back({icon, caption, text});
        if (answers.empty())
            return true;
        // An answer that no question takes stays queued for the next one, so a test that reuses
        // the object sets the queue anew.
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void withdrawNotice(const QString& topic) override { withdrawn.push_back(topic); }

    std::vector<Shown> shown;
    std::deque<bool> answers;
    QStringList withdrawn;
};

// A window that shows nothing and remembers nothing, for measurements: it allocates nothing.
class NullRecordingView final : public RecordingView {
public:
    void recorderChanged() override { }
    QString askSaveFileName(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    void recordingFinished(const QString&) override { }
};

// The window as the recorder sees it; the save dialog answers from a queue (cancel when empty).
class FakeRecordingView final : public RecordingView {
public:
    void recorderChanged() override { ++changes; }
    QString askSaveFileName(const QString& filter, const QString& defaultExtension, const QString& folder,
        const QString& suggestedName) override
    {
        dialogFilter = filter;
        dialogExtension = defaultExtension;
        dialogFolder = folder;
        dialogSuggestedName = suggestedName;
        ++dialogsShown;
        if (saveAnswers.empty())
            return QString();
        const QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    void recordingFinished(const QString& path) override { finished.push_back(path); }

    int changes = 0;
    std::deque<QString> saveAnswers;
    QString dialogFilter, dialogExtension, dialogFolder, dialogSuggestedName;
    int dialogsShown = 0;
    QStringList finished;
};

class FakeCaptureState final : public CaptureState {
public:
    bool isSourceActive() const override { return active; }
    bool isCaptureRunning() const override { return running; }
    // Tests change these fields directly, and the next query returns the new value.
    bool active = true;
    bool running = true;
};

} // namespace aurevant
