#pragma once

#include <QString>

// The system's text for an errno value, for messages to the user.
QString systemReason(int error);
