#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

namespace aurevant {

class DigitTimeDisplay;
class PlaybackController;
class RecordingController;
class SkinnedSlider;
class SpectrumDisplay;
class VuMeter;
struct StationFacts;
struct Config;

// The size of a file of `bytes` bytes ("339 kB", "3.41 MB"), with the locale's decimal separator.
QString sizeText(std::int64_t bytes);
// The file line's "File Size: " text.
QString fileSizeText(std::int64_t bytes);

// The 20 ms refresh of the main window's moving parts: the time display, the position slider,
// the file size, the VU meter with its VOX mark and the loudness for its tooltip, and the spectrum
// display follow the recording or the file playing. Draws nothing while the window is hidden or
// minimised and then wakes once a second while something records, listens or plays, and not at
// all while nothing does, until it is woken (see wake). Reads the recorder and the player through
// const pointers; drives controls the window owns. User-interface thread.
class VisualRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 20;
    static constexpr int kHiddenIntervalMs = 1000;
    static constexpr int kPlayedBytes = 2048;
    // Used when there is no capture source to name the recording rate.
    static constexpr int kDefaultRate = 44100;

    struct Targets {
        QWidget* window = nullptr;
        DigitTimeDisplay* time = nullptr;
        SkinnedSlider* position = nullptr;
        VuMeter* meter = nullptr;
        SpectrumDisplay* spectrum = nullptr;
        std::function<void(const QString&)> showFileSize;
    };

    VisualRefresh(const Config& config, Targets targets);

    void setRecorder(const RecordingController* recorder) { m_recorder = recorder; }
    void setPlayback(const PlaybackController* playback) { m_playback = playback; }
    // The stations' takes, whose time and size are shown while one runs; not owned.
    void setStation(const StationFacts* station) { m_station = station; }
    void start();
    void stop();
    // One pass; the timer runs it.
    void tick();
    // A pass soon when the refresh sleeps: the window is shown, the recorder or the player
    // changed, or something opened the capture (a start that may come to nothing). Hidden, the
    // pass comes a second later, once the recorder has taken the start.
    void wake();
    bool sleeping() const { return m_running && !m_timer.isActive(); }

signals:
    // After each pass, for the window's own checks.
    void ticked();
    // Whether the capture may hand over fewer, larger blocks: nothing is shown, and the recorder
    // is not paused. Told on a change.
    void captureMayRelaxChanged(bool mayRelax);
    // Whether the capture is needed at all: the window shows it, or a recording runs, listens for
    // sound or is paused, or a file plays. Told on a change, and on each pass while not needed.
    void captureNeededChanged(bool needed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool windowShown() const;
    bool recorderTakesLargeBlocks() const;
    void followPlayback(const std::int16_t*& buffer, int& length, int& rate, int& channels);
    void followRecording(const std::int16_t*& buffer, int& length, int& rate, int& channels);
    struct ShownTime {
        std::int64_t seconds = -1;
        std::int64_t totalSeconds = 0;
        bool playback = false;
        bool operator==(const ShownTime&) const = default;
    };
    void showTime(const ShownTime& time);
    void updateMeter();

    const Config& m_config;
    Targets m_targets;
    std::int64_t m_shownBytes = -1;
    QString m_shownPlayedFile;
    ShownTime m_shownTime;
    QString m_shownTimeText;
    const RecordingController* m_recorder = nullptr;
    const PlaybackController* m_playback = nullptr;
    const StationFacts* m_station = nullptr;
    QTimer m_timer;
    std::array<std::int16_t, kPlayedBytes / sizeof(std::int16_t)> m_played{};
    int m_lastThreshold = -1;
    bool m_lastVoxShown = false;
    bool m_captureMayRelax = false;
    bool m_captureNeeded = true;
    bool m_running = false;
};

// Elapsed whole seconds as "hh:mm:ss"; hours go on past 24 (and past 99).
QString elapsedTimeText(std::int64_t seconds);
// Where playback is in the file and how long the file is, in whole seconds: "mm:ss / mm:ss", and
// "h:mm:ss / h:mm:ss" for a file of an hour or more. The position stays within the length.
QString playbackTimeText(std::int64_t positionSeconds, std::int64_t totalSeconds);

} // namespace aurevant
