#pragma once

#include <QString>

namespace aurevant {

// The streams one capture opens, by the server's names, as the source choice resolves them now.
struct CapturePlan {
    // The stream that sets the pace: a sink (its monitor is recorded) or an input.
    QString paceId;
    QString paceDescription;
    bool paceIsOutput = true;
    // Whether the pacing stream's own audio is recorded; not for one application, whose streams
    // are recorded at the output's pace.
    bool recordPace = true;
    // An input mixed in, aligned to the pacing output; empty for none.
    QString inputId;
    QString inputDescription;
    // The application whose streams are recorded; empty for none. With an input, the application
    // is recorded in the output's place and mixed with the input.
    QString application;
    // With an input: the output's sound is taken out of what the input picked up.
    bool removeEcho = true;
    // With an input: its steady noise is lowered (beside the echo removal, or alone).
    bool reduceNoise = false;
    // With an input: the output's and the input's sound also go to the track ring, each apart.
    bool separateTracks = false;

    bool operator==(const CapturePlan&) const = default;
};

} // namespace aurevant
