/*
 * Decides which commands may run and which status is shown, and keeps one QAction per command in
 * step with those decisions. commandEnabled and shownStatus work from their arguments alone;
 * update copies the first one's answer into the actions, and trigger refreshes them before it
 * fires one. A command therefore runs on the facts handed in with it, not on an enabled state left
 * by an earlier update.
 */
#include "mainwindow/commandactions.h"

#include <QCoreApplication>

namespace aurevant {

bool commandEnabled(
    Command command, const RecorderFacts& recorder, const PlaybackFacts& playback, const StationFacts& station)
{
    // A station's stream is kept as it is sent: it has no pause and no marks, and one take at a
    // time is started from here (a stop that is being finished included).
    if (station.active()) {
        // Commands without a case here go on to the general rules below, so Settings or SaveLast
        // stay available while a station is active.
        switch (command) {
        case Command::Record:
        case Command::Pause:
        case Command::Mark:
        case Command::Play:
            return false;
        case Command::Stop:
            // Active without recording gives false, so a second Stop is refused while the first is
            // being finished.
            return station.recording;
        default:
            break;
        }
    }
    switch (command) {
    case Command::Record:
        return !recorder.takeRuns() && !playback.playing;
    case Command::Pause:
        return recorder.takeRuns() || playback.playing;
    case Command::Stop:
        return recorder.stoppable() || playback.playing;
    case Command::Play:
        // Play stays on in play mode: it plays the file again, or another.
        return !recorder.takeRuns();
    case Command::Mark:
        return recorder.writing && !recorder.stopping;
    case Command::Settings:
    case Command::Help:
    case Command::Browser:
    case Command::SaveLast:
    case Command::Scheduler:
        return true;
    }
    // Reached only by a value without a case above; such a command stays disabled.
    return false;
}

RecorderStatus shownStatus(const RecorderFacts& recorder, const PlaybackFacts& playback, const StationFacts& station)
{
    // The order sets the precedence: a station's take hides playback, and playback hides the
    // recorder's own status.
    if (station.recording)
        return RecorderStatus::Recording;
    if (playback.playing)
        return playback.paused ? RecorderStatus::Paused : RecorderStatus::Playing;
    return recorder.status;
}

CommandActions::CommandActions(QObject* parent) : QObject(parent)
{
    // The tray menu's texts.
    const std::pair<Command, const char*> kTexts[] = {
        {Command::Record, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Record")},
        {Command::Pause, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Pause")},
        {Command::Stop, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Stop")},
        {Command::Settings, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Settings")},
        {Command::Help, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Help")},
        {Command::Browser, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Records list")},
        {Command::Play, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Play")},
        {Command::SaveLast, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Save the last minutes")},
        {Command::Mark, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Mark")},
        {Command::Scheduler, QT_TRANSLATE_NOOP("aurevant::MainWindow", "Scheduler")}};
    // The command's value is the index, so the table's order is free, but each command needs a
    // row: update uses the pointers without a null check.
    for (const auto& [command, text] : kTexts)
        m_actions[static_cast<std::size_t>(command)] =
            new QAction(QCoreApplication::translate("aurevant::MainWindow", text), this);
    update(RecorderFacts(), PlaybackFacts());
}

void CommandActions::update(const RecorderFacts& recorder, const PlaybackFacts& playback, const StationFacts& station)
{
    for (std::size_t i = 0; i < kCommands; ++i)
        m_actions[i]->setEnabled(commandEnabled(static_cast<Command>(i), recorder, playback, station));
}

bool CommandActions::trigger(
    Command command, const RecorderFacts& recorder, const PlaybackFacts& playback, const StationFacts& station)
{
    update(recorder, playback, station);
    QAction* target = action(command);
    if (!target->isEnabled())
        return false;
    target->trigger();
    return true;
}

} // namespace aurevant
