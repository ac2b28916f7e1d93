#pragma once

#include "base/programinfo.h"

#include "base/commands.h"
#include "base/sourcechoice.h"

#include <QString>

#include <array>

namespace aurevant {

// The longest the replay buffer keeps, in minutes.
constexpr int kMaxReplayMinutes = 60;

// The user's settings for the whole run: filled from the settings file at start, edited in
// place by the settings window, written back at exit. Lives in the user-interface thread.
struct Config {
    bool stayOnTop = false;
    QString programFolder; // with trailing separator
    int codec = 0;
    int mp3BitrateIndex = 5;
    int oggQuality = 4;
    int flacLevel = 4;
    QString outputFolder;
    bool autoName = true;
    QString expression = QStringLiteral("YY-MM-DD-HH-NN-SS");
    int startNumber = 100;
    int counter = 0; // not stored
    bool schedulerEnabled = false;
    int eventCount = 0;
    bool vox = false;
    int threshold = 1635;
    int silenceSeconds = 2;
    bool deleteShortTracks = false;
    int shortestTrackSeconds = 0;
    bool startMinimised = false;
    int recordLevel = 50;
    int playbackVolume = 50;
    bool pauseAtStart = false;
    int spectrumMode = 1;
    bool splitByTime = false;
    int splitSeconds = 600;
    bool hotkeysDisabled = false;
    int windowX = -1;
    int windowY = -1;
    std::array<int, 6> schedulerColumns{170, 70, 70, 86, 80, 75};
    QString dataFolder; // not stored
    bool confirmExit = true;
    bool autoStop = false;
    int autoStopSeconds = 600;
    bool checkForUpdates = true;
    // Where the update check asks for the newest version (HTTPS).
    QString updateAddress = defaultUpdateAddress();
    // What VOX writes from before the block that opened a passage, so a soft onset is kept.
    int preRollMs = 500;
    int opusKbps = 96;
    // ReplayGain tags from the recording's measured loudness, in every format but WAV.
    bool writeLoudnessTags = true;
    SourceChoice source;
    // The global shortcuts of the first commands, as kDefaultShortcuts; empty for none.
    std::array<QString, kHotkeyCommands> shortcuts = defaultShortcuts();
    // The command line of the sound editor that the recording browser's Edit Audio File starts
    // (words with blanks in double quotes), the file added as its last argument or put where "%f"
    // stands; empty for the desktop's application for the file.
    QString editorCommand;
    // How many minutes of what the source plays are kept in memory, to be saved afterwards; 0 keeps
    // none. The capture stays open while they are kept.
    int replayMinutes = 0;
    // While recording, a new take begins when the recorded player changes its track.
    bool splitAtTrackChanges = false;
    // How much of the silence that ends a VOX passage stays in its file; at most the silence
    // time, the rest is dropped.
    int postRollMs = 500;
    // Marks, track changes (with splitAtTrackChanges) and, with chapterPassages, VOX passages
    // become chapters of one file instead of files of their own.
    bool chapters = false;
    bool chapterPassages = false;
    // The program started for each finished recording file ("When a recording is finished, run:"),
    // split into words as a task's command, the file added as its last argument or put where "%f"
    // stands; empty for none.
    QString afterRecordingCommand;
    // The notices (a take's alarms among them) also go to the desktop's notifications while the
    // main window is shown.
    bool notifyWhileShown = false;
    // A file that takes nothing above -60 dBFS for this long raises an alarm; 0 for none.
    int silenceAlarmMinutes = 2;
    // The recording browser asks before it moves a file to the trash ("Do not ask again" clears it).
    bool confirmDelete = true;

    bool operator==(const Config&) const = default;
};

// The longest silence the General page offers before its alarm.
constexpr int kMaxSilenceAlarmMinutes = 600;

// Sets every field to its default except `shortestTrackSeconds` and `dataFolder`.
void resetToDefaults(Config& config);

} // namespace aurevant
