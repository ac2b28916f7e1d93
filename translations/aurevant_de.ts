<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CommandLine</name>
    <message>
        <source>Try &apos;%1 --help&apos;.</source>
        <translation>Siehe &apos;%1 --help&apos;.</translation>
    </message>
    <message>
        <source>Unexpected argument: %1</source>
        <translation>Unerwartetes Argument: %1</translation>
    </message>
    <message>
        <source>Usage: %1 [options]
Records what the computer plays.

Options:
  -h, --help     Shows this help.
  -v, --version  Shows the version.

Commands for the running Aurevant (the same as its buttons):
  --record       Starts a recording; starts Aurevant first if it is not running.
  --stop         Stops the recording and waits until the file is finished.
  --pause        Pauses the recording, or resumes it.
  --status       Shows the state, the file being written and its length.

  --record --source CHOICE
                 Records from CHOICE and keeps it as the setting. CHOICE is one of:
                   output           what the default output plays
                   output:SINK      what that output plays
                   input            the default input (a microphone)
                   input:SOURCE     that input
                   mix              the default output and the default input together
                   mix:SOURCE       the default output and that input together
                   app:NAME         what that application plays (its name or program)
  --list-sources Lists the outputs, inputs and applications to choose from, one a line:
                 kind, name and description, separated by tabs.

A CHOICE that names no known output or input ends with exit status 2.

Help page: %2
</source>
        <translation>Aufruf: %1 [Optionen]
Nimmt auf, was der Computer abspielt.

Optionen:
  -h, --help     Zeigt diese Hilfe.
  -v, --version  Zeigt die Version.

Befehle für das laufende Aurevant (wie seine Knöpfe):
  --record       Startet eine Aufnahme; startet zuerst Aurevant, wenn es nicht läuft.
  --stop         Beendet die Aufnahme und wartet, bis die Datei fertig ist.
  --pause        Pausiert die Aufnahme oder setzt sie fort.
  --status       Zeigt den Zustand, die geschriebene Datei und ihre Länge.

  --record --source AUSWAHL
                 Nimmt von AUSWAHL auf und behält sie als Einstellung. AUSWAHL ist eines von:
                   output           was die Standardausgabe abspielt
                   output:SINK      was diese Ausgabe abspielt
                   input            der Standardeingang (ein Mikrofon)
                   input:SOURCE     dieser Eingang
                   mix              Standardausgabe und Standardeingang zusammen
                   mix:SOURCE       Standardausgabe und dieser Eingang zusammen
                   app:NAME         was diese Anwendung abspielt (ihr Name oder Programm)
  --list-sources Listet die Ausgaben, Eingänge und Anwendungen zur Auswahl, eine je Zeile:
                 Art, Name und Beschreibung, durch Tabulatoren getrennt.

Eine AUSWAHL, die keine bekannte Ausgabe und keinen bekannten Eingang nennt, endet mit Exit-Status 2.

Hilfeseite: %2
</translation>
    </message>
    <message>
        <source>--list-sources goes alone.</source>
        <translation>--list-sources steht allein.</translation>
    </message>
    <message>
        <source>--source goes with --record.</source>
        <translation>--source gehört zu --record.</translation>
    </message>
    <message>
        <source>Unknown source: %1
A source is output, output:SINK, input, input:SOURCE, mix, mix:SOURCE or app:NAME.</source>
        <translation>Unbekannte Quelle: %1
Eine Quelle ist output, output:SINK, input, input:SOURCE, mix, mix:SOURCE oder app:NAME.</translation>
    </message>
    <message>
        <source>Give one of --record, --stop, --pause and --status at a time.</source>
        <translation>Bitte nur eines von --record, --stop, --pause und --status angeben.</translation>
    </message>
</context>
<context>
    <name>SchedulerEngine</name>
    <message>
        <source>No recording scheduled</source>
        <translation>Keine Aufnahme geplant</translation>
    </message>
    <message>
        <source>Next: %1</source>
        <translation>Nächste: %1</translation>
    </message>
    <message>
        <source>Next: %1, %2</source>
        <translation>Nächste: %1, %2</translation>
    </message>
</context>
<context>
    <name>ShortcutsPage</name>
    <message>
        <source>Record</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Records list</source>
        <translation>Aufnahmeliste</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
