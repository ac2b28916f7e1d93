/*
 * Wraps strerror, decoding its bytes from the locale's encoding.
 */
#include "base/systemreason.h"

#include <cstring>

namespace aurevant {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace aurevant
