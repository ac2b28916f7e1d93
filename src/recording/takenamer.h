#pragma once

#include "base/tracktags.h"

#include <QString>

#include <functional>

namespace aurevant {

class Clock;
struct Config;

// The names of a take's files: the one the user chose in the save dialog, the scheduled event's,
// the naming expression's with its counter, and "_partN" for the later parts of a split; in the
// output folder, or in the music folder while that does not exist. Used by the recorder's thread.
class TakeNamer {
public:
    // How the user's start named the take.
    struct Take {
        bool askedForName = false;
        QString chosenPath; // empty when the user cancelled the save dialog
        bool replaceConfirmed = false;
        bool scheduled = false;
        QString baseName; // the scheduled event's file name, if it has one
        QString eventName;
    };
    // Told once for each output folder found missing, with the folder used instead.
    using FolderMissing = std::function<void(const QString& folder, const QString& fallback)>;

    explicit TakeNamer(const Clock& clock) : m_clock(clock) { }

    void setFolderMissing(FolderMissing told) { m_folderMissing = std::move(told); }
    // The naming settings of a running take; the counter stays the namer's own.
    void applySettings(const Config& settings);
    // A new take: the settings as they are now, its counter included.
    void beginTake(const Config& settings, const Take& take);
    // The take ended or failed: it no longer belongs to a scheduled event.
    void endTake();
    bool scheduled() const { return m_take.scheduled; }
    int counter() const { return m_counter; }
    // The track the next names are made for (TITLE and ARTIST).
    void setTrack(const TrackTags& track) { m_track = track; }

    // The folder the take's next file goes to.
    QString folder();
    // The path of the take's next file (part 0 is the first), in `folder`; empty when the take
    // has no name because the user cancelled the save dialog.
    QString nextPath(const QString& folder, int part, const QString& extension);
    // Whether the user agreed to replace the file the last nextPath named.
    bool replaceConfirmed() const { return m_replaceConfirmed; }
    // The number the last name took goes back: its file was deleted as too short.
    void giveNumberBack();

    QString nextAutomaticName();

private:
    QString automaticPath(const QString& folder, const QString& extension);

    const Clock& m_clock;
    FolderMissing m_folderMissing;
    QString m_expression;
    QString m_outputFolder;
    int m_startNumber = 0;
    int m_counter = 0;
    bool m_autoName = false;
    bool m_vox = false;
    Take m_take;
    TrackTags m_track;
    bool m_replaceConfirmed = false;
    QString m_reportedMissingFolder;
};

} // namespace aurevant
