#pragma once

#include "desktop/desktopactions.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace aurevant {

class Clock;
class UserMessages;
struct Config;

// The "General" page of the settings window: automatic names, the output folder, the special
// features, the sound editor, the program run after each recording and the alarms of a take. Every control writes its
// setting at once. Lives in the user-interface thread.
class GeneralPage : public QWidget {
    Q_OBJECT
public:
    GeneralPage(Config& config, QStringList& nameExpressions, const Clock& clock, UserMessages& messages,
        const DesktopActions& desktop, QWidget* parent = nullptr);

    // Shows the settings; changes nothing.
    void load();
    // Takes `folder` as the output folder when files can be written there; otherwise says so.
    void useOutputFolder(const QString& folder);

signals:
    void stayOnTopChanged(bool onTop);
    // The naming rules window was closed with Ok.
    void namingRulesStored();

private:
    void chooseOutputFolder();
    void showNamingRules();

    Config& m_config;
    QStringList& m_nameExpressions;
    const Clock& m_clock;
    UserMessages& m_messages;
    const DesktopActions& m_desktop;
    QCheckBox* m_autoName = nullptr;
    QPushButton* m_customize = nullptr;
    QLineEdit* m_outputFolder = nullptr;
    QCheckBox* m_stayOnTop = nullptr;
    QCheckBox* m_startMinimised = nullptr;
    QCheckBox* m_autostart = nullptr;
    QCheckBox* m_pauseAtStart = nullptr;
    QCheckBox* m_confirmExit = nullptr;
    QCheckBox* m_checkForUpdates = nullptr;
    QCheckBox* m_writeLoudnessTags = nullptr;
    QLineEdit* m_editorCommand = nullptr;
    QLineEdit* m_afterRecordingCommand = nullptr;
    QCheckBox* m_notifyWhileShown = nullptr;
    QSpinBox* m_silenceAlarmMinutes = nullptr;
};

} // namespace aurevant
