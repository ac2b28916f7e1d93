#pragma once

#include "soundserver.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace aurevant {

class PlaybackStream;

// Serves the test thread's events until `done` or the guard; false when the guard ran out.
bool pumpUntil(const std::function<bool()>& done, int guardMs = 20000);
void pumpFor(int ms);
// Serves events until the stream's position holds still (a pause has reached its audio thread),
// and returns it.
std::int64_t settledPosition(const PlaybackStream& stream);

// A test signal: a few tones with a little pseudo-random noise, the same on every run.
std::vector<std::int16_t> makeMusic(int frames, int channels, int rate);
// Writes `samples` through libsndfile; `format` is an SF_FORMAT_* combination.
bool writeAudio(const QString& path, int format, int rate, int channels, const std::vector<std::int16_t>& samples);

// A private PulseAudio with one null sink "speakers" as the default output, and a recorder of its
// monitor. Lives in the test thread.
class PlaybackTestBed {
public:
    explicit PlaybackTestBed(
        int rate = 44100, int channels = 2, SoundServer::Kind kind = SoundServer::Kind::PulseAudio);
    // Empty when the server runs; else why not.
    QString error() const { return m_error; }
    std::string server() const { return m_server.address(); }
    SoundServer& soundServer() { return m_server; }

    // Starts recording the sink's monitor as raw 16-bit samples.
    bool startMonitor();
    // Waits until the monitor has recorded `frames` more frames: its audio's time, not the clock's.
    bool waitForMonitorFrames(int frames);
    // Stops the monitor recording and returns what it heard.
    std::vector<std::int16_t> stopMonitor();

    QString path(const QString& name) const { return m_files.filePath(name); }

private:
    SoundServer m_server;
    QTemporaryDir m_files;
    std::unique_ptr<QProcess> m_monitor;
    QString m_error;
    int m_rate;
    int m_channels;
};

// Frame offset of `recorded` at which `expected` frame 0 would sit, found by a probe from the
// middle of `expected`; INT64_MIN when it is not there.
std::int64_t alignment(
    const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected, int channels);

} // namespace aurevant
