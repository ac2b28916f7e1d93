/*
 * Links the program to a freedesktop.org desktop (autostart entry, xdg-open, help pages, trash,
 * user folders) and converts a few values such as levels, decibels and versions. The functions
 * keep no changeable state between calls; what lasts is on disk, in the entry file and the trash
 * folders. Opening help goes first to the browser command when a topic is given and falls back to
 * xdg-open, whose failure arrives later through a callback. Trashing a file returns a record of
 * three paths, and restoring needs that same record. Reason pointers may be null, in which case
 * the failure shows in the return value alone.
 */
#include "settings/systemhelpers.h"

#include "settings/browsercommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aurevant {

namespace {

// Reading, writing and removing the entry go through this one path, so the three cannot disagree
// on the file.
QString autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/autostart/aurvox.desktop");
}

// Blanks and control characters at both ends go, as does a trailing separator.
QString cleanFolder(QString folder)
{
    folder = folder.trimmed();
    while (!folder.isEmpty() && folder.back().category() == QChar::Other_Control)
        folder.chop(1);
    // The size check keeps the root folder: "/" stays "/", while "/home/a//" becomes "/home/a".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Quotes an argument of a desktop entry's Exec key.
QString quotedExecArgument(const QString& argument)
{
    QString escaped = argument;
    // The backslash has to come first. Done later, it would double the backslashes just put before
    // the other characters. With this order a$b becomes a\$b.
    for (const char* special : {"\\", "\"", "`", "$"})
        escaped.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    // A percent sign starts a field code in an Exec key, even inside quotes, so a literal one is
    // written twice.
    escaped.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The four parts of a version a.b.c.d, compared part by part: weighing them into one number
// would let a part of 100 or more carry into the next.
std::array<qulonglong, 4> versionParts(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    // Exactly four parts are needed: "1.2" and "1.2.3.4.5" both raise the exception.
    if (parts.size() != 4)
        throw std::invalid_argument("'" + version.toStdString() + "' is not a version a.b.c.d");
    std::array<qulonglong, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const QString& part = parts[static_cast<qsizetype>(i)];
        // The digit test comes before the conversion because toULongLong would also take a sign or
        // blanks around the number. An empty part is refused here too, since all_of is true for an
        // empty range.
        bool ok = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
        // The conversion clears ok when the number does not fit 64 bits, so an overlong part
        // raises the exception instead of counting as 0.
        if (ok)
            numbers[i] = part.toULongLong(&ok, 10);
        if (!ok)
            throw std::invalid_argument("'" + version.toStdString() + "' is not a version a.b.c.d");
    }
    return numbers;
}

} // namespace

// Reads the entry line by line. A missing or unreadable file means off, and so does an entry
// without a command. A switch-off key ends the search at once, whether it stands before or after
// Exec.
bool isAutostartEnabled()
{
    QFile entry(autostartEntryPath());
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The desktop's own startup settings switch an entry off without removing it.
    const auto isFalse = [](const QString& value) {
        return value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
    };
    const auto isTrue = [](const QString& value) {
        return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    bool runs = false;
    QTextStream in(&entry);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        // Takes everything after the first "=", so a command with its own equals sign stays whole:
        // "Exec=app --x=1" gives "app --x=1".
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("Exec") && !value.isEmpty())
            runs = true;
        else if ((key == QLatin1String("Hidden") && isTrue(value)) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") && isFalse(value)))
            return false;
    }
    return runs;
}

// Off removes the entry, and removing one that does not exist does no harm. On writes the whole
// entry anew with the path of the running program, so keys that something else added to it are
// lost.
void setAutostartEnabled(bool on)
{
    const QString path = autostartEntryPath();
    if (!on) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry at commit, so a desktop reading
    // it meanwhile sees the old entry or the new one, not half of one.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&entry);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Aurevant\n"
        << "Exec=" << quotedExecArgument(QCoreApplication::applicationFilePath()) << "\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // The stream buffers its text. Without this flush the commit could put an incomplete entry in
    // place.
    out.flush();
    entry.commit();
}

