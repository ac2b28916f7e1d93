#pragma once

#include "base/sourcechoice.h"

#include <QString>

#include <cstdio>
#include <vector>

namespace aurevant {

// The lines of --list-sources: kind, name and description, separated by tabs.
QString sourceOptionLines(const std::vector<SourceOption>& options);

// Why `choice` names nothing among `options` (an output or input the server does not have);
// empty when it names something known, or a default. An application need not be playing yet.
QString unknownSourceReason(const SourceChoice& choice, const std::vector<SourceOption>& options);

} // namespace aurevant
