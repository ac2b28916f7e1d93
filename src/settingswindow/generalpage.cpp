/*
 * Connects each control directly to its setting, so there is no later step that applies or
 * discards changes. User input travels through a slot into the record held by reference; load()
 * goes the other way. Two settings differ: the login start is read and set through system helpers
 * instead of the record, and the output folder is taken over after a trial file could be created
 * in it. The naming rules are edited in a modal window that works on the same record.
 */
#include "settingswindow/generalpage.h"

#include "base/messages.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"
#include "settingswindow/namingruleswindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace aurevant {

// Config, name list, clock, messages and desktop actions are kept as references, so they must
// outlive the page. Widgets are created without a parent and get one when their layout is
// installed.
GeneralPage::GeneralPage(Config& config, QStringList& nameExpressions, const Clock& clock, UserMessages& messages,
    const DesktopActions& desktop, QWidget* parent)
    : QWidget(parent), m_config(config), m_nameExpressions(nameExpressions), m_clock(clock), m_messages(messages),
      m_desktop(desktop)
{
    m_autoName = new QCheckBox(tr("Enable auto-name system"));
    m_autoName->setObjectName(QStringLiteral("autoName"));
    m_customize = new QPushButton(tr("Customize..."));
    m_customize->setObjectName(QStringLiteral("customize"));
    // clicked comes from the user, not from setChecked(), so load() does not write back through
    // these slots. For the same reason load() has to enable the Customize button itself.
    connect(m_autoName, &QCheckBox::clicked, this, [this](bool on) {
        m_config.autoName = on;
        m_customize->setEnabled(on);
    });
    connect(m_customize, &QPushButton::clicked, this, &GeneralPage::showNamingRules);
    auto* names = new QGroupBox(tr("File Names"));
    auto* namesLayout = new QHBoxLayout(names);
    namesLayout->addWidget(m_autoName, 1);
    namesLayout->addWidget(m_customize);

    m_outputFolder = new QLineEdit;
    m_outputFolder->setObjectName(QStringLiteral("outputFolder"));
    // The folder is shown, not typed. It changes through useOutputFolder(), which tests it first.
    m_outputFolder->setReadOnly(true);
    m_outputFolder->setEnabled(false);
    auto* browse = new QToolButton;
    browse->setObjectName(QStringLiteral("browseFolder"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse->setToolTip(tr("Browse for Destination Folder..."));
    auto* open = new QToolButton;
    open->setObjectName(QStringLiteral("openFolder"));
    open->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
    open->setToolTip(tr("Open Destination Folder"));
    connect(browse, &QToolButton::clicked, this, &GeneralPage::chooseOutputFolder);
    // fromLocalFile() treats the text as a plain path, so a folder name with # or % in it is not
    // taken apart as a web address would be.
    connect(
        open, &QToolButton::clicked, this, [this] { m_desktop.openUrl(QUrl::fromLocalFile(m_outputFolder->text())); });
    auto* folder = new QGroupBox(tr("Output Folder"));
    auto* folderLayout = new QHBoxLayout(folder);
    folderLayout->addWidget(m_outputFolder, 1);
    folderLayout->addWidget(browse);
    folderLayout->addWidget(open);

    // Object names let the controls be found with findChild(), independent of the translated text.
    const auto checkBox = [](const char* name, const QString& text) {
        auto* box = new QCheckBox(text);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    m_stayOnTop = checkBox("stayOnTop", tr("Always stay on top"));
    m_startMinimised = checkBox("startMinimised", tr("Minimize to System Tray on program startup"));
    m_autostart = checkBox("autostart", tr("Run application on login"));
    m_pauseAtStart = checkBox("pauseAtStart", tr("Start paused after naming the file"));
    m_confirmExit = checkBox("confirmExit", tr("Ask confirmation on exit"));
    m_checkForUpdates = checkBox("checkForUpdates", tr("Check for Updates at startup"));
    m_writeLoudnessTags = checkBox("writeLoudnessTags", tr("Write loudness tags"));
    m_writeLoudnessTags->setToolTip(
        tr("Tags each finished recording (all formats but WAV) with its loudness, so that players can play the "
           "recordings of an evening equally loud (ReplayGain)"));
    // The record is written before the signal, so a receiver that reads the record sees the new
    // value.
    connect(m_stayOnTop, &QCheckBox::clicked, this, [this](bool on) {
        m_config.stayOnTop = on;
        emit stayOnTopChanged(on);
    });
    connect(m_startMinimised, &QCheckBox::clicked, this, [this](bool on) { m_config.startMinimised = on; });
    // Nothing is stored in the record here; load() asks isAutostartEnabled() for the state
    // instead.
    connect(m_autostart, &QCheckBox::clicked, this, [](bool on) { setAutostartEnabled(on); });
    connect(m_pauseAtStart, &QCheckBox::clicked, this, [this](bool on) { m_config.pauseAtStart = on; });
    connect(m_confirmExit, &QCheckBox::clicked, this, [this](bool on) { m_config.confirmExit = on; });
    connect(m_checkForUpdates, &QCheckBox::clicked, this, [this](bool on) { m_config.checkForUpdates = on; });
    connect(m_writeLoudnessTags, &QCheckBox::clicked, this, [this](bool on) { m_config.writeLoudnessTags = on; });
    auto* features = new QGroupBox(tr("Special Features"));
    auto* featuresLayout = new QVBoxLayout(features);
    // The order in this list is the order on the screen.
    for (QCheckBox* box : {m_stayOnTop, m_startMinimised, m_autostart, m_pauseAtStart, m_confirmExit, m_checkForUpdates,
             m_writeLoudnessTags})
        featuresLayout->addWidget(box);

    m_editorCommand = new QLineEdit;
    m_editorCommand->setObjectName(QStringLiteral("editorCommand"));
    m_editorCommand->setPlaceholderText(tr("The desktop's application for the file"));
    m_editorCommand->setToolTip(tr("The program that Edit Audio File in the recording browser starts, for example "
                                   "\"audacity\"; a name with blanks goes in double quotes. The file is added at "
                                   "the end, or put where %f stands."));
    // textEdited follows typing and pasting but not setText(), so load() can fill the field
    // without triggering it. The record is updated at each keystroke.
    connect(
        m_editorCommand, &QLineEdit::textEdited, this, [this](const QString& text) { m_config.editorCommand = text; });
    auto* editor = new QGroupBox(tr("Sound Editor"));
    auto* editorLayout = new QHBoxLayout(editor);
    editorLayout->addWidget(m_editorCommand);

    m_afterRecordingCommand = new QLineEdit;
    m_afterRecordingCommand->setObjectName(QStringLiteral("afterRecordingCommand"));
    m_afterRecordingCommand->setPlaceholderText(tr("Nothing"));
    m_afterRecordingCommand->setToolTip(
        tr("A program started for each finished file, also for each part of a split recording, for example "
           "\"rclone copy %f remote:radio\"; a name with blanks goes in double quotes. The file is added at the "
           "end, or put where %f stands. The recording does not wait for it."));
    // Uses textEdited for the same reason as the editor command. The text is stored as typed; it
    // is not split or checked here.
    connect(m_afterRecordingCommand, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_config.afterRecordingCommand = text; });
    auto* afterRecordingLabel = new QLabel(tr("When a recording is finished, run:"));
    // Names the field for screen readers, since the label's text belongs to a separate widget.
    afterRecordingLabel->setBuddy(m_afterRecordingCommand);
    auto* afterRecording = new QGroupBox(tr("After Recording"));
    auto* afterRecordingLayout = new QVBoxLayout(afterRecording);
    afterRecordingLayout->addWidget(afterRecordingLabel);
    afterRecordingLayout->addWidget(m_afterRecordingCommand);

    m_notifyWhileShown = checkBox("notifyWhileShown", tr("Also notify while the window is shown"));
    connect(m_notifyWhileShown, &QCheckBox::clicked, this, [this](bool on) { m_config.notifyWhileShown = on; });
    m_silenceAlarmMinutes = new QSpinBox;
    m_silenceAlarmMinutes->setObjectName(QStringLiteral("silenceAlarmMinutes"));
    m_silenceAlarmMinutes->setRange(0, kMaxSilenceAlarmMinutes);
    // Replaces the lowest value, 0, and drops the suffix there: 0 reads "Never", 5 reads "5 min".
    m_silenceAlarmMinutes->setSpecialValueText(tr("Never"));
    m_silenceAlarmMinutes->setSuffix(tr(" min"));
    // Unlike clicked and textEdited, valueChanged also fires when load() calls setValue(). For a
    // value within the range this writes back the number just read.
    connect(m_silenceAlarmMinutes, &QSpinBox::valueChanged, this,
        [this](int minutes) { m_config.silenceAlarmMinutes = minutes; });
    auto* silenceLabel = new QLabel(tr("Alarm when the recording is silent for:"));
    silenceLabel->setBuddy(m_silenceAlarmMinutes);
    auto* alarms = new QGroupBox(tr("Alarms"));
    alarms->setToolTip(tr("A silent recording, a disk filling up, a source that delivers nothing and lost audio "
                          "are told in the message line and the desktop's notifications"));
    auto* alarmsLayout = new QGridLayout(alarms);
    // Spans both columns; the row below splits into label and number.
    alarmsLayout->addWidget(m_notifyWhileShown, 0, 0, 1, 2);
    alarmsLayout->addWidget(silenceLabel, 1, 0);
    alarmsLayout->addWidget(m_silenceAlarmMinutes, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(names);
    layout->addWidget(folder);
    layout->addWidget(features);
    layout->addWidget(editor);
    layout->addWidget(afterRecording);
    layout->addWidget(alarms);
    layout->addStretch();
}

// Can be called again at any time to show the record's current state. A setting added to the page
// needs a line here as well as a slot in the constructor, or its control keeps showing Qt's
// initial value.
void GeneralPage::load()
{
    m_autoName->setChecked(m_config.autoName);
    // Follows the check box by hand, because setChecked() does not emit the clicked signal that
    // does this for the user.
    m_customize->setEnabled(m_config.autoName);
    m_outputFolder->setText(m_config.outputFolder);
    m_stayOnTop->setChecked(m_config.stayOnTop);
    m_startMinimised->setChecked(m_config.startMinimised);
    // Asked anew on each load instead of being remembered by the page.
    m_autostart->setChecked(isAutostartEnabled());
    m_pauseAtStart->setChecked(m_config.pauseAtStart);
    m_confirmExit->setChecked(m_config.confirmExit);
    m_checkForUpdates->setChecked(m_config.checkForUpdates);
    m_writeLoudnessTags->setChecked(m_config.writeLoudnessTags);
    m_editorCommand->setText(m_config.editorCommand);
    m_afterRecordingCommand->setText(m_config.afterRecordingCommand);
    m_notifyWhileShown->setChecked(m_config.notifyWhileShown);
    m_silenceAlarmMinutes->setValue(m_config.silenceAlarmMinutes);
}

void GeneralPage::chooseOutputFolder()
{
    // The present folder is passed along with the request. An empty answer means that no folder
    // was chosen, and the setting stays as it is.
    const QString folder = m_desktop.chooseFolder(this, m_config.outputFolder);
    if (!folder.isEmpty())
        useOutputFolder(folder);
}

// Tests first and assigns last: on failure the user gets a warning, and both the record and the
// field keep the previous folder. chooseOutputFolder() comes through here too, so a folder picked
// in the dialog gets the same test.
void GeneralPage::useOutputFolder(const QString& folder)
{
    // Found now rather than when the next recording cannot open its file.
    QTemporaryFile probe(folder + QStringLiteral("/.aurevant-XXXXXX"));
    // Creating a file is the test, since permission bits do not tell of a read-only mount. For
    // "/music" it makes a file such as "/music/.aurevant-AbCdEf", with the X's replaced by a
    // unique ending; QTemporaryFile deletes it when probe goes out of scope. The directory test
    // comes first, so nothing is created for a path that is not a folder.
    if (!QFileInfo(folder).isDir() || !probe.open()) {
        m_messages.showMessage(UserMessages::Icon::Warning, tr("Settings"),
            tr("Recordings cannot be written to the folder %1. Please choose another folder.").arg(folder));
        return;
    }
    // Record and field change together, as the Open button uses the field's text.
    m_config.outputFolder = folder;
    m_outputFolder->setText(folder);
}

// exec() blocks until the window closes. The window gets the page's own references and writes to
// them before it reports Accepted, so the new rules are in the record when the signal goes out.
// After Cancel nothing has changed and nothing is emitted.
void GeneralPage::showNamingRules()
{
    NamingRulesWindow window(m_config, m_nameExpressions, m_clock, m_messages, this);
    if (window.exec() == QDialog::Accepted)
        emit namingRulesStored();
}

} // namespace aurevant