// Sets up the process completely before starting it: null devices, then the failure and finish
// handlers, then the tie to the context. Exit code 0 just deletes the opener; the other outcomes
// go through report.
void openWithDesktopApplication(
    const QUrl& address, QObject* context, std::function<void(const QString& reason)> failed)
{
    // The context owns the process as its parent, so the opener is deleted with it if it has not
    // deleted itself before.
    auto* opener = new QProcess(context);
    // Nothing of the opener's or of the application it starts is read: no pipe is left to break
    // once the opener is gone.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Always told from the event loop, also when the start fails at once.
    const auto report = [opener, failed = std::move(failed)](const QString& reason) {
        // The queued call has the opener as its receiver, so Qt drops it when the opener is
        // destroyed first. That is what keeps the callback from running after the context is gone.
        QMetaObject::invokeMethod(
            opener,
            [opener, failed, reason] {
                opener->deleteLater();
                failed(reason);
            },
            Qt::QueuedConnection);
    };
    // Only a failed start is reported here, because no finished signal follows it. A crash emits
    // both signals, and reporting it here as well would call the callback twice.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(
                QCoreApplication::translate("SystemHelpers", "The desktop's opener xdg-open could not be started: %1")
                    .arg(opener->errorString()));
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, report](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            report(QCoreApplication::translate("SystemHelpers", "The desktop's opener xdg-open stopped unexpectedly."));
        else if (code == 3)
            report(QCoreApplication::translate("SystemHelpers", "The desktop has no application for it."));
        else if (code == 4)
            report(QCoreApplication::translate("SystemHelpers", "The desktop's application for it could not open it."));
        else if (code != 0)
            report(QCoreApplication::translate("SystemHelpers", "The desktop's opener xdg-open ended with code %1.")
                       .arg(code));
        else
            opener->deleteLater();
    });
    // Without a desktop environment xdg-open waits for the application it started. At exit only
    // that wait ends: the application has a process of its own and goes on.
    QObject::connect(context, &QObject::destroyed, opener, [opener] {
        // Cutting the signals first keeps the kill below from being reported as an unexpected
        // stop. Waiting afterwards lets the process end before its object is deleted as a child of
        // the context.
        QObject::disconnect(opener, nullptr, nullptr, nullptr);
        if (opener->state() != QProcess::NotRunning) {
            opener->kill();
            opener->waitForFinished();
        }
    });
    // A local file is passed as a plain path, which leaves out a fragment; other addresses are
    // passed percent-encoded.
    opener->start(QStringLiteral("xdg-open"),
        {address.isLocalFile() ? address.toLocalFile() : address.toString(QUrl::FullyEncoded)});
}

// Raises the exception at once for a missing page, while a failure to open it comes later through
// the callback. Without a topic the browser command is not asked at all.
void openHelp(
    const QString& helpFile, const QString& topic, QObject* context, std::function<void(const QString& reason)> failed)
{
    if (!QFileInfo::exists(helpFile))
        throw std::runtime_error(QStringLiteral("Unable to open help file %1").arg(helpFile).toStdString());
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile).absoluteFilePath());
    if (!topic.isEmpty()) {
        url.setFragment(topic);
        // xdg-open drops the anchor of a file address, so the browser is asked directly.
        const QStringList browser = QProcess::splitCommand(browserCommand());
        // An empty command or a browser that cannot be started falls through to xdg-open, which
        // then shows the page without going to the topic. A started browser ends the matter:
        // nothing it does afterwards is reported.
        if (!browser.isEmpty() &&
            QProcess::startDetached(browser.first(), browser.mid(1) << url.toString(QUrl::FullyEncoded)))
            return;
    }
    openWithDesktopApplication(url, context, std::move(failed));
}

QString helpFilePath()
{
    return helpFilePath(QCoreApplication::applicationDirPath());
}

