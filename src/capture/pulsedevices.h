#pragma once

#include "base/sourcechoice.h"

#include <QString>

#include <pulse/proplist.h>

#include <optional>
#include <string>
#include <vector>

namespace aurevant {

class PulseConnection;

// One item of the device list: an adapter (a sound card) or one of its endpoints (a sink, or a
// source that is not a monitor). Plain data, copied freely.
struct PulseDevice {
    enum Flow { Playback = 0, Input = 1 };
    enum State { Active = 1, Disabled = 2, NotPresent = 4, Unplugged = 8 };

    QString name; // adapter: the card's description; endpoint: the sink's or source's description
    QString id; // adapter: id of the endpoint that created it; endpoint: the sink or source name
    int flow = Playback;
    int state = 0;
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<PulseDevice> endpoints; // of an adapter only
};

using PulseDeviceList = std::vector<PulseDevice>;

// What the server lists, grouped by adapter in the server's order, and the default sink's and
// source's names.
struct PulseEndpointList {
    PulseDeviceList adapters;
    std::string defaultSink;
    std::string defaultSource;
};

// A program that plays through the server, as its streams name it.
struct PulseApplication {
    QString name; // application.name; the program when it gives none
    QString binary; // application.process.binary; may be empty
    quint32 processId = 0; // application.process.id; 0 when the stream names none

    // Whether `wanted` (a name or a program, any case) names this application.
    bool matches(const QString& wanted) const;
};

// The application a stream's properties name; nothing for this program's own streams and for
// streams that name no application.
std::optional<PulseApplication> applicationOf(const pa_proplist* properties);

// Reads the cards, sinks and sources of a connected server. Throws PulseError when the server
// stops answering. Runs on the caller's thread.
PulseEndpointList listPulseEndpoints(PulseConnection& connection);

// The applications now playing, each once, in the server's order. Throws PulseError.
std::vector<PulseApplication> listPulseApplications(PulseConnection& connection);

// What the user can choose to record from now: the outputs, the inputs that are no output's monitor,
// and the applications playing, in that order. `server` as libpulse takes it (empty: the user's
// default). Throws PulseError when the server cannot be reached.
std::vector<SourceOption> listSourceOptions(const std::string& server);

} // namespace aurevant
