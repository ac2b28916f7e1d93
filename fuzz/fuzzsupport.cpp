/*
 * Puts each fuzz input on disk for the settings loaders: the first writeInput makes a temporary
 * configuration folder for the process, and later ones overwrite files there.
 */
#include "fuzzsupport.h"

#include "settings/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace aurevant {

QString fuzzDataFolder()
{
    // The variable is set before dataFolderPath is asked for the folder.
    static const QString folder = [] {
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        QDir().mkpath(dataFolderPath());
        return dataFolderPath();
    }();
    return folder;
}

QString writeInput(const char* fileName, const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzzDataFolder() + QLatin1String(fileName);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

} // namespace aurevant
