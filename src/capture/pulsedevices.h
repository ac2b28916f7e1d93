#pragma once

#include <QString>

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

// What the server lists, grouped by adapter in the server's order, and the default sink's name.
struct PulseEndpointList {
    PulseDeviceList adapters;
    std::string defaultSink;
};

// Reads the cards, sinks and sources of a connected server. Throws PulseError when the server
// stops answering. Runs on the caller's thread.
PulseEndpointList listPulseEndpoints(PulseConnection& connection);

} // namespace aurevant
