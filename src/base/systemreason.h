#pragma once

#include <QString>

namespace aurevant {

// The system's text for an errno value, for messages to the user.
QString systemReason(int error);

} // namespace aurevant
