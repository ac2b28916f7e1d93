#include "app/sourcecommands.h"

#include <algorithm>

namespace aurevant {

QString sourceOptionLines(const std::vector<SourceOption>& options)
{
    QString lines;
    for (const SourceOption& option : options)
        lines += QStringLiteral("%1\t%2\t%3\n").arg(sourceKindWord(option.kind), option.name, option.description);
    return lines;
}

QString unknownSourceReason(const SourceChoice& choice, const std::vector<SourceOption>& options)
{
    if (choice.kind == SourceChoice::Kind::Application || choice.device.isEmpty())
        return {};
    const SourceChoice::Kind listed =
        choice.kind == SourceChoice::Kind::Output ? SourceChoice::Kind::Output : SourceChoice::Kind::Input;
    const bool known = std::any_of(options.begin(), options.end(),
        [&](const SourceOption& option) { return option.kind == listed && option.name == choice.device; });
    if (known)
        return {};
    return listed == SourceChoice::Kind::Output
        ? QStringLiteral("There is no output named %1 (see --list-sources).").arg(choice.device)
        : QStringLiteral("There is no input named %1 (see --list-sources).").arg(choice.device);
}

} // namespace aurevant