QString helpFilePath(const QString& programFolder, const QLocale& locale)
{
    const auto find = [&](const QString& name) -> QString {
        const QString beside = programFolder + QLatin1Char('/') + name;
        if (QFileInfo::exists(beside))
            return beside;
        // From /opt/app/bin the cleaned path is /opt/app/share/aurevant/ followed by the name.
        const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/aurevant/") + name);
        return QFileInfo::exists(installed) ? installed : QString();
    };
    // The user's languages in their order, as the translations are chosen; English is the page
    // without a language in its name.
    for (const QString& language : locale.uiLanguages()) {
        // Only the language counts, not script or country: "de-AT" looks for aurvox.de.html.
        const QString code = language.section(QLatin1Char('-'), 0, 0).toLower();
        // Stops at English instead of skipping it, so a user with English before German gets the
        // English page even where a German one exists.
        if (code == QLatin1String("en") || code == QLatin1String("c"))
            break;
        if (const QString page = find(QStringLiteral("aurvox.%1.html").arg(code)); !page.isEmpty())
            return page;
    }
    const QString page = find(QStringLiteral("aurvox.html"));
    return page.isEmpty() ? QDir::cleanPath(programFolder + QStringLiteral("/../share/aurevant/aurvox.html")) : page;
}

namespace {

// Copies the text into a QString at once, since strerror may reuse its buffer on the next call.
// The text comes in the encoding of the locale, hence the local 8-bit conversion.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes each missing folder of `folder` with mode 0700, as the XDG base directories want their
// own folders made; false with the reason when one cannot be made.
bool makePrivateFolders(const QString& folder, QString* reason)
{
    // The path is rebuilt from "/" part by part, so the folder has to be absolute; a relative one
    // would be made under the root.
    const QStringList parts = QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(path);
        // A part that exists already passes to the stat below, which follows links: a link to a
        // folder is accepted. The mode of an existing folder is left alone.
        if (::mkdir(name.constData(), 0700) == 0 || errno == EEXIST) {
            struct stat info { };
            if (::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                continue;
        }
        // If errno is still EEXIST, mkdir found something there that stat showed not to be a
        // folder, and "file exists" would mislead. ENOTDIR names the real obstacle.
        if (reason)
            *reason = QCoreApplication::translate("aurevant::SystemHelpers", "The folder %1 cannot be made: %2")
                          .arg(path, systemReason(errno == EEXIST ? ENOTDIR : errno));
        return false;
    }
    return true;
}

std::optional<dev_t> deviceOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// The nearest folder of `path` that exists, itself included.
QString existingFolderOf(QString path)
{
    // The test for "/" ends the climb, since the parent of the root is the root again.
    while (!QFileInfo(path).isDir() && path != QLatin1String("/"))
        path = QFileInfo(path).absolutePath();
    return path;
}

// The top folder of the file system that holds `path`: the last folder up whose device is the same.
QString mountTopOf(const QString& path)
{
    // Starts at the folder holding the file, not the file itself, so a link is judged by where it
    // lies. For /media/usb/a/b.txt on its own file system the climb goes from /media/usb/a to
    // /media/usb and stops there, as /media is on another device.
    QString folder = QFileInfo(path).absolutePath();
    const std::optional<dev_t> device = deviceOf(folder);
    while (folder != QLatin1String("/")) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (deviceOf(parent) != device)
            break;
        folder = parent;
    }
    return folder;
}

// A folder of the user's own, never a link.
bool isOwnFolder(const QString& path)
{
    struct stat info { };
    // lstat describes a link itself, so a link to a folder fails the folder test. The owner check
    // refuses a folder that another user made under the same name.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid();
}

// The trash at the top of another file system, made where desktops look for it.
QString topTrashFolder(const QString& top, QString* reason)
{
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat info { };
    // An administrator's shared trash counts only as a sticky folder, never a link.
    if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (info.st_mode & S_ISVTX)) {
        // For user 1000 this is .Trash/1000, and the fallback further down is .Trash-1000. The
        // result of mkdir is not looked at: the ownership check after it covers a new folder, an
        // existing one and a failure alike.
        const QString own = shared + QLatin1Char('/') + uid;
        ::mkdir(QFile::encodeName(own).constData(), 0700);
        if (isOwnFolder(own))
            return own;
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (isOwnFolder(own))
        return own;
    if (reason)
        *reason = QCoreApplication::translate("aurevant::SystemHelpers", "The file system of %1 has no trash of yours.")
                      .arg(top);
    return QString();
}

} // namespace

QString homeTrashFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG base directory rules have a relative path ignored, so it is treated like an unset
    // variable.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

