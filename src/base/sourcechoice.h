#pragma once

#include <QString>

#include <optional>

namespace aurevant {

// What the program records: an output's sound, an input, both mixed, one application's sound, or
// an internet radio station as it sends. Stored in the settings; the capture turns the first four
// into the streams it opens.
struct SourceChoice {
    // The stored numbers; an unknown number reads as Output.
    enum class Kind { Output = 0, Input = 1, OutputAndInput = 2, Application = 3, Stream = 4 };

    Kind kind = Kind::Output;
    // Output: the sink's name; Input and OutputAndInput: the input's name. Empty: the default,
    // followed when it changes.
    QString device;
    // Application: its name as the sound server gives it, or its program; any case.
    // OutputAndInput: the one application recorded with the input in place of the whole output;
    // empty for the output.
    QString application;
    // OutputAndInput only. Each source also goes into a file of its own beside the mix.
    bool separateTracks = false;
    // The output's sound that the microphone picks up is taken out of it.
    bool removeEcho = true;
    // The microphone's steady noise (a fan, hiss) is lowered.
    bool reduceNoise = false;
    // -100 (the output only) to 100 (the input only); 0 both at full level. The mixed file only.
    int balance = 0;
    // Stream: the station's address, an http:// or https:// one (isStreamAddress). Initialised so
    // that a choice written as {kind, device, application} needs no address.
    QString url{};

    bool operator==(const SourceChoice&) const = default;
};

// One thing the user can choose to record from, as the sound server lists it now.
struct SourceOption {
    // Output: a sink; Input: an input that is no output's monitor; Application: a program playing.
    SourceChoice::Kind kind = SourceChoice::Kind::Output;
    QString name; // the server's name of the device; the application's name
    QString description; // the device's description; the application's program
};

// The stored number as a kind; Output for anything unknown.
SourceChoice::Kind sourceKindFromNumber(int number);

// The longest name of a device or an application, in UTF-8 bytes, that a choice from outside may
// give: the sound server gives none longer, and a longer one would only swell the settings.
inline constexpr qsizetype kSourceNameMaxBytes = 256;

// The longest station address, in UTF-8 bytes, taken from the settings, the command line or the bus.
inline constexpr qsizetype kStreamAddressMaxBytes = 2048;
// Whether `address` is one a station can be recorded from: http:// or https:// with a host, at most
// kStreamAddressMaxBytes.
bool isStreamAddress(const QString& address);

// The command line's form: "output", "output:SINK", "input", "input:SOURCE", "mix", "mix:SOURCE",
// "app:NAME", a mix of one application with an input: "mix+app:NAME", "mix:SOURCE+app:NAME", and a
// station: "url:ADDRESS" (nothing when the address is not isStreamAddress).
// The mix's settings (separateTracks, removeEcho, reduceNoise, balance) have no command-line form. Nothing when the
// text is none of these (an unknown word, "app" without a name) or its name is longer than kSourceNameMaxBytes.
std::optional<SourceChoice> parseSourceSpec(const QString& spec);
// Whether the name after the colon of `spec` is longer than kSourceNameMaxBytes.
bool sourceSpecNameTooLong(const QString& spec);
QString sourceSpec(const SourceChoice& choice);
// The word a kind has on the command line: "output", "input", "mix", "app", "url".
QString sourceKindWord(SourceChoice::Kind kind);

// The gains of the output's and the input's sound in a mix of `balance` (-100 to 100).
struct MixGains {
    float output = 1.0f;
    float input = 1.0f;
};
MixGains mixGains(int balance);
inline constexpr int kBalanceLimit = 100;

} // namespace aurevant
