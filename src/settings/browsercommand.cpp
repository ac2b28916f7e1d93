/*
 * Finds the command line of the desktop's default browser in two stages: first the id of its
 * desktop entry, then the Exec value inside that entry. The id comes from a short run of
 * xdg-settings, or from the mimeapps.list files when that yields nothing. The entry's text then
 * goes through desktopExecCommand, which undoes the string escapes before it drops the field
 * codes. A stage that fails hands on an empty string, and the calls block until they have an
 * answer.
 */
#include "settings/browsercommand.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace aurevant {

namespace {

// A desktop that does not answer quickly has no usable answer.
constexpr int kXdgSettingsTimeoutMs = 3000;

QString desktopIdFromXdgSettings()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    if (tool.isEmpty())
        return QString();
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    // This is also false when the tool could not be started. After a timeout the child is killed
    // and then waited for, so that it has ended before the QProcess goes out of scope.
    if (!process.waitForFinished(kXdgSettingsTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    // One id is expected, so further lines of output are dropped along with the line end.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The values of one key in one group of an ini-style file such as mimeapps.list.
QString iniValue(const QString& path, const QString& group, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inGroup = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A position of 0 means an empty key and -1 no equals sign, so both are passed over. Only
        // the first equals sign divides the line; later ones belong to the value.
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

QString desktopIdFromMimeApps()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // The type is the outer loop, so a handler for http in the last folder wins over one for https
    // in the first.
    for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https", "text/html"}) {
        for (const QString& folder : folders) {
            const QString value = iniValue(
                folder + QStringLiteral("/mimeapps.list"), QStringLiteral("Default Applications"), QLatin1String(type));
            // A value may list several ids in order of preference: "a.desktop;b.desktop;" gives
            // "a.desktop".
            const QString first = value.section(QLatin1Char(';'), 0, 0).trimmed();
            if (!first.isEmpty())
                return first;
        }
    }
    return QString();
}

// Desktop entry strings escape blanks and backslashes; the quoting of Exec comes after that.
QString unescapeEntryValue(const QString& value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has no partner and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case '\\':
            result += QLatin1Char('\\');
            break;
        default:
            // An unknown pair stays whole, so a backslash before a double quote is still there for
            // the quoting of Exec.
            result += c;
            result += next;
        }
    }
    return result;
}

} // namespace

QString desktopExecCommand(const QString& desktopEntryText)
{
    QString exec;
    bool inEntry = false;
    for (const QString& raw : desktopEntryText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // The rest after "Exec" must begin with the equals sign, which accepts "Exec = x" but not
        // a longer key that merely starts the same.
        if (inEntry && line.startsWith(QLatin1String("Exec")) && line.mid(4).trimmed().startsWith(QLatin1Char('='))) {
            exec = unescapeEntryValue(line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed());
            break;
        }
    }

    QString command;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        // With "player --gain=50%% %u" the double sign leaves one "%", the "%u" vanishes, and the
        // final trim removes the blank before it: "player --gain=50%".
        if (exec[i] != QLatin1Char('%')) {
            command += exec[i];
            continue;
        }
        if (i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%'))
            command += QLatin1Char('%');
        ++i; // a field code stands for what the launcher would fill in; nothing here fills it
    }
    return command.trimmed();
}

QString browserCommand()
{
    QString id = desktopIdFromXdgSettings();
    if (id.isEmpty())
        id = desktopIdFromMimeApps();
    // The id is used as a plain file name; with a slash it could lead the lookup out of the
    // applications folders.
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return QString();
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (entry.isEmpty())
        return QString();
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return desktopExecCommand(QString::fromUtf8(file.readAll()));
}

} // namespace aurevant
