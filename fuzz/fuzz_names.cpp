// Any bytes as names.xml.
#include "fuzzsupport.h"

#include "settings/schedulefiles.h"

#include <QStringList>

using namespace aurevant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = writeInput("names.xml", data, size);
    SilentMessages quiet; // a damaged file shows a message; only crashes and stalls count
    QStringList names;
    loadNames(path, names, quiet);
    return 0;
}
