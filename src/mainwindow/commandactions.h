#pragma once

#include "base/commands.h"
#include "base/stationfacts.h"
#include "playback/playbackcontroller.h"
#include "recording/recorderfacts.h"

#include <QAction>
#include <QObject>

#include <array>

namespace aurevant {

// Whether `command` would run now, from the recorder's facts, playback's and the stations' takes':
// the one rule for every place that offers a command (the buttons, the window's keys, the global
// shortcuts, the tray, the bus and the command line).
bool commandEnabled(
    Command command, const RecorderFacts& recorder, const PlaybackFacts& playback, const StationFacts& station = {});
// What the status line says: the recorder's status, playback's in play mode, or Recording while
// a station is recorded.
RecorderStatus shownStatus(
    const RecorderFacts& recorder, const PlaybackFacts& playback, const StationFacts& station = {});

// One QAction per command, enabled by commandEnabled. Whoever offers a command triggers its
// action; whoever carries it out connects to the action's triggered signal.
class CommandActions : public QObject {
    Q_OBJECT
public:
    explicit CommandActions(QObject* parent = nullptr);

    QAction* action(Command command) const { return m_actions[static_cast<std::size_t>(command)]; }
    // Sets every action's enabled state from the facts.
    void update(const RecorderFacts& recorder, const PlaybackFacts& playback, const StationFacts& station = {});
    // Triggers the action when it is enabled by these facts; false when it did not run.
    bool trigger(Command command, const RecorderFacts& recorder, const PlaybackFacts& playback,
        const StationFacts& station = {});

private:
    static constexpr std::size_t kCommands = static_cast<std::size_t>(Command::Scheduler) + 1;
    std::array<QAction*, kCommands> m_actions{};
};

} // namespace aurevant
