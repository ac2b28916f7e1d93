#include "settings/config.h"

#include "settings/systemhelpers.h"

#include <QCoreApplication>
#include <QDir>

void defaultsettings(Config& config)
{
    const int keptDeletetime = config.deletetime;
    const QString keptDatafolder = config.datafolder;
    config = Config{};
    config.deletetime = keptDeletetime;
    config.datafolder = keptDatafolder;
    config.programdir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();
    config.outputdir = musicfolder();
}
