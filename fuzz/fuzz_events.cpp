// Any bytes as events.xml.
#include "fuzzsupport.h"

#include "settings/schedulefiles.h"

using namespace aurevant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = writeInput("events.xml", data, size);
    SilentMessages quiet; // a damaged file shows a message; only crashes and stalls count
    EventTable events;
    int eventCount = 0;
    // A fixed task command: the desktop's browser would start a program for every input.
    loadEvents(path, events, eventCount, quiet, [] { return QStringLiteral("browser"); });
    return 0;
}
