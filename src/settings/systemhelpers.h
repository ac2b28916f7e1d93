#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QUrl;

namespace aurevant {

// Small links to the desktop and a few value formats. Stateless; used from the user-interface
// thread.

// Whether the program starts with the user's login (an XDG autostart entry).
bool isAutostartEnabled();
void setAutostartEnabled(bool on);

// Opens `address` in the desktop's application for it through xdg-open, without waiting for it.
// When xdg-open cannot start or answers that nothing opened the address (no application for its
// type, or the application failed), `failed` is called later on this thread with the reason,
// unless `context` is gone by then. The application started goes on when `context` goes.
void openWithDesktopApplication(
    const QUrl& address, QObject* context, std::function<void(const QString& reason)> failed);

// Opens the HTML help document at a topic (an anchor; may be empty) in the default browser.
// Raises std::runtime_error "Unable to open help file <path>" when the file is missing; when no
// browser opens it, `failed` is called later as for openWithDesktopApplication.
void openHelp(
    const QString& helpFile, const QString& topic, QObject* context, std::function<void(const QString& reason)> failed);
// The help document in the user's language (aurvox.de.html) where there is one, else the English
// one: beside the program in a build tree, else in share/aurevant/ of the installation the program
// runs from (also when it is missing there, so that a message about it names the installed place).
QString helpFilePath();
// The same for the program in `programFolder` and the languages of `locale`.
QString helpFilePath(const QString& programFolder, const QLocale& locale = QLocale());

// A file in the desktop's trash: where it was, where it is now and the trash's note of it.
struct TrashedFile {
    QString originalPath;
    QString trashedPath;
    QString infoPath;
};
// Moves the file to the desktop's trash where freedesktop.org desktops keep it: the
// home trash ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash, its missing folders made with
// mode 0700) for a file on the home trash's file system, else the trash at the top of the file's
// own file system ($topdir/.Trash/$uid, else $topdir/.Trash-$uid). Nothing, with the reason, when
// the file stays where it is.
std::optional<TrashedFile> moveToTrash(const QString& path, QString* reason = nullptr);
// Puts a trashed file back where it was; false with the reason when a file of that name is there
// again or the trashed file is gone.
bool restoreFromTrash(const TrashedFile& file, QString* reason = nullptr);
// The home trash's folder: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash.
QString homeTrashFolder();

// The user's configuration folder, without a trailing separator.
QString userConfigFolder();
// The user's music folder, without a trailing separator: XDG_MUSIC_DIR of user-dirs.dirs, else
// ~/Music, made when it is missing as xdg-user-dirs would; the home folder where that is the home
// folder itself or cannot be made.
QString musicFolder();

// The name without its extension: up to the last "." after the last "/".
QString withoutExtension(const QString& name);

// The time of day as "hh:nn:ss", 24-hour.
QString timeOfDayText(const QDateTime& value);

// 20 × log10(level / 32768), rounded half to even: 32768 → 0, 16384 → -6, 1 → -90.
int levelToDecibels(int level);
// The level of a threshold given in dB, within 1..32768: 0 and above → 32768, -6 → 16423, -90 and below → 1.
int decibelsToLevel(double decibels);

// Whether version a.b.c.d `offered` is newer than `current`, part by part. Texts without a "." are
// never newer; texts that are not four decimal parts raise std::invalid_argument.
bool isNewerVersion(const QString& offered, const QString& current);

} // namespace aurevant
