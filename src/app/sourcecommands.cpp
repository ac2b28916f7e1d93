/*
 * Turns a list of sound sources into the text printed for it, and into the reasons for turning a
 * chosen source down. An empty reason means no objection. Each reason is looked up in the given
 * translation, or stays in English without one, and takes its value only afterwards, since the
 * lookup needs the text with its %1 still in place.
 */
#include "app/sourcecommands.h"

#include "app/translation.h"

#include <algorithm>

namespace aurevant {

QString sourceOptionLines(const std::vector<SourceOption>& options)
{
    QString lines;
    for (const SourceOption& option : options)
        lines += QStringLiteral("%1\t%2\t%3\n").arg(sourceKindWord(option.kind), option.name, option.description);
    return lines;
}

QString unknownSourceReason(
    const SourceChoice& choice, const std::vector<SourceOption>& options, const Translation* translation)
{
    if (choice.kind == SourceChoice::Kind::Application || choice.device.isEmpty())
        return {};
    // Any kind other than an output is looked up among the inputs.
    const SourceChoice::Kind listed =
        choice.kind == SourceChoice::Kind::Output ? SourceChoice::Kind::Output : SourceChoice::Kind::Input;
    // Kind and name must both match: an output's name given as an input counts as unknown.
    const bool known = std::any_of(options.begin(), options.end(),
        [&](const SourceOption& option) { return option.kind == listed && option.name == choice.device; });
    if (known)
        return {};
    const char* const reason = listed == SourceChoice::Kind::Output
        ? QT_TRANSLATE_NOOP("SourceCommands", "There is no output named %1 (see --list-sources).")
        : QT_TRANSLATE_NOOP("SourceCommands", "There is no input named %1 (see --list-sources).");
    return (translation ? translation->translate("SourceCommands", reason) : QString::fromUtf8(reason))
        .arg(choice.device);
}

QString longSourceNameReason(const Translation* translation)
{
    const char* const reason =
        QT_TRANSLATE_NOOP("SourceCommands", "A source's name is at most %1 bytes; no sound server gives a longer one.");
    return (translation ? translation->translate("SourceCommands", reason) : QString::fromUtf8(reason))
        .arg(kSourceNameMaxBytes);
}

} // namespace aurevant
