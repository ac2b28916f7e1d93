/*
 * Translates a recording source between its command-line text and a SourceChoice, and turns a
 * mix's balance into gains. Parsing and writing read the same table of words, so a word added
 * there is known in both directions. A mix with one application is cut at its joint first, and the
 * part before it goes through the ordinary parse again. Nothing here keeps state, and text that is
 * refused comes back as an empty optional, without a reason; sourceSpecNameTooLong lets a caller
 * tell an overlong name from the other refusals.
 */
#include "base/sourcechoice.h"

#include <QUrl>

#include <algorithm>

namespace aurevant {

namespace {

struct KindWord {
    SourceChoice::Kind kind;
    const char* word;
};

// A kind without a row here would be written as "output", and its stored number would read back as
// Output.
constexpr KindWord kKindWords[] = {
    {SourceChoice::Kind::Output, "output"},
    {SourceChoice::Kind::Input, "input"},
    {SourceChoice::Kind::OutputAndInput, "mix"},
    {SourceChoice::Kind::Application, "app"},
    {SourceChoice::Kind::Stream, "url"},
};

// Exactly 256 bytes still pass. 200 letters "ä" are 200 units but 400 bytes, so only the second
// test refuses them.
bool nameTooLong(const QString& name)
{
    // UTF-8 takes at least one byte for each UTF-16 unit: a long text needs no converting.
    return name.size() > kSourceNameMaxBytes || name.toUtf8().size() > kSourceNameMaxBytes;
}

// What joins a mix's input to the application it is mixed with; no device name holds it.
const QLatin1String kMixApplication("+app:");

// Only a mix may be cut at the joint: in "app:A+app:B" or in a station's address the same
// characters belong to the name. The word must end or be followed by ":" or "+", so "mixer" is no
// mix.
bool isMixSpec(const QString& spec)
{
    return spec == QLatin1String("mix") || spec.startsWith(QLatin1String("mix:")) ||
        spec.startsWith(QLatin1String("mix+"));
}

} // namespace

bool isStreamAddress(const QString& address)
{
    if (address.size() > kStreamAddressMaxBytes || address.toUtf8().size() > kStreamAddressMaxBytes)
        return false;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
        !url.host().isEmpty();
}

bool sourceSpecNameTooLong(const QString& spec)
{
    // The cut is the same as in parseSourceSpec and has to stay so. The part before the first
    // joint holds no other joint, so the recursion goes one level deep.
    const qsizetype joint = isMixSpec(spec) ? spec.indexOf(kMixApplication) : -1;
    if (joint >= 0)
        return sourceSpecNameTooLong(spec.first(joint)) ||
            nameTooLong(spec.sliced(joint + kMixApplication.size()).trimmed());
    const qsizetype colon = spec.indexOf(QLatin1Char(':'));
    // An address has its own, larger limit in isStreamAddress.
    if (colon < 0 || spec.first(colon) == QLatin1String("url"))
        return false;
    const QString name = spec.sliced(colon + 1);
    return nameTooLong(spec.first(colon) == QLatin1String("app") ? name.trimmed() : name);
}

SourceChoice::Kind sourceKindFromNumber(int number)
{
    // Comparing numbers, instead of casting the argument, keeps a value outside the enumeration
    // from becoming a Kind.
    for (const KindWord& entry : kKindWords) {
        if (static_cast<int>(entry.kind) == number)
            return entry.kind;
    }
    return SourceChoice::Kind::Output;
}

std::optional<SourceChoice> parseSourceSpec(const QString& spec)
{
    const qsizetype joint = isMixSpec(spec) ? spec.indexOf(kMixApplication) : -1;
    if (joint >= 0) {
        // "mix:Mic+app:Player" parses "mix:Mic" here and then adds "Player". "mix+x+app:Player"
        // fails, because "mix+x" is no known word.
        std::optional<SourceChoice> mix = parseSourceSpec(spec.first(joint));
        const QString application = spec.sliced(joint + kMixApplication.size()).trimmed();
        if (!mix || mix->kind != SourceChoice::Kind::OutputAndInput || application.isEmpty() ||
            nameTooLong(application))
            return std::nullopt;
        mix->application = application;
        return mix;
    }
    const qsizetype colon = spec.indexOf(QLatin1Char(':'));
    const QString word = colon < 0 ? spec : spec.first(colon);
    const QString name = colon < 0 ? QString() : spec.sliced(colon + 1);
    for (const KindWord& entry : kKindWords) {
        if (word != QLatin1String(entry.word))
            continue;
        SourceChoice choice;
        choice.kind = entry.kind;
        if (entry.kind == SourceChoice::Kind::Stream) {
            if (!isStreamAddress(name))
                return std::nullopt;
            choice.url = name;
        } else if (entry.kind == SourceChoice::Kind::Application) {
            if (name.trimmed().isEmpty())
                return std::nullopt;
            choice.application = name.trimmed();
            if (nameTooLong(choice.application))
                return std::nullopt;
        } else {
            // "output:" is the default output, as "output" is.
            choice.device = name;
            if (nameTooLong(choice.device))
                return std::nullopt;
        }
        return choice;
    }
    return std::nullopt;
}

QString sourceKindWord(SourceChoice::Kind kind)
{
    for (const KindWord& entry : kKindWords) {
        if (entry.kind == kind)
            return QLatin1String(entry.word);
    }
    return QStringLiteral("output");
}

QString sourceSpec(const SourceChoice& choice)
{
    for (const KindWord& entry : kKindWords) {
        if (entry.kind != choice.kind)
            continue;
        const QString word = QLatin1String(entry.word);
        if (choice.kind == SourceChoice::Kind::Application)
            return word + QLatin1Char(':') + choice.application;
        if (choice.kind == SourceChoice::Kind::Stream)
            return word + QLatin1Char(':') + choice.url;
        // An empty device is written as the bare word, so a choice that follows the default still
        // does after parsing.
        const QString spec = choice.device.isEmpty() ? word : word + QLatin1Char(':') + choice.device;
        if (choice.kind == SourceChoice::Kind::OutputAndInput && !choice.application.isEmpty())
            return spec + kMixApplication + choice.application;
        return spec;
    }
    return QStringLiteral("output");
}

// Only the side the balance moves away from is lowered; the other stays at 1. A balance of 25
// gives output 0.75 and input 1, and -100 gives input 0.
MixGains mixGains(int balance)
{
    // Without the clamp, 150 would give the output a gain of -0.5.
    const int clamped = std::clamp(balance, -kBalanceLimit, kBalanceLimit);
    MixGains gains;
    if (clamped > 0)
        gains.output = static_cast<float>(kBalanceLimit - clamped) / kBalanceLimit;
    else if (clamped < 0)
        gains.input = static_cast<float>(kBalanceLimit + clamped) / kBalanceLimit;
    return gains;
}

} // namespace aurevant
