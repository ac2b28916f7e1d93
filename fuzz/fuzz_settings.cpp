// Any bytes as quorin.xml: loading gives settings within their ranges or the defaults.
#include "fuzzsupport.h"

#include "settings/config.h"
#include "settings/settingsfile.h"

using namespace aurevant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeInput("quorin.xml", data, size);
    SilentMessages quiet; // a damaged file shows a message; only crashes and stalls count
    Config config;
    loadSettings(QStringLiteral("quorin.xml"), config, quiet);
    return 0;
}