// Picks a trash on the file's own file system, claims a free name there by creating the note, then
// renames the file into place. The file is moved, not copied, and after a failure in between the
// note is removed again.
std::optional<TrashedFile> moveToTrash(const QString& path, QString* reason)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat fileInfo { };
    // lstat lets a link be trashed as itself, even one that leads to nothing; the file it points
    // to is not touched.
    if (::lstat(QFile::encodeName(absolute).constData(), &fileInfo) != 0) {
        if (reason)
            *reason = systemReason(errno);
        return std::nullopt;
    }
    QString trash = homeTrashFolder();
    // The home trash takes what a rename can bring there; another file system has its own trash.
    QString storedPath = absolute;
    // The trash may not exist yet, so its nearest existing folder stands in for it. Rename works
    // only within one file system, hence the comparison of devices.
    if (deviceOf(existingFolderOf(trash)) != fileInfo.st_dev) {
        const QString top = mountTopOf(absolute);
        trash = topTrashFolder(top, reason);
        if (trash.isEmpty())
            return std::nullopt;
        storedPath = QDir(top).relativeFilePath(absolute);
    }
    const QString files = trash + QStringLiteral("/files");
    const QString notes = trash + QStringLiteral("/info");
    if (!makePrivateFolders(files, reason) || !makePrivateFolders(notes, reason))
        return std::nullopt;

    // The note is made first, exclusively: it claims the name in the trash.
    const QFileInfo original(absolute);
    const QString base = original.completeBaseName();
    const QString suffix = original.suffix().isEmpty() ? QString() : QLatin1Char('.') + original.suffix();
    // Percent-encoding keeps a line break in a file name from adding a line to the note. Slashes
    // are left as they are: "My Music/a.ogg" becomes "My%20Music/a.ogg".
    const QByteArray note = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(storedPath, "/") +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() +
        "\n";
    for (int number = 1; number < 10000; ++number) {
        // The number goes before the last extension: a second song.tar.gz is stored as
        // song.tar.2.gz, a third as song.tar.3.gz.
        const QString name =
            number == 1 ? original.fileName() : QStringLiteral("%1.%2%3").arg(base).arg(number).arg(suffix);
        const QString infoPath = notes + QLatin1Char('/') + name + QStringLiteral(".trashinfo");
        const QString trashedPath = files + QLatin1Char('/') + name;
        // O_EXCL makes the open fail with EEXIST when the note exists, so two programs trashing
        // the same name at once cannot both get it. The loser tries the next number.
        const int descriptor =
            ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            if (reason)
                *reason = systemReason(errno);
            return std::nullopt;
        }
        const bool written = ::write(descriptor, note.constData(), static_cast<size_t>(note.size())) == note.size();
        // Kept now because the close below may change errno.
        const int writeError = errno;
        ::close(descriptor);
        // A file left in files/ by another program without its note keeps its name.
        struct stat taken { };
        // Rename would silently replace a file already stored there, so the name is given up, its
        // note removed and the next number tried.
        if (written && ::lstat(QFile::encodeName(trashedPath).constData(), &taken) == 0) {
            QFile::remove(infoPath);
            continue;
        }
        if (written &&
            ::rename(QFile::encodeName(absolute).constData(), QFile::encodeName(trashedPath).constData()) == 0)
            return TrashedFile{absolute, trashedPath, infoPath};
        // Read before the note is removed, as that could overwrite the errno left by the rename.
        const int error = written ? errno : writeError;
        QFile::remove(infoPath);
        if (reason)
            *reason = systemReason(error);
        return std::nullopt;
    }
    // Reached when the names from the plain one up to number 9999 are taken.
    if (reason)
        *reason = systemReason(EEXIST);
    return std::nullopt;
}

