#pragma once

#include <QString>

namespace aurevant {

// The command line of the desktop's default web browser (its desktop entry's Exec value with
// the field codes such as %u removed); empty when the desktop names none. Asks xdg-settings,
// else reads the mimeapps.list files. User-interface thread; may take a moment.
QString browserCommand();

// The Exec value of a desktop entry's text as a command line, field codes removed and "%%"
// turned into "%"; empty when the entry has none.
QString desktopExecCommand(const QString& desktopEntryText);

} // namespace aurevant
