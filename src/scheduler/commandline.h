#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace aurevant {

// Splits a command line into words the way a POSIX shell splits them, and does nothing else:
// blanks separate words; single quotes keep everything; double quotes keep everything but a
// backslash before $ ` " \ or a line end; a backslash outside quotes keeps the next character.
// No variable, command, glob or tilde expansion, and ; | & < > ( ) are ordinary characters.
// nullopt with the reason in `error` when a quote is not closed.
std::optional<QStringList> splitCommandLine(const QString& commandLine, QString* error);

} // namespace aurevant
