/*
 * Test doubles for the clock, the user messages, the recording window and the capture state, so
 * that tests need no real window and no real waiting. The code under test calls them through their
 * base classes; a test moves the clock or fills the answer queues beforehand and reads the public
 * fields afterwards. Nothing here is locked, so calls and reads must not overlap across threads.
 */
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
#include <optional>
#include <vector>

namespace aurevant {

// A clock that only moves when the test moves it.
class FakeClock final : public Clock {
public:
    // The fixed start gives the same dates in every run, whatever the computer's clock says.
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0))) : m_now(std::move(start)) { }
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }
    // Sets the wall clock; time passes only when it moves forward, as when the clock is stepped.
    void set(const QDateTime& when)
    {
        // Set from 10:00 to 10:05, the monotonic time grows by 300,000 ms; set back to 9:00, it
        // stays as it is, because the difference is then negative and max() turns it into 0.
        m_monotonic += std::max<qint64>(0, m_now.msecsTo(when));
        m_now = when;
    }
    // Both times move together. A negative ms would make monotonicMs() run backwards, so pass zero
    // or more.
    void advanceMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_monotonic += ms;
    }

private:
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
    void setButtonEnabled(Button, bool) override { }
    void showStatus(RecorderStatus) override { }
    void showFileName(const QString&, const QString&) override { }
    void setTimeText(const QString&) override { }
    void setRecordLevelSlider(int) override { }
    QString askSaveFileName(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    void stopPlayback() override { }
    void setPlaybackPaused(bool) override { }
    void recordingFinished(const QString&) override { }
};

// The window as the recorder sees it; the save dialog answers from a queue (cancel when empty).
class FakeRecordingView final : public RecordingView {
public:
    // Keeps the latest state per button; a button that was never set has no entry, which tells it
    // apart from a disabled one.
    void setButtonEnabled(Button button, bool enabled) override { buttons[button] = enabled; }
    void showStatus(RecorderStatus status) override { statuses.push_back(status); }
    void showFileName(const QString& text, const QString& hint) override
    {
        fileLabel = text;
        fileHint = hint;
    }
    void setTimeText(const QString& text) override { timeText = text; }
    void setRecordLevelSlider(int position) override { sliderPosition = position; }
    QString askSaveFileName(const QString& filter, const QString& defaultExtension, const QString& folder,
        const QString& suggestedName) override
    {
        dialogFilter = filter;
        dialogExtension = defaultExtension;
        dialogFolder = folder;
        dialogSuggestedName = suggestedName;
        // Counted before an answer is taken, so a cancelled dialog counts too.
        ++dialogsShown;
        if (saveAnswers.empty())
            return QString();
        const QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    void stopPlayback() override { ++playbackStops; }
    void setPlaybackPaused(bool paused) override { playbackPaused = paused; }
    void recordingFinished(const QString& path) override { finished.push_back(path); }

    // Without this check back() would be called on an empty vector, which is undefined.
    std::optional<RecorderStatus> lastStatus() const { return statuses.empty() ? std::nullopt : std::optional(statuses.back()); }

    std::map<Button, bool> buttons;
    std::vector<RecorderStatus> statuses;
    QString fileLabel, fileHint, timeText;
    // Stays -1 until a position is set.
    int sliderPosition = -1;
    std::deque<QString> saveAnswers;
    QString dialogFilter, dialogExtension, dialogFolder, dialogSuggestedName;
    int dialogsShown = 0;
    int playbackStops = 0;
    bool playbackPaused = false;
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
