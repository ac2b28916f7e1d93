/*
 * Moves the user's settings between a Config record and an XML file in the per-user data folder.
 * Loading parses the file, copies its elements field by field into the record and then forces the
 * values that need limits into range; a file that fails on the way is set aside and the defaults
 * take over. Saving builds the complete XML tree in memory and hands it to XmlFile to write.
 * Reader and writer share no table of fields, so the element and attribute names must match in
 * both, and a field added to one needs its counterpart in the other.
 */
#include "settings/settingsfile.h"

#include "base/messages.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"
#include "settings/xmlfile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>

namespace aurevant {

namespace {

// Index i names the attribute for schedulerColumns[i], both when reading and when writing, so
// there must be at least as many names here as that array has elements.
constexpr const char* kColumnAttributes[] = {"c0", "c1", "c2", "c3", "c4", "c5"};

// Fills the record in place, so a MissingXmlValue halfway leaves a mixture of new and old values
// that the caller has to discard. Elements read with required() and no fallback must be in every
// file. A new setting needs a fallback for a missing element, or each file saved before it existed
// would count as damaged and all its settings would be reset.
void readRecord(const xmlNode* root, Config& c)
{
    // Without this element the level keeps whatever the record held before the call.
    if (const xmlNode* flac = childElement(root, "flac"))
        c.flacLevel = required(intAttribute(flac, "level"));
    c.oggQuality = required(intAttribute(childElement(root, "ogg"), "quality"));
    c.mp3BitrateIndex = required(intAttribute(childElement(root, "mp3"), "bitrate"));

    const xmlNode* autoName = childElement(root, "autoname");
    c.autoName = required(boolAttribute(autoName, "enabled"));
    // The fallback pattern applies only when the attribute is missing, and it differs from the
    // default that Config gives the field.
    c.expression = textAttribute(autoName, "expression").value_or(QStringLiteral("track-DD-MM-YY_HH-NN-SS"));
    // An absent number means 100, but one that is present and yields no integer abandons the whole
    // load.
    c.startNumber = textAttribute(autoName, "number") ? required(intAttribute(autoName, "number")) : 100;
    c.counter = 0;

    c.codec = required(intAttribute(childElement(root, "codec"), "index"));
    c.outputFolder = required(textAttribute(childElement(root, "archive"), "dir"));
    c.programFolder = required(textAttribute(childElement(root, "path"), "dir"));
    c.stayOnTop = required(boolAttribute(childElement(root, "stayontop"), "enabled"));
    c.startMinimised = required(boolAttribute(childElement(root, "minstartup"), "enabled"));
    c.spectrumMode = required(intAttribute(childElement(root, "display"), "index"));
    c.pauseAtStart = required(boolAttribute(childElement(root, "pauserecord"), "enabled"));
    // The attribute is called "enabled" but carries the flag that switches the hotkeys off.
    // saveSettings writes it the same way round, so inverting one side alone would flip the
    // setting at every restart.
    c.hotkeysDisabled = required(boolAttribute(childElement(root, "hotkeys"), "enabled"));
    c.schedulerEnabled = required(boolAttribute(childElement(root, "scheduler"), "enabled"));

    const xmlNode* vox = childElement(root, "vox");
    c.vox = required(boolAttribute(vox, "enabled"));
    c.threshold = required(intAttribute(vox, "threshold"));
    if (c.threshold == 0)
        c.threshold = 1;
    c.silenceSeconds = required(intAttribute(vox, "silence"));

    const xmlNode* mixer = childElement(root, "mixer");
    c.playbackVolume = required(intAttribute(mixer, "playback"));
    c.recordLevel = required(intAttribute(mixer, "record"));
    // Only values above 100 are taken for the larger scale. Integer division maps 65535 to 100 and
    // 32768 to 50; a level of 80 passes unchanged.
    if (c.recordLevel > 100)
        c.recordLevel /= 655; // a level stored on the scale 0 to 65535

    const xmlNode* splitter = childElement(root, "splitter");
    c.splitByTime = required(boolAttribute(splitter, "enabled"));
    c.splitSeconds = required(intAttribute(splitter, "timelimit"));
    const xmlNode* position = childElement(root, "position");
    c.windowX = required(intAttribute(position, "x"));
    c.windowY = required(intAttribute(position, "y"));
    const xmlNode* columns = childElement(root, "columns");
    // All the columns are needed: one missing width fails the load like any other required value.
    for (std::size_t i = 0; i < c.schedulerColumns.size(); ++i)
        c.schedulerColumns[i] = required(intAttribute(columns, kColumnAttributes[i]));

    // From here on, a missing element mostly stands for a default, while an element that is
    // present must still carry its required attributes. Each default is written out here instead
    // of being left to the record, which may hold values from before the call.
    const xmlNode* confirmations = childElement(root, "confirmations");
    c.confirmExit = confirmations ? required(boolAttribute(confirmations, "ask")) : true;
    if (const xmlNode* autoStop = childElement(root, "autostop")) {
        c.autoStop = required(boolAttribute(autoStop, "enabled"));
        c.autoStopSeconds = required(intAttribute(autoStop, "timelimit"));
    } else {
        c.autoStop = false;
        c.autoStopSeconds = 600;
    }
    // Here the fallback for the shortest track is 1 second, not the 0 that a fresh Config starts
    // with.
    if (const xmlNode* deleteShortTracks = childElement(root, "autodelete")) {
        c.deleteShortTracks = required(boolAttribute(deleteShortTracks, "enabled"));
        c.shortestTrackSeconds = required(intAttribute(deleteShortTracks, "deletetime"));
    } else {
        c.deleteShortTracks = false;
        c.shortestTrackSeconds = 1;
    }
    const xmlNode* checkForUpdates = childElement(root, "checkupdates");
    c.checkForUpdates = checkForUpdates ? required(boolAttribute(checkForUpdates, "enabled")) : true;
    const xmlNode* update = childElement(root, "update");
    c.updateAddress = update ? required(textAttribute(update, "address")) : defaultUpdateAddress();
    const xmlNode* preRoll = childElement(root, "preroll");
    c.preRollMs = preRoll ? required(intAttribute(preRoll, "ms")) : 500;
    const xmlNode* opus = childElement(root, "opus");
    c.opusKbps = opus ? required(intAttribute(opus, "bitrate")) : 96;
    const xmlNode* loudnessTags = childElement(root, "loudnesstags");
    c.writeLoudnessTags = loudnessTags ? required(boolAttribute(loudnessTags, "enabled")) : true;
    // Start from a fresh choice, so that a file without this element does not keep the source the
    // record held before.
    c.source = SourceChoice();
    if (const xmlNode* source = childElement(root, "source")) {
        c.source.kind = sourceKindFromNumber(required(intAttribute(source, "kind")));
        c.source.device = textAttribute(source, "device").value_or(QString());
        c.source.application = textAttribute(source, "application").value_or(QString());
        // Files from before the mix had its own settings keep the mix as it was.
        c.source.separateTracks = boolAttribute(source, "tracks").value_or(false);
        c.source.removeEcho = boolAttribute(source, "echo").value_or(true);
        c.source.reduceNoise = boolAttribute(source, "noise").value_or(false);
        // The balance is limited on the spot, to the same distance either side of 0; keepInRange
        // does not look at the source.
        c.source.balance = std::clamp(intAttribute(source, "balance").value_or(0), -kBalanceLimit, kBalanceLimit);
        c.source.url = textAttribute(source, "url").value_or(QString());
        // A station whose address could not be asked for records nothing: the default output does.
        if (c.source.kind == SourceChoice::Kind::Stream && !isStreamAddress(c.source.url))
            c.source = SourceChoice();
    }
    // The defaults go in first and the stored keys replace them one by one, so a command whose
    // attribute is absent from the file keeps its default shortcut.
    c.shortcuts = defaultShortcuts();
    if (const xmlNode* shortcuts = childElement(root, "shortcuts")) {
        for (int i = 0; i < kHotkeyCommands; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (std::optional<QString> keys = textAttribute(shortcuts, kShortcutNames[at]))
                c.shortcuts[at] = *keys;
        }
    }
    const xmlNode* editor = childElement(root, "editor");
    c.editorCommand = editor ? textAttribute(editor, "command").value_or(QString()) : QString();
    const xmlNode* replay = childElement(root, "replay");
    c.replayMinutes = replay ? required(intAttribute(replay, "minutes")) : 0;
    const xmlNode* trackSplit = childElement(root, "tracksplit");
    c.splitAtTrackChanges = trackSplit ? required(boolAttribute(trackSplit, "enabled")) : false;
    const xmlNode* postRoll = childElement(root, "postroll");
    // keepInRange later limits this to the silence time: with silenceSeconds at 2, a stored 3000
    // ms becomes 2000. That limit is worked out in milliseconds, so the seconds are first capped
    // at INT_MAX / 1000 to keep the multiplication within an int.
    c.postRollMs = postRoll ? required(intAttribute(postRoll, "ms")) : 500;
    const xmlNode* chapters = childElement(root, "chapters");
    c.chapters = chapters ? required(boolAttribute(chapters, "enabled")) : false;
    // Unlike "enabled", this attribute may be missing from an existing element and then counts as
    // off.
    c.chapterPassages = chapters ? boolAttribute(chapters, "passages").value_or(false) : false;
    const xmlNode* afterRecording = childElement(root, "afterrecording");
    c.afterRecordingCommand = afterRecording ? textAttribute(afterRecording, "command").value_or(QString()) : QString();
    const xmlNode* alarms = childElement(root, "alarms");
    c.notifyWhileShown = alarms ? boolAttribute(alarms, "notifyshown").value_or(false) : false;
    c.silenceAlarmMinutes = alarms ? intAttribute(alarms, "silenceminutes").value_or(2) : 2;
    const xmlNode* browser = childElement(root, "browser");
    c.confirmDelete = browser ? boolAttribute(browser, "confirmdelete").value_or(true) : true;
}

// Values that index tables or divide time must stay in range, whatever the file says.
void keepInRange(Config& c)
{
    // An unknown codec falls back to the first one instead of the nearest: 7 becomes 0, not 4.
    if (c.codec < 0 || c.codec > 4)
        c.codec = 0;
    c.mp3BitrateIndex = std::clamp(c.mp3BitrateIndex, 0, 10);
    c.oggQuality = std::clamp(c.oggQuality, 0, 10);
    c.flacLevel = std::clamp(c.flacLevel, 0, 8);
    c.threshold = std::clamp(c.threshold, 1, 32768);
    // At least one second, since the split time must not reach zero; there is no upper limit.
    c.splitSeconds = std::max(c.splitSeconds, 1);
    // An address of nothing but blanks counts as none.
    if (c.updateAddress.trimmed().isEmpty())
        c.updateAddress = defaultUpdateAddress();
    c.spectrumMode = std::clamp(c.spectrumMode, 0, 10); // the spectrum display's eleven pictures
    c.preRollMs = std::clamp(c.preRollMs, 0, 2000);
    c.opusKbps = std::clamp(c.opusKbps, 32, 256);
    c.replayMinutes = std::clamp(c.replayMinutes, 0, kMaxReplayMinutes);
    // The post-roll is part of the silence that ends a passage.
    c.postRollMs = std::clamp(c.postRollMs, 0, std::clamp(c.silenceSeconds, 0, INT_MAX / 1000) * 1000);
    // 0 stays allowed because it switches the alarm off; negative values end up there too.
    c.silenceAlarmMinutes = std::clamp(c.silenceAlarmMinutes, 0, kMaxSilenceAlarmMinutes);
}

} // namespace

// Callers append a file name directly to the result, so the trailing slash has to stay.
QString dataFolderPath()
{
    return userConfigFolder() + QStringLiteral("/Velmora/Aurevant/");
}

// Ends in one of three ways: the file's values brought into range, silent defaults when there is
// no file, or a message and defaults when the file cannot be used. The data folder is created and
// recorded first, so both hold in all three cases.
void loadSettings(const QString& fileName, Config& config, UserMessages& messages)
{
    const QString folder = dataFolderPath();
    QDir().mkpath(folder);
    // Set before either reset below, which leaves this field alone.
    config.dataFolder = folder;

    const QString path = folder + fileName;
    if (!QFile::exists(path)) {
        resetToDefaults(config);
        return;
    }

    QString error;
    // Turns true only after readRecord has returned. A file that does not parse, a root element
    // other than "Config" and a missing required value therefore all take the same path below.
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
        // Never removed without its copy: the next save would replace it anyway.
        if (keepDamagedCopy(path))
            QFile::remove(path);
        // Also wipes what readRecord had stored before it gave up, apart from the two fields that
        // resetToDefaults spares.
        resetToDefaults(config);
        return;
    }
    // Runs only on values from a file; the defaults do not pass through here.
    keepInRange(config);
}

