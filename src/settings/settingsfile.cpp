#include "settings/settingsfile.h"

#include "base/messages.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"
#include "settings/xmlfile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

constexpr const char* kColumnAttributes[] = {"c0", "c1", "c2", "c3", "c4", "c5"};

void readRecord(const xmlNode* root, Config& c)
{
    if (const xmlNode* flac = childElement(root, "flac"))
        c.flaclevel = required(intAttribute(flac, "level"));
    c.oggquality = required(intAttribute(childElement(root, "ogg"), "quality"));
    c.mp3bitrate = required(intAttribute(childElement(root, "mp3"), "bitrate"));

    const xmlNode* autoname = childElement(root, "autoname");
    c.autoname = required(boolAttribute(autoname, "enabled"));
    c.expression = textAttribute(autoname, "expression").value_or(QStringLiteral("track-DD-MM-YY_HH-NN-SS"));
    c.startnumber = textAttribute(autoname, "number") ? required(intAttribute(autoname, "number")) : 100;
    c.counter = 0;

    c.codec = required(intAttribute(childElement(root, "codec"), "index"));
    c.outputdir = required(textAttribute(childElement(root, "archive"), "dir"));
    c.programdir = required(textAttribute(childElement(root, "path"), "dir"));
    c.stayontop = required(boolAttribute(childElement(root, "stayontop"), "enabled"));
    c.minstartup = required(boolAttribute(childElement(root, "minstartup"), "enabled"));
    c.display = required(intAttribute(childElement(root, "display"), "index"));
    c.pauserecord = required(boolAttribute(childElement(root, "pauserecord"), "enabled"));
    c.hotkeys = required(boolAttribute(childElement(root, "hotkeys"), "enabled"));
    c.scheduler = required(boolAttribute(childElement(root, "scheduler"), "enabled"));

    const xmlNode* vox = childElement(root, "vox");
    c.vox = required(boolAttribute(vox, "enabled"));
    c.threshold = required(intAttribute(vox, "threshold"));
    if (c.threshold == 0)
        c.threshold = 1;
    c.silence = required(intAttribute(vox, "silence"));

    const xmlNode* mixer = childElement(root, "mixer");
    c.playbackvolume = required(intAttribute(mixer, "playback"));
    c.recordlevel = required(intAttribute(mixer, "record"));
    if (c.recordlevel > 100)
        c.recordlevel /= 655; // a level stored on the scale 0 to 65535

    const xmlNode* splitter = childElement(root, "splitter");
    c.splitter = required(boolAttribute(splitter, "enabled"));
    c.timelimit = required(intAttribute(splitter, "timelimit"));
    const xmlNode* position = childElement(root, "position");
    c.windowx = required(intAttribute(position, "x"));
    c.windowy = required(intAttribute(position, "y"));
    const xmlNode* columns = childElement(root, "columns");
    for (std::size_t i = 0; i < c.columns.size(); ++i)
        c.columns[i] = required(intAttribute(columns, kColumnAttributes[i]));

    const xmlNode* confirmations = childElement(root, "confirmations");
    c.ask = confirmations ? required(boolAttribute(confirmations, "ask")) : true;
    if (const xmlNode* autostop = childElement(root, "autostop")) {
        c.autostop = required(boolAttribute(autostop, "enabled"));
        c.autostoptime = required(intAttribute(autostop, "timelimit"));
    } else {
        c.autostop = false;
        c.autostoptime = 600;
    }
    if (const xmlNode* autodelete = childElement(root, "autodelete")) {
        c.autodelete = required(boolAttribute(autodelete, "enabled"));
        c.deletetime = required(intAttribute(autodelete, "deletetime"));
    } else {
        c.autodelete = false;
        c.deletetime = 1;
    }
    const xmlNode* checkupdates = childElement(root, "checkupdates");
    c.checkupdates = checkupdates ? required(boolAttribute(checkupdates, "enabled")) : true;
}

// Values that index tables or divide time must stay in range, whatever the file says.
void keepInRange(Config& c)
{
    if (c.codec < 0 || c.codec > 3)
        c.codec = 0;
    c.mp3bitrate = std::clamp(c.mp3bitrate, 0, 10);
    c.oggquality = std::clamp(c.oggquality, 0, 10);
    c.flaclevel = std::clamp(c.flaclevel, 0, 8);
    c.threshold = std::clamp(c.threshold, 1, 32768);
    c.timelimit = std::max(c.timelimit, 1);
}

} // namespace

