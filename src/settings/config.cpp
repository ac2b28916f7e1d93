/*
 * Resets a settings record by assigning a fresh Config over it, so the two fields to keep are
 * copied out beforehand and the folders known only at run time are filled in afterwards.
 */
#include "settings/config.h"

#include "settings/systemhelpers.h"

#include <QCoreApplication>
#include <QDir>

namespace aurevant {

void resetToDefaults(Config& config)
{
    const int keptDeletetime = config.shortestTrackSeconds;
    const QString keptDatafolder = config.dataFolder;
    config = Config{};
    config.shortestTrackSeconds = keptDeletetime;
    config.dataFolder = keptDatafolder;
    config.programFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();
    config.outputFolder = musicFolder();
}

} // namespace aurevant