// Undoes moveToTrash from its record. The note is removed last, so a failed restore leaves the
// trash entry complete and can be tried again.
bool restoreFromTrash(const TrashedFile& file, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    struct stat info { };
    // Rename would replace a newer file of that name without asking. lstat also notices a dangling
    // link there.
    if (::lstat(QFile::encodeName(file.originalPath).constData(), &info) == 0)
        return fail(QCoreApplication::translate("aurevant::SystemHelpers", "A file of that name is there again."));
    if (::lstat(QFile::encodeName(file.trashedPath).constData(), &info) != 0)
        return fail(QCoreApplication::translate("aurevant::SystemHelpers", "The file is no longer in the trash."));
    // The folder the file came from may have been deleted meanwhile, so it is made again before
    // the rename.
    if (!QDir().mkpath(QFileInfo(file.originalPath).absolutePath()) ||
        ::rename(QFile::encodeName(file.trashedPath).constData(), QFile::encodeName(file.originalPath).constData()) !=
            0)
        return fail(systemReason(errno));
    QFile::remove(file.infoPath);
    return true;
}

QString userConfigFolder()
{
    return cleanFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

// Takes the folder from user-dirs.dirs if a usable line is there, else Music in the home folder,
// and makes it when missing. The result is the home folder if that cannot be done.
QString musicFolder()
{
    const QString home = cleanFolder(QDir::homePath());
    // As xdg-user-dirs writes it: XDG_MUSIC_DIR="$HOME/Music", or an absolute path.
    QString folder;
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = home + QStringLiteral("/.config");
    QFile dirs(configHome + QStringLiteral("/user-dirs.dirs"));
    if (dirs.open(QIODevice::ReadOnly | QIODevice::Text)) {
        static const QRegularExpression line(QStringLiteral(R"re(^\s*XDG_MUSIC_DIR\s*=\s*"(.*)"\s*$)re"));
        while (!dirs.atEnd()) {
            const QRegularExpressionMatch match = line.match(QString::fromUtf8(dirs.readLine()).trimmed());
            if (!match.hasMatch())
                continue;
            QString value = match.captured(1);
            value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            // Skips the five characters of $HOME: with the home folder /home/a, "$HOME/Music"
            // becomes /home/a/Music.
            if (value.startsWith(QLatin1String("$HOME")))
                value = home + value.mid(5);
            // A relative value is ignored. The loop goes on after a match, so the last usable line
            // wins, as it would in a shell reading the file.
            if (QDir::isAbsolutePath(value))
                folder = cleanFolder(QDir::cleanPath(value));
        }
    }
    if (folder.isEmpty())
        folder = home + QStringLiteral("/Music");
    // xdg-user-dirs gives a folder it turned off as the home folder itself.
    if (folder == home || QFileInfo(folder).isDir())
        return folder;
    return QDir().mkpath(folder) ? folder : home;
}

QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "a.b/c" is returned unchanged, while
    // "a.b/c.ogg" gives "a.b/c".
    if (dot < 0 || dot < name.lastIndexOf(QLatin1Char('/')))
        return name;
    return name.left(dot);
}

QString timeOfDayText(const QDateTime& value)
{
    return value.time().toString(QStringLiteral("HH:mm:ss"));
}

// Expects a level of at least 1, for which the logarithm is finite. A quarter of full scale, 8192,
// gives -12.04 and so -12.
int levelToDecibels(int level)
{
    const int oldMode = std::fegetround();
    // nearbyint follows the current rounding mode, so round-to-nearest is set for this one call
    // and the caller's mode put back afterwards.
    std::fesetround(FE_TONEAREST);
    const double db = std::nearbyint(20.0 * std::log10(static_cast<double>(level) / 32768.0));
    std::fesetround(oldMode);
    return static_cast<int>(db);
}

int decibelsToLevel(double decibels)
{
    // A NaN would pass through clamp unchanged, and turning it into an int is undefined, so it
    // becomes the lowest level here.
    if (std::isnan(decibels))
        return 1;
    // Capping at 0 dB first keeps the power from overflowing on large input. For -20 the result is
    // 32768 × 0.1 = 3276.8, rounded to 3277; for -100 it rounds to 0 and the clamp lifts it to 1.
    const double level = std::round(32768.0 * std::pow(10.0, std::min(decibels, 0.0) / 20.0));
    return static_cast<int>(std::clamp(level, 1.0, 32768.0));
}

bool isNewerVersion(const QString& offered, const QString& current)
{
    if (!offered.contains(QLatin1Char('.')) || !current.contains(QLatin1Char('.')))
        return false;
    return versionParts(current) < versionParts(offered);
}

} // namespace aurevant
