#pragma once

#include "base/sourcechoice.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace aurevant {

class Translation;

// Reads the program's command line before anything else starts: --help and --version print
// their text and end the program; an unknown option or argument ends it with a message and
// exit status 2. Needs no display, so it works over ssh and in scripts.
struct CommandLine {
    // The exit status when the program ends here, nothing when it goes on to start.
    std::optional<int> exitStatus;
    // What the running instance is asked to do ("record", "stop", "pause", "status",
    // "savelast SECONDS", "mark [TITLE]"); empty when the program simply starts.
    QString request;
    // --source CHOICE, with --record only: what to record from (and keep as the setting).
    std::optional<SourceChoice> source;
    // --list-sources: print what can be chosen and end.
    bool listSources = false;
    // --scheduled: starts hidden, in the tray, to record the schedule (the timer that the program
    // keeps for its next event starts it so).
    bool scheduled = false;
};

// A mark's title is one line of plain text, this long at most (in characters).
constexpr int kMaxMarkTitleLength = 200;
// Why `title` cannot be a mark's title; empty when it can. In the language of translation where
// given.
QString markTitleReason(const QString& title, const Translation* translation = nullptr);

// arguments: as the program got them, the program's own name first. Prints to standard output
// (help, version) or standard error (mistakes), in the language of translation where given.
CommandLine readCommandLine(const QStringList& arguments, const Translation* translation = nullptr);

} // namespace aurevant