QString datafolderpath()
{
    return appdatafolder() + QStringLiteral("/Velmora/Aurevant/");
}

void loadsettings(const QString& fileName, Config& config, UserMessages& messages)
{
    const QString folder = datafolderpath();
    QDir().mkpath(folder);
    config.datafolder = folder;

    const QString path = folder + fileName;
    if (!QFile::exists(path)) {
        defaultsettings(config);
        return;
    }

    QString error;
    bool complete = false;
    if (const auto file = XmlFile::load(path, &error)) {
        const xmlNode* root = file->root();
        if (xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("Config")) == 0) {
            try {
                readRecord(root, config);
                complete = true;
            } catch (const MissingXmlValue&) {
            }
        }
    }
    if (!complete) {
        messages.showMessage(UserMessages::Icon::Information, QString(),
            QStringLiteral("Error loading settings. Default settings will be restored"));
        QFile::remove(path);
        defaultsettings(config);
        return;
    }
    keepInRange(config);
}

void savesettings(const QString& fileName, const Config& c)
{
    XmlFile file("Config");
    xmlNode* root = file.root();

    setAttribute(addElement(root, "flac"), "level", c.flaclevel);
    setAttribute(addElement(root, "ogg"), "quality", c.oggquality);
    setAttribute(addElement(root, "mp3"), "bitrate", c.mp3bitrate);
    xmlNode* autoname = addElement(root, "autoname");
    setAttribute(autoname, "enabled", c.autoname);
    setAttribute(autoname, "expression", c.expression);
    setAttribute(autoname, "number", c.startnumber);
    setAttribute(addElement(root, "codec"), "index", c.codec);
    setAttribute(addElement(root, "archive"), "dir", c.outputdir);
    setAttribute(addElement(root, "path"), "dir", c.programdir);
    setAttribute(addElement(root, "stayontop"), "enabled", c.stayontop);
    setAttribute(addElement(root, "minstartup"), "enabled", c.minstartup);
    setAttribute(addElement(root, "display"), "index", c.display);
    setAttribute(addElement(root, "pauserecord"), "enabled", c.pauserecord);
    setAttribute(addElement(root, "hotkeys"), "enabled", c.hotkeys);
    xmlNode* scheduler = addElement(root, "scheduler");
    setAttribute(scheduler, "enabled", c.scheduler);
    setAttribute(scheduler, "numevents", c.numevents);
    xmlNode* vox = addElement(root, "vox");
    setAttribute(vox, "enabled", c.vox);
    setAttribute(vox, "threshold", c.threshold);
    setAttribute(vox, "silence", c.silence);
    setAttribute(vox, "autodelete", c.autodelete);
    setAttribute(vox, "deletetime", c.deletetime);
    xmlNode* autodelete = addElement(root, "autodelete");
    setAttribute(autodelete, "enabled", c.autodelete);
    setAttribute(autodelete, "deletetime", c.deletetime);
    xmlNode* mixer = addElement(root, "mixer");
    setAttribute(mixer, "playback", c.playbackvolume);
    setAttribute(mixer, "record", c.recordlevel);
    xmlNode* splitter = addElement(root, "splitter");
    setAttribute(splitter, "enabled", c.splitter);
    setAttribute(splitter, "timelimit", c.timelimit);
    xmlNode* autostop = addElement(root, "autostop");
    setAttribute(autostop, "enabled", c.autostop);
    setAttribute(autostop, "timelimit", c.autostoptime);
    xmlNode* position = addElement(root, "position");
    setAttribute(position, "x", c.windowx);
    setAttribute(position, "y", c.windowy);
    xmlNode* columns = addElement(root, "columns");
    for (std::size_t i = 0; i < c.columns.size(); ++i)
        setAttribute(columns, kColumnAttributes[i], c.columns[i]);
    setAttribute(addElement(root, "confirmations"), "ask", c.ask);
    setAttribute(addElement(root, "checkupdates"), "enabled", c.checkupdates);

    QString error;
    const QString path = datafolderpath() + fileName;
    if (!file.save(path, &error))
        throw SettingsSaveError(QStringLiteral("Can not save the settings to %1: %2").arg(path, error));
}