</context>
<context>
    <name>aurevant::Application</name>
    <message>
        <source>Global shortcuts are off; the keys of the main window still work.</source>
        <translation>Globale Tastenkürzel sind aus; die Tasten des Hauptfensters wirken weiterhin.</translation>
    </message>
    <message>
        <source>Taken through the desktop&apos;s shortcut service. The desktop may ask you to confirm them, and lets you change them in its own settings.</source>
        <translation>Über den Tastenkürzel-Dienst des Desktops belegt. Der Desktop fragt eventuell nach einer Bestätigung und lässt sie in seinen eigenen Einstellungen ändern.</translation>
    </message>
    <message>
        <source>Asking the desktop&apos;s shortcut service...</source>
        <translation>Der Tastenkürzel-Dienst des Desktops wird gefragt …</translation>
    </message>
    <message>
        <source>This desktop offers no global shortcuts (no X11 display and no shortcut service); the keys of the main window still work.</source>
        <translation>Dieser Desktop bietet keine globalen Tastenkürzel (keine X11-Anzeige und kein Tastenkürzel-Dienst); die Tasten des Hauptfensters wirken weiterhin.</translation>
    </message>
    <message>
        <source>The shortcut service said: %1</source>
        <translation>Der Tastenkürzel-Dienst meldete: %1</translation>
    </message>
    <message>
        <source>Taken on the X11 display.</source>
        <translation>Auf der X11-Anzeige belegt.</translation>
    </message>
    <message>
        <source>Not available: %1 (another program holds it, or the key is not a letter, a digit or F1 to F12).</source>
        <translation>Nicht verfügbar: %1 (ein anderes Programm belegt sie, oder die Taste ist kein Buchstabe, keine Ziffer und nicht F1 bis F12).</translation>
    </message>
</context>
<context>
    <name>aurevant::EventListModel</name>
    <message>
        <source>Scheduler off</source>
        <translation>Zeitplan aus</translation>
    </message>
</context>
<context>
    <name>aurevant::MainWindow</name>
    <message>
        <source>Save Recording As</source>
        <translation>Aufnahme speichern unter</translation>
    </message>
</context>
<context>
    <name>aurevant::SchedulerWindow</name>
    <message>
        <source>The scheduler is off, so this event will not be recorded.
Switch the scheduler on?</source>
        <translation>Der Zeitplan ist ausgeschaltet, daher wird dieser Termin nicht aufgenommen.
Zeitplan einschalten?</translation>
    </message>
</context>
<context>
    <name>aurevant::ShortcutsPage</name>
    <message>
        <source>Global shortcuts</source>
        <translation>Globale Tastenkürzel</translation>
    </message>
    <message>
        <source>The combinations below work in any application, not only in this window</source>
        <translation>Die Tastenkombinationen unten wirken in jeder Anwendung, nicht nur in diesem Fenster</translation>
    </message>
    <message>
        <source>Combinations</source>
        <translation>Tastenkombinationen</translation>
    </message>
    <message>
        <source>&amp;Defaults</source>
        <translation>&amp;Standardwerte</translation>
    </message>
    <message>
        <source>In the main window: R records, U pauses, S stops and P plays.</source>
        <translation>Im Hauptfenster: R nimmt auf, U pausiert, S stoppt und P spielt ab.</translation>
    </message>
</context>
<context>
    <name>aurevant::SplitterPage</name>
    <message>
        <source>Type the level in dB, from -90 to 0</source>
        <translation>Pegel in dB eingeben, von -90 bis 0</translation>
    </message>
    <message>
        <source>Use current level</source>
        <translation>Aktuellen Pegel übernehmen</translation>
    </message>
    <message>
        <source>Sets the silence level to the level heard now</source>
        <translation>Setzt den Stillepegel auf den gerade gehörten Pegel</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Aurevant is not running.</source>
        <translation>Aurevant läuft nicht.</translation>
    </message>
    <message>
        <source>Aurevant is running but does not answer.</source>
        <translation>Aurevant läuft, antwortet aber nicht.</translation>
    </message>
    <message>
        <source>The Aurevant socket belongs to another user; nothing was sent.</source>
        <translation>Der Aurevant-Socket gehört einem anderen Benutzer; nichts wurde gesendet.</translation>
    </message>
    <message>
        <source>No sound server answers (PulseAudio or PipeWire): %1</source>
        <translation>Kein Soundserver antwortet (PulseAudio oder PipeWire): %1</translation>
    </message>
    <message>
        <source>%1; the command line reaches this instance through its socket.</source>
        <translation>%1; die Befehlszeile erreicht diese Instanz über ihren Socket.</translation>
    </message>
    <message>
        <source>Aurevant cannot start: %1</source>
        <translation>Aurevant kann nicht starten: %1</translation>
    </message>
</context>
</TS>