// Leaves the record untouched and writes nothing to disk until the tree is complete.
void saveSettings(const QString& fileName, const Config& c)
{
    XmlFile file("Config");
    xmlNode* root = file.root();

    setAttribute(addElement(root, "flac"), "level", c.flacLevel);
    setAttribute(addElement(root, "ogg"), "quality", c.oggQuality);
    setAttribute(addElement(root, "mp3"), "bitrate", c.mp3BitrateIndex);
    xmlNode* autoName = addElement(root, "autoname");
    setAttribute(autoName, "enabled", c.autoName);
    setAttribute(autoName, "expression", c.expression);
    setAttribute(autoName, "number", c.startNumber);
    setAttribute(addElement(root, "codec"), "index", c.codec);
    setAttribute(addElement(root, "archive"), "dir", c.outputFolder);
    setAttribute(addElement(root, "path"), "dir", c.programFolder);
    setAttribute(addElement(root, "stayontop"), "enabled", c.stayOnTop);
    setAttribute(addElement(root, "minstartup"), "enabled", c.startMinimised);
    setAttribute(addElement(root, "display"), "index", c.spectrumMode);
    setAttribute(addElement(root, "pauserecord"), "enabled", c.pauseAtStart);
    setAttribute(addElement(root, "hotkeys"), "enabled", c.hotkeysDisabled);
    xmlNode* scheduler = addElement(root, "scheduler");
    setAttribute(scheduler, "enabled", c.schedulerEnabled);
    // readRecord does not read this count back; the record's eventCount is not restored from the
    // settings file.
    setAttribute(scheduler, "numevents", c.eventCount);
    xmlNode* vox = addElement(root, "vox");
    setAttribute(vox, "enabled", c.vox);
    setAttribute(vox, "threshold", c.threshold);
    setAttribute(vox, "silence", c.silenceSeconds);
    // The same two values follow in the "autodelete" element, and that is where readRecord takes
    // them from.
    setAttribute(vox, "autodelete", c.deleteShortTracks);
    setAttribute(vox, "deletetime", c.shortestTrackSeconds);
    xmlNode* deleteShortTracks = addElement(root, "autodelete");
    setAttribute(deleteShortTracks, "enabled", c.deleteShortTracks);
    setAttribute(deleteShortTracks, "deletetime", c.shortestTrackSeconds);
    xmlNode* mixer = addElement(root, "mixer");
    setAttribute(mixer, "playback", c.playbackVolume);
    setAttribute(mixer, "record", c.recordLevel);
    xmlNode* splitter = addElement(root, "splitter");
    setAttribute(splitter, "enabled", c.splitByTime);
    setAttribute(splitter, "timelimit", c.splitSeconds);
    xmlNode* autoStop = addElement(root, "autostop");
    setAttribute(autoStop, "enabled", c.autoStop);
    setAttribute(autoStop, "timelimit", c.autoStopSeconds);
    xmlNode* position = addElement(root, "position");
    setAttribute(position, "x", c.windowX);
    setAttribute(position, "y", c.windowY);
    xmlNode* columns = addElement(root, "columns");
    for (std::size_t i = 0; i < c.schedulerColumns.size(); ++i)
        setAttribute(columns, kColumnAttributes[i], c.schedulerColumns[i]);
    setAttribute(addElement(root, "confirmations"), "ask", c.confirmExit);
    setAttribute(addElement(root, "checkupdates"), "enabled", c.checkForUpdates);
    setAttribute(addElement(root, "update"), "address", c.updateAddress);
    setAttribute(addElement(root, "preroll"), "ms", c.preRollMs);
    setAttribute(addElement(root, "opus"), "bitrate", c.opusKbps);
    setAttribute(addElement(root, "loudnesstags"), "enabled", c.writeLoudnessTags);
    xmlNode* source = addElement(root, "source");
    // Stored as the enumerator's number and turned back by sourceKindFromNumber, so the two must
    // agree on the numbering.
    setAttribute(source, "kind", static_cast<int>(c.source.kind));
    setAttribute(source, "device", c.source.device);
    setAttribute(source, "application", c.source.application);
    setAttribute(source, "tracks", c.source.separateTracks ? 1 : 0);
    setAttribute(source, "echo", c.source.removeEcho ? 1 : 0);
    setAttribute(source, "noise", c.source.reduceNoise ? 1 : 0);
    setAttribute(source, "balance", c.source.balance);
    // The address is written only while a station is the chosen source. With another kind
    // selected, an address still in the record is not saved and comes back empty at the next load.
    if (c.source.kind == SourceChoice::Kind::Stream)
        setAttribute(source, "url", c.source.url);
    xmlNode* shortcuts = addElement(root, "shortcuts");
    // The names and the shortcuts run in parallel by command index, in the same order as
    // readRecord uses.
    for (int i = 0; i < kHotkeyCommands; ++i)
        setAttribute(shortcuts, kShortcutNames[static_cast<std::size_t>(i)], c.shortcuts[static_cast<std::size_t>(i)]);
    setAttribute(addElement(root, "editor"), "command", c.editorCommand);
    setAttribute(addElement(root, "replay"), "minutes", c.replayMinutes);
    setAttribute(addElement(root, "tracksplit"), "enabled", c.splitAtTrackChanges);
    setAttribute(addElement(root, "postroll"), "ms", c.postRollMs);
    xmlNode* chapters = addElement(root, "chapters");
    setAttribute(chapters, "enabled", c.chapters);
    setAttribute(chapters, "passages", c.chapterPassages);
    setAttribute(addElement(root, "afterrecording"), "command", c.afterRecordingCommand);
    xmlNode* alarms = addElement(root, "alarms");
    setAttribute(alarms, "notifyshown", c.notifyWhileShown);
    setAttribute(alarms, "silenceminutes", c.silenceAlarmMinutes);
    setAttribute(addElement(root, "browser"), "confirmdelete", c.confirmDelete);

    QString error;
    // The same path that loadSettings builds. The folder is created there, not here.
    const QString path = dataFolderPath() + fileName;
    // The exception carries the path and XmlFile's reason, so the caller can show its message as
    // it is.
    if (!file.save(path, &error))
        throw SettingsSaveError(QStringLiteral("Can not save the settings to %1: %2").arg(path, error));
}

} // namespace aurevant
