#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// An audio file as libsndfile decodes it: an independent reader of what the writers produced.
struct DecodedAudio {
    bool opened = false;
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved
    std::int64_t frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
};

DecodedAudio decodeAudioFile(const QString& path);
