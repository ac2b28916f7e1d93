#pragma once

#include "base/sourcechoice.h"

#include <QString>

#include <cstdio>
#include <vector>

namespace aurevant {

class Translation;

// The lines of --list-sources: kind, name and description, separated by tabs.
QString sourceOptionLines(const std::vector<SourceOption>& options);

// Why `choice` names nothing among `options` (an output or input the server does not have);
// empty when it names something known, or a default. An application need not be playing yet. In
// the language of translation where given: it is printed before the application object exists.
QString unknownSourceReason(
    const SourceChoice& choice, const std::vector<SourceOption>& options, const Translation* translation = nullptr);

// Why a source given from outside (the command line, the bus, another start) whose name is longer
// than kSourceNameMaxBytes is refused; the name itself is not repeated.
QString longSourceNameReason(const Translation* translation = nullptr);

} // namespace aurevant
