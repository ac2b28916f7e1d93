#pragma once

#include "recording/replaybuffer.h"
#include "writers/audiowriter.h"

#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>

namespace aurevant {

// What the replay buffer is to save: the audio, and the file it goes to as a take's would.
struct ReplayRequest {
    ReplayClip clip;
    int codec = 0;
    QString path;
    WriterContext context;
};

// How a save of the replay buffer ended. `error` stays English: it is the writer's reason.
struct ReplaySaved {
    bool saved = false;
    QString path;
    std::int64_t frames = 0;
    int rate = 0;
    QString error;
};

// Decodes what the replay buffer kept and writes it as a finished file in the recording format
// (loudness tags included), on a thread of its own: neither the window nor the recorder waits for
// it. Saves run one after another. Created and destroyed on the window's thread; destroying it
// waits for the saves already asked for.
class ReplaySaver {
public:
    using Done = std::function<void(const ReplaySaved& result)>;

    ReplaySaver();
    ~ReplaySaver();

    // Any thread; `done` runs on the saving thread.
    void save(ReplayRequest request, Done done);

private:
    QThreadPool m_pool;
};

// The save itself, on the caller's thread.
ReplaySaved writeReplay(const ReplayRequest& request);

} // namespace aurevant
