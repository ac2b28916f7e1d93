#include "settings/systemhelpers.h"

#include "settings/browsercommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <stdexcept>

namespace aurevant {

namespace {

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
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Quotes an argument of a desktop entry's Exec key.
QString quotedExecArgument(const QString& argument)
{
    QString escaped = argument;
    for (const char* special : {"\\", "\"", "`", "$"})
        escaped.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    escaped.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The four parts of a version a.b.c.d, compared part by part: weighing them into one number
// would let a part of 100 or more carry into the next.
std::array<qulonglong, 4> versionParts(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4)
        throw std::invalid_argument("'" + version.toStdString() + "' is not a version a.b.c.d");
    std::array<qulonglong, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const QString& part = parts[static_cast<qsizetype>(i)];
        bool ok = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
        if (ok)
            numbers[i] = part.toULongLong(&ok, 10);
        if (!ok)
            throw std::invalid_argument("'" + version.toStdString() + "' is not a version a.b.c.d");
    }
    return numbers;
}

} // namespace

bool isAutostartEnabled()
{
    QFile entry(autostartEntryPath());
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The desktop's own startup settings switch an entry off without removing it.
    const auto isFalse = [](const QString& value) { return value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0; };
    const auto isTrue = [](const QString& value) { return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; };
    bool runs = false;
    QTextStream in(&entry);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("Exec") && !value.isEmpty())
            runs = true;
        else if ((key == QLatin1String("Hidden") && isTrue(value)) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") && isFalse(value)))
            return false;
    }
    return runs;
}

void setAutostartEnabled(bool on)
{
    const QString path = autostartEntryPath();
    if (!on) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&entry);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Aurevant\n"
        << "Exec=" << quotedExecArgument(QCoreApplication::applicationFilePath()) << "\n"
        << "X-GNOME-Autostart-enabled=true\n";
    out.flush();
    entry.commit();
}

void openWithDesktopApplication(
    const QUrl& address, QObject* context, std::function<void(const QString& reason)> failed)
{
    auto* opener = new QProcess(context);
    // Nothing of the opener's or of the application it starts is read: no pipe is left to break
    // once the opener is gone.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Always told from the event loop, also when the start fails at once.
    const auto report = [opener, failed = std::move(failed)](const QString& reason) {
        QMetaObject::invokeMethod(
            opener,
            [opener, failed, reason] {
                opener->deleteLater();
                failed(reason);
            },
            Qt::QueuedConnection);
    };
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
        QObject::disconnect(opener, nullptr, nullptr, nullptr);
        if (opener->state() != QProcess::NotRunning) {
            opener->kill();
            opener->waitForFinished();
        }
    });
    opener->start(QStringLiteral("xdg-open"),
        {address.isLocalFile() ? address.toLocalFile() : address.toString(QUrl::FullyEncoded)});
}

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
        const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/aurevant/") + name);
        return QFileInfo::exists(installed) ? installed : QString();
    };
    // The user's languages in their order, as the translations are chosen; English is the page
    // without a language in its name.
    for (const QString& language : locale.uiLanguages()) {
        const QString code = language.section(QLatin1Char('-'), 0, 0).toLower();
        if (code == QLatin1String("en") || code == QLatin1String("c"))
            break;
        if (const QString page = find(QStringLiteral("aurvox.%1.html").arg(code)); !page.isEmpty())
            return page;
    }
    const QString page = find(QStringLiteral("aurvox.html"));
    return page.isEmpty() ? QDir::cleanPath(programFolder + QStringLiteral("/../share/aurevant/aurvox.html")) : page;
}

bool moveToTrash(const QString& path)
{
    return QFile::moveToTrash(path);
}

QString userConfigFolder()
{
    return cleanFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString musicFolder()
{
    QString folder = cleanFolder(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = cleanFolder(QDir::homePath());
    return folder;
}

QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < name.lastIndexOf(QLatin1Char('/')))
        return name;
    return name.left(dot);
}

QString timeOfDayText(const QDateTime& value)
{
    return value.time().toString(QStringLiteral("HH:mm:ss"));
}

int levelToDecibels(int level)
{
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double db = std::nearbyint(20.0 * std::log10(static_cast<double>(level) / 32768.0));
    std::fesetround(oldMode);
    return static_cast<int>(db);
}

int decibelsToLevel(double decibels)
{
    if (std::isnan(decibels))
        return 1;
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
