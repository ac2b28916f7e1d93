#pragma once

#include "app/instancerequest.h"

#include <QByteArray>
#include <QDBusConnection>

namespace aurevant {

// Passes a request of the command line ("record [CHOICE]", "stop", "pause", "status",
// "savelast SECONDS" or "mark [TITLE]") to the instance that owns the program's name on `bus`, and
// words its answer as the single-instance socket's: NotRunning when nobody owns the name (the bus
// is not asked to start the program).
InstanceAnswer askInstanceOverBus(const QDBusConnection& bus, const QByteArray& request, int timeoutMs);

} // namespace aurevant
