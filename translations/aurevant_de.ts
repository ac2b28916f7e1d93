<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BrowserFiles</name>
    <message>
        <source>The file name cannot be empty.</source>
        <translation>Der Dateiname darf nicht leer sein.</translation>
    </message>
    <message>
        <source>A file name cannot contain &quot;/&quot;.</source>
        <translation>Ein Dateiname darf kein „/“ enthalten.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be a file name.</source>
        <translation>„%1“ kann kein Dateiname sein.</translation>
    </message>
    <message>
        <source>The file name is too long: at most 255 bytes.</source>
        <translation>Der Dateiname ist zu lang: höchstens 255 Bytes.</translation>
    </message>
    <message>
        <source>A file named &quot;%1&quot; already exists.</source>
        <translation>Eine Datei namens „%1“ existiert bereits.</translation>
    </message>
    <message>
        <source>The copy was cancelled.</source>
        <translation>Das Kopieren wurde abgebrochen.</translation>
    </message>
</context>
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
        <source>--list-sources goes alone.</source>
        <translation>--list-sources steht allein.</translation>
    </message>
    <message>
        <source>--source goes with --record.</source>
        <translation>--source gehört zu --record.</translation>
    </message>
    <message>
        <source>Give one of --record, --stop, --pause and --status at a time.</source>
        <translation>Bitte nur eines von --record, --stop, --pause und --status angeben.</translation>
    </message>
    <message>
        <source>--scheduled goes alone.</source>
        <translation>--scheduled steht allein.</translation>
    </message>
    <message>
        <source>
Starting for the schedule:
  --scheduled    Starts hidden, in the tray, and records the scheduled events as they
                 come. The timer Aurevant keeps for its next event starts it so; when
                 Aurevant runs already, it does nothing.
</source>
        <translation>
Start für den Zeitplan:
  --scheduled    Startet verborgen im Infobereich und nimmt die geplanten Termine auf,
                 wenn sie kommen. So startet es der Timer, den Aurevant für seinen nächsten
                 Termin stellt; läuft Aurevant schon, tut es nichts.
</translation>
    </message>
    <message>
        <source>A mark&apos;s title is one line of plain text.</source>
        <translation>Der Titel einer Marke ist eine Zeile einfacher Text.</translation>
    </message>
    <message>
        <source>A mark&apos;s title is at most %1 characters.</source>
        <translation>Der Titel einer Marke hat höchstens %1 Zeichen.</translation>
    </message>
    <message>
        <source>
Saving what just played:
  --save-last SECONDS
                 Saves the last SECONDS of what the replay buffer keeps (Settings, Source:
                 &quot;Keep the last … minutes&quot;) as a file named like a recording, and waits
                 until it is finished. More than is kept saves what is kept.
</source>
        <translation>
Was gerade lief, speichern:
  --save-last SEKUNDEN
                 Speichert die letzten SEKUNDEN dessen, was der Wiederholungspuffer hält
                 (Einstellungen, Quelle: „Die letzten … Minuten behalten“), als Datei, benannt
                 wie eine Aufnahme, und wartet, bis sie fertig ist. Mehr als gehalten wird,
                 speichert, was gehalten wird.
</translation>
    </message>
    <message>
        <source>
Marking the recording:
  --mark [TITLE] Sets a mark in the file being written, at what plays now: with chapters on,
                 a chapter titled TITLE (numbered without one); otherwise the recording goes
                 on in a new file. TITLE is one line of at most %1 characters.
</source>
        <translation>
Die Aufnahme markieren:
  --mark [TITEL] Setzt eine Marke in die Datei, die gerade geschrieben wird, bei dem, was jetzt
                 spielt: mit Kapiteln ein Kapitel namens TITEL (ohne Titel nummeriert), sonst
                 geht die Aufnahme in einer neuen Datei weiter. TITEL ist eine Zeile von
                 höchstens %1 Zeichen.
</translation>
    </message>
    <message>
        <source>Give one of --record, --stop, --pause, --status and --save-last at a time.</source>
        <translation>Bitte nur eines von --record, --stop, --pause, --status und --save-last angeben.</translation>
    </message>
    <message>
        <source>--save-last takes whole seconds above 0.</source>
        <translation>--save-last nimmt ganze Sekunden über 0.</translation>
    </message>
    <message>
        <source>Give one of --record, --stop, --pause, --status, --save-last and --mark at a time.</source>
        <translation>Bitte nur eines von --record, --stop, --pause, --status, --save-last und --mark angeben.</translation>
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
                   mix+app:NAME     that application and the default input together
                   mix:SOURCE+app:NAME
                                    that application and that input together
                   app:NAME         what that application plays (its name or program)
                   url:ADDRESS      that internet radio station as it sends (http:// or
                                    https://, at most 2048 bytes)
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
                   mix+app:NAME     diese Anwendung und der Standardeingang zusammen
                   mix:SOURCE+app:NAME
                                    diese Anwendung und dieser Eingang zusammen
                   app:NAME         was diese Anwendung abspielt (ihr Name oder Programm)
                   url:ADDRESS      dieser Internetradiosender, wie er sendet (http:// oder
                                    https://, höchstens 2048 Bytes)
  --list-sources Listet die Ausgaben, Eingänge und Anwendungen zur Auswahl, eine je Zeile:
                 Art, Name und Beschreibung, durch Tabulatoren getrennt.

Eine AUSWAHL, die keine bekannte Ausgabe und keinen bekannten Eingang nennt, endet mit Exit-Status 2.

Hilfeseite: %2
</translation>
    </message>
    <message>
        <source>Unknown source: %1
A source is output, output:SINK, input, input:SOURCE, mix, mix:SOURCE, mix+app:NAME, mix:SOURCE+app:NAME, app:NAME or url:ADDRESS (http:// or https://, at most 2048 bytes).</source>
        <translation>Unbekannte Quelle: %1
Eine Quelle ist output, output:SINK, input, input:SOURCE, mix, mix:SOURCE, mix+app:NAME, mix:SOURCE+app:NAME, app:NAME oder url:ADDRESS (http:// oder https://, höchstens 2048 Bytes).</translation>
    </message>
</context>
<context>
    <name>DesktopActions</name>
    <message>
        <source>Select Directory</source>
        <translation>Ordner wählen</translation>
    </message>
</context>
<context>
    <name>PlaybackStream</name>
    <message>
        <source>The file has %1 channels; at most %2 can be played.</source>
        <translation>Die Datei hat %1 Kanäle; abgespielt werden können höchstens %2.</translation>
    </message>
    <message>
        <source>The file&apos;s sample rate of %1 Hz cannot be played.</source>
        <translation>Die Abtastrate der Datei von %1 Hz kann nicht abgespielt werden.</translation>
    </message>
    <message>
        <source>The file holds no audio.</source>
        <translation>Die Datei enthält kein Audio.</translation>
    </message>
    <message>
        <source>The sound server&apos;s main loop cannot be made.</source>
        <translation>Die Hauptschleife des Soundservers kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The sound server cannot be reached.</source>
        <translation>Der Soundserver ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>The sound server cannot be reached: %1</source>
        <translation>Der Soundserver ist nicht erreichbar: %1</translation>
    </message>
    <message>
        <source>The connection to the sound server was lost: %1</source>
        <translation>Die Verbindung zum Soundserver ist abgerissen: %1</translation>
    </message>
    <message>
        <source>The sound server ended the playback: %1</source>
        <translation>Der Soundserver hat die Wiedergabe beendet: %1</translation>
    </message>
</context>
<context>
    <name>RecordingController</name>
    <message>
        <source>Current recording source is not available.<byte value="xd"/>
Please choose another output in the desktop&apos;s sound settings: Aurevant records what the default output plays.</source>
        <translation>Die aktuelle Aufnahmequelle ist nicht verfügbar.<byte value="xd"/>
Bitte wählen Sie in den Klangeinstellungen des Desktops eine andere Ausgabe: Aurevant nimmt auf, was die Standardausgabe abspielt.</translation>
    </message>
    <message>
        <source>This file already exists. Overwrite?</source>
        <translation>Diese Datei existiert bereits. Überschreiben?</translation>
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
    <message>
        <source>Scheduler error: %1</source>
        <translation>Fehler im Zeitplan: %1</translation>
    </message>
    <message>
        <source>no program is given</source>
        <translation>es ist kein Programm angegeben</translation>
    </message>
</context>
<context>
    <name>SourceCommands</name>
    <message>
        <source>There is no output named %1 (see --list-sources).</source>
        <translation>Es gibt keine Ausgabe namens %1 (siehe --list-sources).</translation>
    </message>
    <message>
        <source>There is no input named %1 (see --list-sources).</source>
        <translation>Es gibt keinen Eingang namens %1 (siehe --list-sources).</translation>
    </message>
    <message>
        <source>A source&apos;s name is at most %1 bytes; no sound server gives a longer one.</source>
        <translation>Der Name einer Quelle hat höchstens %1 Bytes; kein Soundserver vergibt einen längeren.</translation>
    </message>
</context>
<context>
    <name>SystemHelpers</name>
    <message>
        <source>The desktop&apos;s opener xdg-open could not be started: %1</source>
        <translation>Das Öffnungsprogramm des Desktops, xdg-open, konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>The desktop&apos;s opener xdg-open stopped unexpectedly.</source>
        <translation>Das Öffnungsprogramm des Desktops, xdg-open, wurde unerwartet beendet.</translation>
    </message>
    <message>
        <source>The desktop has no application for it.</source>
        <translation>Der Desktop hat keine Anwendung dafür.</translation>
    </message>
    <message>
        <source>The desktop&apos;s application for it could not open it.</source>
        <translation>Die Anwendung des Desktops dafür konnte es nicht öffnen.</translation>
    </message>
    <message>
        <source>The desktop&apos;s opener xdg-open ended with code %1.</source>
        <translation>Das Öffnungsprogramm des Desktops, xdg-open, endete mit Code %1.</translation>
    </message>
</context>
<context>
    <name>TakeAlarms</name>
    <message>
        <source>File: &quot;%1&quot;</source>
        <translation>Datei: „%1“</translation>
    </message>
</context>
<context>
    <name>TakeRecorder</name>
    <message>
        <source>The output folder &quot;%1&quot; does not exist.<byte value="xd"/>
Recordings are saved in &quot;%2&quot; until it is available again.</source>
        <translation>Der Ausgabeordner „%1“ existiert nicht.<byte value="xd"/>
Aufnahmen werden in „%2“ gespeichert, bis er wieder verfügbar ist.</translation>
    </message>
    <message>
        <source>Can not write audio file.</source>
        <translation>Audiodatei kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The recording was stopped because the file &quot;%1&quot; could not be written.<byte value="xd"/>
%2</source>
        <translation>Die Aufnahme wurde beendet, weil die Datei „%1“ nicht geschrieben werden konnte.<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>The folder of the file &quot;%1&quot; was removed during the recording, and the recording could not be saved in &quot;%2&quot;.<byte value="xd"/>
%3</source>
        <translation>Der Ordner der Datei „%1“ wurde während der Aufnahme entfernt, und die Aufnahme konnte nicht in „%2“ gespeichert werden.<byte value="xd"/>
%3</translation>
    </message>
    <message>
        <source>The folder of the recording &quot;%1&quot; was removed.<byte value="xd"/>
What was recorded is saved in &quot;%2&quot;, and the recording goes on there.</source>
        <translation>Der Ordner der Aufnahme „%1“ wurde entfernt.<byte value="xd"/>
Das bisher Aufgenommene ist in „%2“ gespeichert, und die Aufnahme geht dort weiter.</translation>
    </message>
    <message>
        <source> (it does not exist; tried &quot;%1&quot;)</source>
        <translation> (er existiert nicht; versucht wurde „%1“)</translation>
    </message>
    <message>
        <source>Can not create audio file.</source>
        <translation>Audiodatei kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Please open Settings window and check the Output Folder %1.<byte value="xd"/>
Perhaps it is write-protected or you do not have permissions to create files in this folder.<byte value="xd"/>
%2</source>
        <translation>Bitte öffnen Sie die Einstellungen und prüfen Sie den Ausgabeordner %1.<byte value="xd"/>
Vielleicht ist er schreibgeschützt, oder Sie dürfen in diesem Ordner keine Dateien anlegen.<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>The end of the file &quot;%1&quot; could not be written; the file ends on what was written before.<byte value="xd"/>
%2</source>
        <translation>Das Ende der Datei „%1“ konnte nicht geschrieben werden; die Datei endet mit dem zuvor Geschriebenen.<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>About %1 seconds of audio were lost at %2, when the default output changed.<byte value="xd"/>
The recording goes on.</source>
        <translation>Etwa %1 Sekunden Audio gingen um %2 verloren, als die Standardausgabe wechselte.<byte value="xd"/>
Die Aufnahme läuft weiter.</translation>
    </message>
    <message>
        <source>Audio was lost</source>
        <translation>Audio ging verloren</translation>
    </message>
    <message>
        <source>About %1 seconds of audio were lost at %2, because the computer could not keep up with the recording (a slow disk or a busy system).<byte value="xd"/>
The recording goes on.</source>
        <translation>Etwa %1 Sekunden Audio gingen um %2 verloren, weil der Computer mit der Aufnahme nicht Schritt halten konnte (ein langsamer Datenträger oder ein ausgelastetes System).<byte value="xd"/>
Die Aufnahme läuft weiter.</translation>
    </message>
    <message>
        <source>Passage %1</source>
        <translation>Passage %1</translation>
    </message>
    <message>
        <source>Mark %1</source>
        <translation>Marke %1</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Anfang</translation>
    </message>
    <message>
        <source>The chapters of &quot;%1&quot; could not be kept beside it; the file gets them when it is finished.<byte value="xd"/>
%2</source>
        <translation>Die Kapitel von „%1“ konnten nicht daneben gesichert werden; die Datei erhält sie, wenn sie fertig ist.<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>The output folder &quot;%1&quot; cannot be written to (%2).<byte value="xd"/>
Recordings are saved in &quot;%3&quot; until it can.</source>
        <translation>In den Ausgabeordner „%1“ kann nicht geschrieben werden (%2).<byte value="xd"/>
Aufnahmen werden in „%3“ gespeichert, bis es wieder geht.</translation>
    </message>
    <message>
        <source>File: &quot;%1&quot;</source>
        <translation>Datei: „%1“</translation>
    </message>
</context>
<context>
    <name>TaskCommandLine</name>
    <message>
        <source>a single quote is not closed</source>
        <translation>ein einfaches Anführungszeichen ist nicht geschlossen</translation>
    </message>
    <message>
        <source>a double quote is not closed</source>
        <translation>ein doppeltes Anführungszeichen ist nicht geschlossen</translation>
    </message>
</context>
<context>
    <name>aurevant::AboutPage</name>
    <message>
        <source>Version: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>Check for Updates!</source>
        <translation>Nach Updates suchen!</translation>
    </message>
    <message>
        <source>Web-site:</source>
        <translation>Website:</translation>
    </message>
    <message>
        <source>Licence:</source>
        <translation>Lizenz:</translation>
    </message>
</context>
<context>
    <name>aurevant::AfterRecordingProgram</name>
    <message>
        <source>no program is given</source>
        <translation>kein Programm angegeben</translation>
    </message>
    <message>
        <source>After recording</source>
        <translation>Nach der Aufnahme</translation>
    </message>
    <message>
        <source>&quot;%1&quot; did not start for %2: %3</source>
        <translation>„%1“ ließ sich für %2 nicht starten: %3</translation>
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
        <source>Not available: %1 (another program holds it, or the key is not a letter, a digit or F1 to F12).</source>
        <translation>Nicht verfügbar: %1 (ein anderes Programm belegt sie, oder die Taste ist kein Buchstabe, keine Ziffer und nicht F1 bis F12).</translation>
    </message>
    <message>
        <source>Sound card enumeration error!</source>
        <translation>Fehler beim Suchen der Soundkarten!</translation>
    </message>
    <message>
        <source>Can not find any sound card<byte value="xd"/>
Please check that the sound server (PulseAudio or PipeWire) is running</source>
        <translation>Keine Soundkarte gefunden<byte value="xd"/>
Bitte prüfen Sie, ob der Soundserver (PulseAudio oder PipeWire) läuft</translation>
    </message>
    <message>
        <source>Do you want to stop recording and exit?</source>
        <translation>Möchten Sie die Aufnahme beenden und das Programm schließen?</translation>
    </message>
    <message>
        <source>No web browser opened the help. %1

The help page is
%2
Open it in any web browser.</source>
        <translation>Kein Webbrowser hat die Hilfe geöffnet. %1

Die Hilfeseite ist
%2
Öffnen Sie sie in einem beliebigen Webbrowser.</translation>
    </message>
    <message>
        <source>Save the last minutes</source>
        <translation>Die letzten Minuten speichern</translation>
    </message>
    <message>
        <source>Replay buffer is off. Settings, Source: &quot;Keep the last … minutes&quot; switches it on.</source>
        <translation>Der Wiederholungspuffer ist aus. Einstellungen, Quelle: „Die letzten … Minuten behalten“ schaltet ihn ein.</translation>
    </message>
    <message>
        <source>Saved the last %1 s to %2</source>
        <translation>Die letzten %1 s in %2 gespeichert</translation>
    </message>
    <message>
        <source>The last minutes could not be saved to %1: %2</source>
        <translation>Die letzten Minuten konnten nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>Audio Device Error</source>
        <translation>Fehler des Audiogeräts</translation>
    </message>
    <message>
        <source>The sound server is gone: the recording gets no audio.<byte value="xd"/>
It goes on as soon as the sound server is back.</source>
        <translation>Der Soundserver ist weg: Die Aufnahme erhält kein Audio.<byte value="xd"/>
Sie geht weiter, sobald der Soundserver zurück ist.</translation>
    </message>
    <message>
        <source>Aurevant keeps running in the tray for the recording and the schedule. Exit in the tray&apos;s menu ends it.</source>
        <translation>Aurevant läuft für die Aufnahme und den Zeitplan im Infobereich weiter. „Beenden“ im Menü des Infobereichs beendet es.</translation>
    </message>
    <message>
        <source>Recording browser</source>
        <translation>Aufnahmeübersicht</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was moved to the trash.</source>
        <translation>„%1“ wurde in den Papierkorb verschoben.</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>%1 is not playing: the recording holds silence until it plays</source>
        <translation>%1 spielt nichts ab: Die Aufnahme enthält Stille, bis es spielt</translation>
    </message>
    <message>
        <source>Aurevant takes these combinations itself (X11).</source>
        <translation>Aurevant übernimmt diese Kombinationen selbst (X11).</translation>
    </message>
    <message>
        <source>Events of the recording schedule are ahead.
Do you want to exit anyway?</source>
        <translation>Termine des Aufnahme-Zeitplans stehen bevor.
Möchten Sie das Programm trotzdem beenden?</translation>
    </message>
</context>
<context>
    <name>aurevant::BusService</name>
    <message>
        <source>there is no session bus</source>
        <translation>es gibt keinen Sitzungsbus</translation>
    </message>
    <message>
        <source>the object %1 is taken on the session bus</source>
        <translation>das Objekt %1 ist auf dem Sitzungsbus bereits belegt</translation>
    </message>
    <message>
        <source>the session bus did not give the name %1: %2</source>
        <translation>der Sitzungsbus hat den Namen %1 nicht vergeben: %2</translation>
    </message>
</context>
<context>
    <name>aurevant::CodecTable</name>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
</context>
<context>
    <name>aurevant::EventEditor</name>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Add Event</source>
        <translation>Termin hinzufügen</translation>
    </message>
    <message>
        <source>Edit Event</source>
        <translation>Termin bearbeiten</translation>
    </message>
    <message>
        <source>Auto Name</source>
        <translation>Automatischer Name</translation>
    </message>
    <message>
        <source>Same as Event Name</source>
        <translation>Wie der Terminname</translation>
    </message>
    <message>
        <source>Select days of week</source>
        <translation>Wochentage wählen</translation>
    </message>
    <message>
        <source>Fixed date</source>
        <translation>Festes Datum</translation>
    </message>
    <message>
        <source>  Check Days of week  </source>
        <translation>  Wochentage ankreuzen  </translation>
    </message>
    <message>
        <source>  Select fixed date  </source>
        <translation>  Festes Datum wählen  </translation>
    </message>
    <message>
        <source>Additional Task  </source>
        <translation>Zusätzliche Aufgabe  </translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Durchsuchen …</translation>
    </message>
    <message>
        <source>Run this application (by default your web browser):</source>
        <translation>Diese Anwendung starten (standardmäßig Ihr Webbrowser):</translation>
    </message>
    <message>
        <source>with command line parameters (for example you may pass URL to web browser)</source>
        <translation>mit diesen Parametern (zum Beispiel eine Adresse für den Webbrowser)</translation>
    </message>
    <message>
        <source>Event Name:</source>
        <translation>Terminname:</translation>
    </message>
    <message>
        <source>Start Time:</source>
        <translation>Startzeit:</translation>
    </message>
    <message>
        <source>Stop Time:</source>
        <translation>Endzeit:</translation>
    </message>
    <message>
        <source>File Name:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>Wiederholen:</translation>
    </message>
    <message>
        <source>Event Settings</source>
        <translation>Termineinstellungen</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Please enter event name.</source>
        <translation>Bitte geben Sie einen Terminnamen ein.</translation>
    </message>
    <message>
        <source>Please select at least one day of week.</source>
        <translation>Bitte wählen Sie mindestens einen Wochentag.</translation>
    </message>
    <message>
        <source>This name already used by another event. Please change event name.</source>
        <translation>Diesen Namen trägt bereits ein anderer Termin. Bitte ändern Sie den Terminnamen.</translation>
    </message>
    <message>
        <source>The schedule is full: it holds %1 events at most. Please delete an event first.</source>
        <translation>Der Zeitplan ist voll: Er fasst höchstens %1 Termine. Bitte löschen Sie zuerst einen Termin.</translation>
    </message>
    <message>
        <source>The stop time must differ from the start time.</source>
        <translation>Die Endzeit muss sich von der Startzeit unterscheiden.</translation>
    </message>
    <message>
        <source>This date and stop time have already passed. Please choose a later date.</source>
        <translation>Dieses Datum und diese Endzeit sind bereits vorbei. Bitte wählen Sie ein späteres Datum.</translation>
    </message>
    <message>
        <source>The event name is also the file name, so it cannot contain &quot;/&quot; or be &quot;.&quot; or &quot;..&quot;. Please change the name or choose Auto Name.</source>
        <translation>Der Terminname ist auch der Dateiname; er darf daher kein „/“ enthalten und nicht „.“ oder „..“ sein. Bitte ändern Sie den Namen oder wählen Sie „Automatischer Name“.</translation>
    </message>
    <message>
        <source>The command line of the additional task cannot be read: %1.</source>
        <translation>Die Befehlszeile der zusätzlichen Aufgabe ist nicht lesbar: %1.</translation>
    </message>
    <message>
        <source>Please enter the program of the additional task.</source>
        <translation>Bitte geben Sie das Programm der zusätzlichen Aufgabe ein.</translation>
    </message>
    <message>
        <source>The program of the additional task was not found: %1</source>
        <translation>Das Programm der zusätzlichen Aufgabe wurde nicht gefunden: %1</translation>
    </message>
    <message>
        <source>Runs: (no program)</source>
        <translation>Startet: (kein Programm)</translation>
    </message>
    <message>
        <source>Runs: %1</source>
        <translation>Startet: %1</translation>
    </message>
</context>
<context>
    <name>aurevant::EventListModel</name>
    <message>
        <source>Scheduler off</source>
        <translation>Zeitplan aus</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Wait...</source>
        <translation>Wartet …</translation>
    </message>
    <message>
        <source>Record...</source>
        <translation>Nimmt auf …</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Auto-Name</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Wiederholung</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
</context>
<context>
    <name>aurevant::FormatPage</name>
    <message>
        <source>Select audio codec:</source>
        <translation>Audioformat wählen:</translation>
    </message>
    <message>
        <source>MP3 Settings</source>
        <translation>MP3-Einstellungen</translation>
    </message>
    <message>
        <source>Select Output Quality</source>
        <translation>Ausgabequalität wählen</translation>
    </message>
    <message>
        <source>OGG Settings</source>
        <translation>OGG-Einstellungen</translation>
    </message>
    <message>
        <source>FLAC Settings</source>
        <translation>FLAC-Einstellungen</translation>
    </message>
    <message>
        <source>Compression level:</source>
        <translation>Kompressionsstufe:</translation>
    </message>
    <message>
        <source>Opus Settings</source>
        <translation>Opus-Einstellungen</translation>
    </message>
    <message>
        <source>Bitrate:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>Bitrate: ~ %1Kbit</source>
        <translation>Bitrate: ~ %1 kbit</translation>
    </message>
    <message>
        <source>%1 kbit/s</source>
        <translation>%1 kbit/s</translation>
    </message>
</context>
<context>
    <name>aurevant::GeneralPage</name>
    <message>
        <source>Enable auto-name system</source>
        <translation>Automatische Dateinamen verwenden</translation>
    </message>
    <message>
        <source>Customize...</source>
        <translation>Anpassen …</translation>
    </message>
    <message>
        <source>File Names</source>
        <translation>Dateinamen</translation>
    </message>
    <message>
        <source>Browse for Destination Folder...</source>
        <translation>Zielordner suchen …</translation>
    </message>
    <message>
        <source>Open Destination Folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>Output Folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>Always stay on top</source>
        <translation>Immer im Vordergrund</translation>
    </message>
    <message>
        <source>Minimize to System Tray on program startup</source>
        <translation>Beim Programmstart in den Infobereich minimieren</translation>
    </message>
    <message>
        <source>Run application on login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Ask confirmation on exit</source>
        <translation>Beenden bestätigen lassen</translation>
    </message>
    <message>
        <source>Check for Updates at startup</source>
        <translation>Beim Start nach Updates suchen</translation>
    </message>
    <message>
        <source>Write loudness tags</source>
        <translation>Lautheits-Tags schreiben</translation>
    </message>
    <message>
        <source>Tags each finished recording (all formats but WAV) with its loudness, so that players can play the recordings of an evening equally loud (ReplayGain)</source>
        <translation>Versieht jede fertige Aufnahme (alle Formate außer WAV) mit ihrer Lautheit, damit Player die Aufnahmen eines Abends gleich laut abspielen können (ReplayGain)</translation>
    </message>
    <message>
        <source>Special Features</source>
        <translation>Besondere Funktionen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Recordings cannot be written to the folder %1. Please choose another folder.</source>
        <translation>In den Ordner %1 können keine Aufnahmen geschrieben werden. Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>The desktop&apos;s application for the file</source>
        <translation>Die Anwendung des Desktops für die Datei</translation>
    </message>
    <message>
        <source>The program that Edit Audio File in the recording browser starts, for example &quot;audacity&quot;; a name with blanks goes in double quotes. The file is added at the end, or put where %f stands.</source>
        <translation>Das Programm, das „Audiodatei bearbeiten“ in der Aufnahmeübersicht startet, zum Beispiel „audacity“; ein Name mit Leerzeichen steht in doppelten Anführungszeichen. Die Datei wird am Ende angefügt oder dort eingesetzt, wo %f steht.</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>Audio-Editor</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Nichts</translation>
    </message>
    <message>
        <source>A program started for each finished file, also for each part of a split recording, for example &quot;rclone copy %f remote:radio&quot;; a name with blanks goes in double quotes. The file is added at the end, or put where %f stands. The recording does not wait for it.</source>
        <translation>Ein Programm, das für jede fertige Datei gestartet wird, auch für jeden Teil einer geteilten Aufnahme, zum Beispiel „rclone copy %f remote:radio“; ein Name mit Leerzeichen steht in doppelten Anführungszeichen. Die Datei wird am Ende angefügt oder dort eingesetzt, wo %f steht. Die Aufnahme wartet nicht darauf.</translation>
    </message>
    <message>
        <source>When a recording is finished, run:</source>
        <translation>Nach jeder fertigen Aufnahme ausführen:</translation>
    </message>
    <message>
        <source>After Recording</source>
        <translation>Nach der Aufnahme</translation>
    </message>
    <message>
        <source>Start paused after naming the file</source>
        <translation>Nach dem Benennen der Datei pausiert beginnen</translation>
    </message>
    <message>
        <source>Also notify while the window is shown</source>
        <translation>Auch benachrichtigen, während das Fenster zu sehen ist</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source> min</source>
        <translation> Min.</translation>
    </message>
    <message>
        <source>Alarm when the recording is silent for:</source>
        <translation>Alarm, wenn die Aufnahme still ist seit:</translation>
    </message>
    <message>
        <source>Alarms</source>
        <translation>Alarme</translation>
    </message>
    <message>
        <source>A silent recording, a disk filling up, a source that delivers nothing and lost audio are told in the message line and the desktop&apos;s notifications</source>
        <translation>Eine stille Aufnahme, ein volllaufender Datenträger, eine Quelle, die nichts liefert, und verlorenes Audio werden in der Meldungszeile und in den Benachrichtigungen des Desktops gemeldet</translation>
    </message>
</context>
<context>
    <name>aurevant::IcySocket</name>
    <message>
        <source>the station sent nothing for too long</source>
        <translation>der Sender hat zu lange nichts gesendet</translation>
    </message>
    <message>
        <source>the station closed the connection</source>
        <translation>der Sender hat die Verbindung geschlossen</translation>
    </message>
    <message>
        <source>the station&apos;s headers are too long</source>
        <translation>die Kopfzeilen des Senders sind zu lang</translation>
    </message>
    <message>
        <source>the station answered %1</source>
        <translation>der Sender antwortete %1</translation>
    </message>
</context>
<context>
    <name>aurevant::MainWindow</name>
    <message>
        <source>File:  %1</source>
        <translation>Datei:  %1</translation>
    </message>
    <message>
        <source>Save Recording As</source>
        <translation>Aufnahme speichern unter</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Start record (Ctrl+Alt+R)</source>
        <translation>Aufnahme starten (Strg+Alt+R)</translation>
    </message>
    <message>
        <source>Pause on/off</source>
        <translation>Pause an/aus</translation>
    </message>
    <message>
        <source>Stop record (Ctrl+Alt+S)</source>
        <translation>Aufnahme beenden (Strg+Alt+S)</translation>
    </message>
    <message>
        <source>Play (Ctrl+Alt+P)</source>
        <translation>Abspielen (Strg+Alt+P)</translation>
    </message>
    <message>
        <source>Open recording browser</source>
        <translation>Aufnahmeübersicht öffnen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Program settings </source>
        <translation>Programmeinstellungen </translation>
    </message>
    <message>
        <source>Scheduler</source>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>Open Scheduler window</source>
        <translation>Zeitplan-Fenster öffnen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation>In den Infobereich minimieren</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Output Format</source>
        <translation>Ausgabeformat</translation>
    </message>
    <message>
        <source>Current Bitrate</source>
        <translation>Aktuelle Bitrate</translation>
    </message>
    <message>
        <source>Curent Sample Rate</source>
        <translation>Aktuelle Abtastrate</translation>
    </message>
    <message>
        <source>Current Mode</source>
        <translation>Aktueller Modus</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>Recording level</source>
        <translation>Aufnahmepegel</translation>
    </message>
    <message>
        <source>Playback position</source>
        <translation>Wiedergabeposition</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Records list</source>
        <translation>Aufnahmeliste</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Stereo</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>
Source: %1</source>
        <translation>
Quelle: %1</translation>
    </message>
    <message>
        <source>No audio</source>
        <translation>Kein Audio</translation>
    </message>
    <message>
        <source>Waiting for the sound server: none has answered yet</source>
        <translation>Warten auf den Soundserver: Noch hat keiner geantwortet</translation>
    </message>
    <message>
        <source>Waiting for the sound server: no audio has arrived for 2 seconds</source>
        <translation>Warten auf den Soundserver: Seit 2 Sekunden kam kein Audio an</translation>
    </message>
    <message>
        <source>Saved in </source>
        <translation>Gespeichert in </translation>
    </message>
    <message>
        <source>File Size: %1</source>
        <translation>Dateigröße: %1</translation>
    </message>
    <message>
        <source>The computer is kept awake</source>
        <translation>Der Computer wird wach gehalten</translation>
    </message>
    <message>
        <source>Could not keep the computer awake</source>
        <translation>Der Computer konnte nicht wach gehalten werden</translation>
    </message>
    <message>
        <source>Save the last minutes</source>
        <translation>Die letzten Minuten speichern</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Markieren</translation>
    </message>
    <message>
        <source>Waiting for sound</source>
        <translation>Wartet auf Ton</translation>
    </message>
    <message>
        <source>Source: %1</source>
        <translation>Quelle: %1</translation>
    </message>
    <message>
        <source>Source: %1
Click to choose what to record.</source>
        <translation>Quelle: %1
Klicken, um zu wählen, was aufgenommen wird.</translation>
    </message>
    <message>
        <source>Default output</source>
        <translation>Standardausgabe</translation>
    </message>
    <message>
        <source>Default input</source>
        <translation>Standardeingang</translation>
    </message>
    <message>
        <source>Output + microphone</source>
        <translation>Ausgabe + Mikrofon</translation>
    </message>
    <message>
        <source>Output + %1</source>
        <translation>Ausgabe + %1</translation>
    </message>
    <message>
        <source>Balance: the computer to the left, the microphone to the right</source>
        <translation>Balance: links der Computer, rechts das Mikrofon</translation>
    </message>
    <message>
        <source>Balance: the computer to the left, the microphone to the right (%1)</source>
        <translation>Balance: links der Computer, rechts das Mikrofon (%1)</translation>
    </message>
</context>
<context>
    <name>aurevant::NamingRulesWindow</name>
    <message>
        <source>Naming Rules</source>
        <translation>Benennungsregeln</translation>
    </message>
    <message>
        <source>My scheduled record</source>
        <translation>Meine geplante Aufnahme</translation>
    </message>
    <message>
        <source>YY - current year</source>
        <translation>YY – aktuelles Jahr</translation>
    </message>
    <message>
        <source>MM - current month</source>
        <translation>MM – aktueller Monat</translation>
    </message>
    <message>
        <source>DD - current day</source>
        <translation>DD – aktueller Tag</translation>
    </message>
    <message>
        <source>YS - last two digits of current year</source>
        <translation>YS – letzte zwei Ziffern des aktuellen Jahres</translation>
    </message>
    <message>
        <source>MN - current month number</source>
        <translation>MN – Nummer des aktuellen Monats</translation>
    </message>
    <message>
        <source>DW - current day of week</source>
        <translation>DW – aktueller Wochentag</translation>
    </message>
    <message>
        <source>HH - current hour</source>
        <translation>HH – aktuelle Stunde</translation>
    </message>
    <message>
        <source>NN - current minutes</source>
        <translation>NN – aktuelle Minuten</translation>
    </message>
    <message>
        <source>SS - current seconds</source>
        <translation>SS – aktuelle Sekunden</translation>
    </message>
    <message>
        <source>NUM - incremental numbers started from:</source>
        <translation>NUM – fortlaufende Nummer, beginnend bei:</translation>
    </message>
    <message>
        <source>EVENT - scheduler&apos;s event name</source>
        <translation>EVENT – Name des Termins im Zeitplan</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Expression</source>
        <translation>Ausdruck</translation>
    </message>
    <message>
        <source>For example: %1</source>
        <translation>Zum Beispiel: %1</translation>
    </message>
    <message>
        <source>The expression is empty: every file would get the same empty name. Please enter one.</source>
        <translation>Der Ausdruck ist leer: Jede Datei bekäme denselben leeren Namen. Bitte geben Sie einen ein.</translation>
    </message>
    <message>
        <source>File name contain one of illegal symbols: /,\,:,*,?,&quot;,&lt;,&gt;,|. Please correct your input.</source>
        <translation>Der Dateiname enthält eines der unzulässigen Zeichen /,\,:,*,?,&quot;,&lt;,&gt;,|. Bitte korrigieren Sie die Eingabe.</translation>
    </message>
    <message>
        <source>The start number must be a whole number from 0 to %1.</source>
        <translation>Die Startnummer muss eine ganze Zahl von 0 bis %1 sein.</translation>
    </message>
    <message>
        <source>Song title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Interpret</translation>
    </message>
    <message>
        <source>TITLE - title of the track the player plays</source>
        <translation>TITLE - Titel des Stücks, das der Player spielt</translation>
    </message>
    <message>
        <source>ARTIST - artist of the track the player plays</source>
        <translation>ARTIST - Interpret des Stücks, das der Player spielt</translation>
    </message>
    <message>
        <source>You may use these variables:</source>
        <translation>Sie können diese Variablen verwenden:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>aurevant::NoticeLine</name>
    <message>
        <source>Dismiss this message</source>
        <translation>Diese Meldung schließen</translation>
    </message>
</context>
<context>
    <name>aurevant::PlaybackController</name>
    <message>
        <source>Audio Files</source>
        <translation>Audiodateien</translation>
    </message>
    <message>
        <source>Cannot play &quot;%1&quot;.<byte value="xd"/>
%2</source>
        <translation>„%1“ kann nicht abgespielt werden.<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Audio Device Error</source>
        <translation>Fehler des Audiogeräts</translation>
    </message>
    <message>
        <source>Playback of &quot;%1&quot; stopped.<byte value="xd"/>
%2</source>
        <translation>Die Wiedergabe von „%1“ wurde beendet.<byte value="xd"/>
%2</translation>
    </message>
</context>
<context>
    <name>aurevant::PortalShortcuts</name>
    <message>
        <source>the desktop did not open a shortcut session</source>
        <translation>der Desktop hat keine Tastenkürzel-Sitzung geöffnet</translation>
    </message>
    <message>
        <source>the desktop did not bind the shortcuts</source>
        <translation>der Desktop hat die Tastenkürzel nicht zugeordnet</translation>
    </message>
    <message>
        <source>Start recording</source>
        <translation>Aufnahme starten</translation>
    </message>
    <message>
        <source>Pause recording</source>
        <translation>Aufnahme pausieren</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Aufnahme beenden</translation>
    </message>
    <message>
        <source>Open the settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Open the help</source>
        <translation>Hilfe öffnen</translation>
    </message>
    <message>
        <source>Open the recordings</source>
        <translation>Aufnahmen öffnen</translation>
    </message>
    <message>
        <source>Play the last recording</source>
        <translation>Letzte Aufnahme abspielen</translation>
    </message>
    <message>
        <source>Save the last minutes</source>
        <translation>Die letzten Minuten speichern</translation>
    </message>
    <message>
        <source>Mark the recording here</source>
        <translation>Die Aufnahme hier markieren</translation>
    </message>
</context>
<context>
    <name>aurevant::RecordingBrowser</name>
    <message>
        <source>Recording browser</source>
        <translation>Aufnahmeübersicht</translation>
    </message>
    <message>
        <source> Tag Info </source>
        <translation> Tag-Informationen </translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Artist:</source>
        <translation>Interpret:</translation>
    </message>
    <message>
        <source>Album:</source>
        <translation>Album:</translation>
    </message>
    <message>
        <source>Track:</source>
        <translation>Titelnummer:</translation>
    </message>
    <message>
        <source>Year:</source>
        <translation>Jahr:</translation>
    </message>
    <message>
        <source>Genre:</source>
        <translation>Genre:</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message>
        <source>Copyright:</source>
        <translation>Copyright:</translation>
    </message>
    <message>
        <source> Chapters </source>
        <translation> Kapitel </translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Double-click a chapter or press Enter to play the file from its start</source>
        <translation>Doppelklick auf ein Kapitel oder Eingabetaste spielt die Datei ab seinem Beginn ab</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Speichern unter …</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Play from Chapter</source>
        <translation>Ab Kapitel abspielen</translation>
    </message>
    <message>
        <source>Edit Audio File</source>
        <translation>Audiodatei bearbeiten</translation>
    </message>
    <message>
        <source>Send to Music Player</source>
        <translation>An Musikplayer senden</translation>
    </message>
    <message>
        <source>Open containing folder</source>
        <translation>Enthaltenden Ordner öffnen</translation>
    </message>
    <message>
        <source>Refresh folder</source>
        <translation>Ordner aktualisieren</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Operations</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>Wird gelesen …</translation>
    </message>
    <message>
        <source>Total files found: %1</source>
        <translation>Gefundene Dateien: %1</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is being recorded.<byte value="xd"/>
It can be %2 once the recording has stopped.</source>
        <translation>„%1“ wird gerade aufgenommen.<byte value="xd"/>
Die Datei kann %2 werden, sobald die Aufnahme beendet ist.</translation>
    </message>
    <message>
        <source>renamed</source>
        <translation>umbenannt</translation>
    </message>
    <message>
        <source>Can not rename &quot;%1&quot; to &quot;%2&quot;:<byte value="xd"/>
%3</source>
        <translation>„%1“ kann nicht in „%2“ umbenannt werden:<byte value="xd"/>
%3</translation>
    </message>
    <message>
        <source>deleted</source>
        <translation>gelöscht</translation>
    </message>
    <message>
        <source>Can not move &quot;%1&quot; to the trash:<byte value="xd"/>
%2</source>
        <translation>„%1“ kann nicht in den Papierkorb verschoben werden:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>copied</source>
        <translation>kopiert</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is already in this folder.</source>
        <translation>„%1“ ist bereits in diesem Ordner.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists.<byte value="xd"/>
Do you want to replace it?</source>
        <translation>„%1“ existiert bereits.<byte value="xd"/>
Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Copying %1...</source>
        <translation>%1 wird kopiert …</translation>
    </message>
    <message>
        <source>Can not copy &quot;%1&quot; to &quot;%2&quot;:<byte value="xd"/>
%3</source>
        <translation>„%1“ kann nicht nach „%2“ kopiert werden:<byte value="xd"/>
%3</translation>
    </message>
    <message>
        <source>Can not start the sound editor &quot;%1&quot; chosen in the settings.</source>
        <translation>Der in den Einstellungen gewählte Audio-Editor „%1“ kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>No program could open &quot;%1&quot; for editing.
%2

Install a sound editor and make it the desktop&apos;s application for %3 files, or choose it in the settings.

Do you want to open the download page of the Lumetra sound editor?</source>
        <translation>Kein Programm konnte „%1“ zum Bearbeiten öffnen.
%2

Installieren Sie einen Audio-Editor und machen Sie ihn zur Anwendung des Desktops für %3-Dateien, oder wählen Sie ihn in den Einstellungen.

Möchten Sie die Downloadseite des Lumetra-Audio-Editors öffnen?</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>geändert</translation>
    </message>
    <message>
        <source>Can not save tag to the file: %1</source>
        <translation>Das Tag kann nicht in der Datei gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Can not remove tag from the file: %1</source>
        <translation>Das Tag kann nicht aus der Datei entfernt werden: %1</translation>
    </message>
    <message>
        <source>Saving the tag of %1...</source>
        <translation>Das Tag von %1 wird gespeichert …</translation>
    </message>
    <message>
        <source>Do not ask again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
    <message>
        <source>Save Tag</source>
        <translation>Tag speichern</translation>
    </message>
    <message>
        <source>Remove Tag</source>
        <translation>Tag entfernen</translation>
    </message>
    <message>
        <source>Copy Tag</source>
        <translation>Tag kopieren</translation>
    </message>
    <message>
        <source>Paste Tag</source>
        <translation>Tag einfügen</translation>
    </message>
    <message>
        <source>Edit file in sound editor</source>
        <translation>Datei im Audio-Editor bearbeiten</translation>
    </message>
    <message>
        <source>Move &quot;%1&quot; to the trash?</source>
        <translation>„%1“ in den Papierkorb verschieben?</translation>
    </message>
    <message>
        <source>Can not put &quot;%1&quot; back from the trash:<byte value="xd"/>
%2</source>
        <translation>„%1“ kann nicht aus dem Papierkorb zurückgeholt werden:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>All folders</source>
        <translation>Alle Ordner</translation>
    </message>
    <message>
        <source>Show the whole folder tree</source>
        <translation>Den ganzen Ordnerbaum zeigen</translation>
    </message>
    <message>
        <source>Places</source>
        <translation>Orte</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Musik</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Persönlicher Ordner</translation>
    </message>
</context>
<context>
    <name>aurevant::RecordingListModel</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Interpret</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Last Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>LUFS</source>
        <translation>LUFS</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
</context>
<context>
    <name>aurevant::ScheduleTimer</name>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>your systemd does not read %1</source>
        <translation>Ihr systemd liest %1 nicht</translation>
    </message>
    <message>
        <source>exit status %1</source>
        <translation>Exit-Status %1</translation>
    </message>
    <message>
        <source>systemctl %1 failed: %2</source>
        <translation>systemctl %1 ist fehlgeschlagen: %2</translation>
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
    <message>
        <source>Choose the program</source>
        <translation>Programm wählen</translation>
    </message>
    <message>
        <source>Recording Schedule</source>
        <translation>Aufnahme-Zeitplan</translation>
    </message>
    <message>
        <source>Enable Scheduler</source>
        <translation>Zeitplan einschalten</translation>
    </message>
    <message>
        <source>&amp;Add Event</source>
        <translation>Termin &amp;hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Edit Event</source>
        <translation>Termin &amp;bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Delete Event</source>
        <translation>Termin &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>While Aurevant is closed, a timer of your systemd starts it a minute before the next event (%1).</source>
        <translation>Solange Aurevant geschlossen ist, startet ein Timer Ihres systemd es eine Minute vor dem nächsten Termin (%1).</translation>
    </message>
    <message>
        <source>The timer that starts Aurevant for the next event (%1) could not be set: %2. The events are recorded only while Aurevant runs.</source>
        <translation>Der Timer, der Aurevant für den nächsten Termin (%1) startet, ließ sich nicht stellen: %2. Die Termine werden nur aufgenommen, während Aurevant läuft.</translation>
    </message>
    <message>
        <source>This desktop runs no systemd for you, so no timer can start Aurevant for the next event (%1): it starts hidden when you log in instead, and records only while you are logged in.</source>
        <translation>Dieser Desktop führt kein systemd für Sie aus, daher kann kein Timer Aurevant für den nächsten Termin (%1) starten: Es startet stattdessen verborgen, wenn Sie sich anmelden, und nimmt nur auf, solange Sie angemeldet sind.</translation>
    </message>
    <message>
        <source>No timer can start Aurevant for the next event (%1): %2. It starts hidden when you log in instead, and records only while you are logged in.</source>
        <translation>Kein Timer kann Aurevant für den nächsten Termin (%1) starten: %2. Es startet stattdessen verborgen, wenn Sie sich anmelden, und nimmt nur auf, solange Sie angemeldet sind.</translation>
    </message>
</context>
<context>
    <name>aurevant::SettingsWindow</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Splitter</source>
        <translation>Trenner</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Aurevant</source>
        <translation>Aurevant</translation>
    </message>
    <message>
        <source>You already have the latest version %1 of this program</source>
        <translation>Sie haben bereits die neueste Version %1 dieses Programms</translation>
    </message>
    <message>
        <source>The check for updates failed: the update server gave no usable answer.</source>
        <translation>Die Suche nach Updates ist fehlgeschlagen: Der Update-Server gab keine brauchbare Antwort.</translation>
    </message>
    <message>
        <source>There&apos;s a new version %1 of this program
%2
Do you want to download it now?</source>
        <translation>Es gibt eine neue Version %1 dieses Programms
%2
Möchten Sie sie jetzt herunterladen?</translation>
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
        <translation>Stan&amp;dardwerte</translation>
    </message>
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
    <message>
        <source>Save the last minutes</source>
        <translation>Die letzten Minuten speichern</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Markieren</translation>
    </message>
    <message>
        <source>In the main window: R records, U pauses, S stops, P plays, M marks and L saves the last minutes.</source>
        <translation>Im Hauptfenster: R nimmt auf, U pausiert, S stoppt, P spielt ab, M markiert und L speichert die letzten Minuten.</translation>
    </message>
</context>
<context>
    <name>aurevant::SingleInstance</name>
    <message>
        <source>the folder %1 must be a folder of this user&apos;s own that nobody else may use (mode 0700); remove it, or set XDG_RUNTIME_DIR</source>
        <translation>der Ordner %1 muss ein eigener Ordner dieses Benutzers sein, den niemand sonst benutzen darf (Modus 0700); entfernen Sie ihn oder setzen Sie XDG_RUNTIME_DIR</translation>
    </message>
    <message>
        <source>another instance is running but does not answer</source>
        <translation>eine andere Instanz läuft, antwortet aber nicht</translation>
    </message>
    <message>
        <source>cannot create the lock file %1</source>
        <translation>die Sperrdatei %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation>auf %1 kann nicht gelauscht werden: %2</translation>
    </message>
</context>
<context>
    <name>aurevant::Skin</name>
    <message>
        <source>AUDIO RECORDER</source>
        <translation>AUDIO-REKORDER</translation>
    </message>
    <message>
        <source>LEVEL</source>
        <translation>PEGEL</translation>
    </message>
</context>
<context>
    <name>aurevant::SleepInhibitor</name>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Recording &apos;%1&apos;</source>
        <translation>Aufnahme „%1“</translation>
    </message>
</context>
<context>
    <name>aurevant::SourcePage</name>
    <message>
        <source>What the computer &amp;plays</source>
        <translation>Was der Computer &amp;abspielt</translation>
    </message>
    <message>
        <source>A &amp;microphone or other input</source>
        <translation>Ein &amp;Mikrofon oder anderer Eingang</translation>
    </message>
    <message>
        <source>What the computer plays &amp;and the microphone (calls)</source>
        <translation>Was der Computer abspielt, &amp;und das Mikrofon (Anrufe)</translation>
    </message>
    <message>
        <source>One a&amp;pplication</source>
        <translation>Eine A&amp;nwendung</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Appli&amp;cation (playing now, or its name):</source>
        <translation>Anwen&amp;dung (spielt gerade, oder ihr Name):</translation>
    </message>
    <message>
        <source>&amp;Output:</source>
        <translation>Aus&amp;gabe:</translation>
    </message>
    <message>
        <source>&amp;Input:</source>
        <translation>&amp;Eingang:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>Wiederholung</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Keep the last </source>
        <translation>Die letzten </translation>
    </message>
    <message>
        <source> minutes</source>
        <translation> Minuten behalten</translation>
    </message>
    <message>
        <source>Keeps what the source plays in memory, so that &quot;Save the last minutes&quot; can save it afterwards, even when nothing was recorded</source>
        <translation>Hält fest, was die Quelle spielt, damit „Die letzten Minuten speichern“ es danach speichern kann, auch wenn nichts aufgenommen wurde</translation>
    </message>
    <message>
        <source>Computer and microphone</source>
        <translation>Computer und Mikrofon</translation>
    </message>
    <message>
        <source>The whole output, or one application (playing now, or its name) recorded with the microphone</source>
        <translation>Die ganze Ausgabe oder eine Anwendung (spielt gerade, oder ihr Name), aufgenommen mit dem Mikrofon</translation>
    </message>
    <message>
        <source>Also keep each source in a &amp;file of its own</source>
        <translation>Jede Quelle auch in einer eigenen Datei be&amp;halten</translation>
    </message>
    <message>
        <source>Beside the mixed file, &quot;NAME (computer)&quot; and &quot;NAME (microphone)&quot; in the same format, of the same length, starting together</source>
        <translation>Neben der gemischten Datei „NAME (computer)“ und „NAME (microphone)“ im selben Format, gleich lang und gleichzeitig beginnend</translation>
    </message>
    <message>
        <source>Remove the computer&apos;s sound from the microphone (&amp;echo)</source>
        <translation>Den Ton des Computers aus dem Mikrofon en&amp;tfernen (Echo)</translation>
    </message>
    <message>
        <source>Reduce &amp;noise in the microphone</source>
        <translation>&amp;Rauschen im Mikrofon mindern</translation>
    </message>
    <message>
        <source>Left: the computer only; right: the microphone only; the middle: both at full level. The mixed file only.</source>
        <translation>Links: nur der Computer; rechts: nur das Mikrofon; in der Mitte: beide in voller Lautstärke. Nur die gemischte Datei.</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>Co&amp;mputer&apos;s side:</source>
        <translation>Seite des &amp;Computers:</translation>
    </message>
    <message>
        <source>&amp;Balance:</source>
        <translation>&amp;Balance:</translation>
    </message>
    <message>
        <source>What the computer plays</source>
        <translation>Was der Computer abspielt</translation>
    </message>
    <message>
        <source>An internet &amp;radio station (its address)</source>
        <translation>Ein Internetradio&amp;sender (seine Adresse)</translation>
    </message>
    <message>
        <source>Station&apos;s a&amp;ddress:</source>
        <translation>&amp;Webadresse des Senders:</translation>
    </message>
    <message>
        <source>A station&apos;s address begins with http:// or https:// and is at most %1 bytes long.</source>
        <translation>Die Adresse eines Senders beginnt mit http:// oder https:// und ist höchstens %1 Bytes lang.</translation>
    </message>
</context>
<context>
    <name>aurevant::SpectrumDisplay</name>
    <message>
        <source>Spectrum Display</source>
        <translation>Spektrumanzeige</translation>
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
    <message>
        <source>Do not split</source>
        <translation>Nicht teilen</translation>
    </message>
    <message>
        <source>Split tracks by silent pauses</source>
        <translation>Titel an stillen Pausen teilen</translation>
    </message>
    <message>
        <source>Split tracks by time</source>
        <translation>Titel nach Zeit teilen</translation>
    </message>
    <message>
        <source>Delete files shorter than (seconds):</source>
        <translation>Dateien löschen, die kürzer sind als (Sekunden):</translation>
    </message>
    <message>
        <source>How much of what was heard before the sound began starts the file</source>
        <translation>Wie viel vom Gehörten vor Beginn des Klangs die Datei einleitet</translation>
    </message>
    <message>
        <source>Splitter Settings</source>
        <translation>Einstellungen des Trenners</translation>
    </message>
    <message>
        <source>Silence level (dB):</source>
        <translation>Stillepegel (dB):</translation>
    </message>
    <message>
        <source>Seconds of silence:</source>
        <translation>Sekunden Stille:</translation>
    </message>
    <message>
        <source>Pre-roll (ms):</source>
        <translation>Vorlauf (ms):</translation>
    </message>
    <message>
        <source>Split recordings by :</source>
        <translation>Aufnahmen teilen nach:</translation>
    </message>
    <message>
        <source>min.</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>sec.</source>
        <translation>Sek.</translation>
    </message>
    <message>
        <source>%1 sec</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Split at track changes</source>
        <translation>Bei Titelwechsel teilen</translation>
    </message>
    <message>
        <source>When the player being recorded goes on to another track, a new file begins, named and tagged with the track&apos;s title, artist and album</source>
        <translation>Wenn der aufgenommene Player zum nächsten Stück geht, beginnt eine neue Datei, benannt und getaggt mit Titel, Interpret und Album des Stücks</translation>
    </message>
    <message>
        <source>Chapters instead of new files</source>
        <translation>Kapitel statt neuer Dateien</translation>
    </message>
    <message>
        <source>Marks (M) and track changes become chapters of one file, which players list and skip to</source>
        <translation>Marken (M) und Titelwechsel werden Kapitel einer Datei, die Player auflisten und anspringen</translation>
    </message>
    <message>
        <source>VOX passages too</source>
        <translation>Auch VOX-Passagen</translation>
    </message>
    <message>
        <source>Each sound-activated passage becomes a chapter of the same file</source>
        <translation>Jede durch Ton ausgelöste Passage wird ein Kapitel derselben Datei</translation>
    </message>
    <message>
        <source>How much of the silence that ends a passage ends the file</source>
        <translation>Wie viel der Stille, die eine Passage beendet, am Ende der Datei bleibt</translation>
    </message>
    <message>
        <source>Post-roll (ms):</source>
        <translation>Nachlauf (ms):</translation>
    </message>
</context>
<context>
    <name>aurevant::StationTakes</name>
    <message>
        <source>Station lost</source>
        <translation>Sender verloren</translation>
    </message>
    <message>
        <source>Station back</source>
        <translation>Sender wieder da</translation>
    </message>
    <message>
        <source>The station %1 is back after %2 s; the recording goes on.</source>
        <translation>Der Sender %1 ist nach %2 s wieder da; die Aufnahme geht weiter.</translation>
    </message>
    <message>
        <source>Station Recording Error</source>
        <translation>Fehler bei der Senderaufnahme</translation>
    </message>
</context>
<context>
    <name>aurevant::StreamConnection</name>
    <message>
        <source>The address %1 is not an http or https address.</source>
        <translation>Die Adresse %1 ist keine http- oder https-Adresse.</translation>
    </message>
    <message>
        <source>The station at %1 sends headers too long to be a station&apos;s.</source>
        <translation>Der Sender unter %1 sendet Kopfzeilen, die für einen Sender zu lang sind.</translation>
    </message>
    <message>
        <source>This address is an HLS playlist, which cannot be recorded as a stream.</source>
        <translation>Diese Adresse ist eine HLS-Wiedergabeliste, die nicht als Stream aufgenommen werden kann.</translation>
    </message>
    <message>
        <source>The playlist at %1 is too long to be a station&apos;s.</source>
        <translation>Die Wiedergabeliste unter %1 ist für einen Sender zu lang.</translation>
    </message>
    <message>
        <source>The playlist at %1 names no stream that can be recorded.</source>
        <translation>Die Wiedergabeliste unter %1 nennt keinen Stream, der aufgenommen werden kann.</translation>
    </message>
    <message>
        <source>The address %1 redirects too often or to an unsafe address.</source>
        <translation>Die Adresse %1 leitet zu oft oder an eine unsichere Adresse weiter.</translation>
    </message>
    <message>
        <source>the station closed the connection</source>
        <translation>der Sender hat die Verbindung geschlossen</translation>
    </message>
    <message>
        <source>The station %1 cannot be heard (%2); trying again.</source>
        <translation>Der Sender %1 ist nicht zu hören (%2); neuer Versuch.</translation>
    </message>
</context>
<context>
    <name>aurevant::StreamTake</name>
    <message>
        <source>The station sends audio in a form that cannot be recorded as sent.</source>
        <translation>Der Sender sendet Audio in einer Form, die nicht wie gesendet aufgenommen werden kann.</translation>
    </message>
    <message>
        <source>The station&apos;s audio cannot be read as %1.</source>
        <translation>Das Audio des Senders kann nicht als %1 gelesen werden.</translation>
    </message>
    <message>
        <source>The file %1 cannot be renamed after its title: %2</source>
        <translation>Die Datei %1 kann nicht nach ihrem Titel umbenannt werden: %2</translation>
    </message>
    <message>
        <source>The file %1 cannot be written: %2</source>
        <translation>Die Datei %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The file for the station cannot be made in %1: %2</source>
        <translation>Die Datei für den Sender kann in %1 nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>The file %1 cannot be finished: %2</source>
        <translation>Die Datei %1 kann nicht abgeschlossen werden: %2</translation>
    </message>
</context>
<context>
    <name>aurevant::SystemHelpers</name>
    <message>
        <source>The folder %1 cannot be made: %2</source>
        <translation>Der Ordner %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>The file system of %1 has no trash of yours.</source>
        <translation>Das Dateisystem von %1 hat keinen Papierkorb für Sie.</translation>
    </message>
    <message>
        <source>A file of that name is there again.</source>
        <translation>Dort gibt es wieder eine Datei dieses Namens.</translation>
    </message>
    <message>
        <source>The file is no longer in the trash.</source>
        <translation>Die Datei ist nicht mehr im Papierkorb.</translation>
    </message>
</context>
<context>
    <name>aurevant::TakeAlarms</name>
    <message>
        <source>The recording is silent</source>
        <translation>Die Aufnahme ist still</translation>
    </message>
    <message>
        <source>Nothing above -60 dBFS has come since %1.</source>
        <translation>Seit %1 kam nichts über -60 dBFS.</translation>
    </message>
    <message>
        <source>About %1 seconds of audio were lost at %2.</source>
        <translation>Etwa %1 Sekunden Audio gingen um %2 verloren.</translation>
    </message>
    <message>
        <source>No audio</source>
        <translation>Kein Audio</translation>
    </message>
    <message>
        <source>No audio has come from the source since %1.</source>
        <translation>Seit %1 kam kein Audio von der Quelle.</translation>
    </message>
    <message>
        <source>Since %1 the free space in &quot;%2&quot; holds only %3 more of the recording at its present rate: not enough for the scheduled end at %4.</source>
        <translation>Seit %1 reicht der freie Platz in „%2“ bei der jetzigen Rate nur noch für %3 der Aufnahme: nicht genug bis zum geplanten Ende um %4.</translation>
    </message>
    <message>
        <source>Since %1 the free space in &quot;%2&quot; holds only %3 more of the recording at its present rate.</source>
        <translation>Seit %1 reicht der freie Platz in „%2“ bei der jetzigen Rate nur noch für %3 der Aufnahme.</translation>
    </message>
    <message>
        <source>The disk is filling up</source>
        <translation>Der Datenträger läuft voll</translation>
    </message>
</context>
<context>
    <name>aurevant::ToggleIndicator</name>
    <message>
        <source>:ON</source>
        <translation>:AN</translation>
    </message>
    <message>
        <source>:OFF</source>
        <translation>:AUS</translation>
    </message>
</context>
<context>
    <name>aurevant::VuMeter</name>
    <message>
        <source>Loudness: below -70 LUFS</source>
        <translation>Lautheit: unter -70 LUFS</translation>
    </message>
    <message>
        <source>Loudness: %1 LUFS</source>
        <translation>Lautheit: %1 LUFS</translation>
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
    <message>
        <source>Aurevant could not be started.</source>
        <translation>Aurevant konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Aurevant ended while it started; start it without --record to see why.</source>
        <translation>Aurevant endete beim Starten; starten Sie es ohne --record, um zu sehen, warum.</translation>
    </message>
    <message>
        <source>Aurevant was started but does not answer.</source>
        <translation>Aurevant wurde gestartet, antwortet aber nicht.</translation>
    </message>
</context>
</TS>
