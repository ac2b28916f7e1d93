// Which commands the window, the tray, the keys and the shortcuts offer in each state of the
// recorder and of playback: one table, as the buttons were enabled before the facts decided.
#include "mainwindow/commandactions.h"
#include "controls/fadebutton.h"
#include "mainwindow/mainwindow.h"
#include "settings/config.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// One row: the facts handed to commandEnabled() and the answers expected for them.
struct StateCase {
    const char* name;
    RecorderFacts recorder;
    PlaybackFacts playback;
    // Record, Pause, Stop, Play; the other commands are always on.
    bool record, pause, stop, play;
};

// The status alone does not settle the commands, so the flags are given separately: Listening goes
// with armed while waiting for sound, and with stopping once the stop has been asked for. What is
// not passed stays false.
RecorderFacts factsOf(RecorderStatus status, bool writing, bool armed, bool paused = false, bool stopping = false)
{
    RecorderFacts facts;
    facts.status = status;
    facts.writing = writing;
    facts.armed = armed;
    facts.paused = paused;
    facts.stopping = stopping;
    return facts;
}

// Empty braces are default facts, so the first row has an idle recorder and no playback. The two
// Listening rows show why the status is not enough: with armed set, Record is off and Pause on;
// with stopping set instead, Record and Play are on and Pause is off, while Stop is on in both.
const StateCase kStates[] = {
    {"Ready", {}, {}, true, false, false, true},
    {"Recording", factsOf(RecorderStatus::Recording, true, false), {}, false, true, true, false},
    {"RecordingPaused", factsOf(RecorderStatus::Paused, true, false, true), {}, false, true, true, false},
    {"ListeningForSound", factsOf(RecorderStatus::Listening, false, true), {}, false, true, true, false},
    {"RecordingAPassage", factsOf(RecorderStatus::Recording, true, true), {}, false, true, true, false},
    // The file closes with the next block: a new take may be asked for already.
    {"StopAskedFileStillOpen", factsOf(RecorderStatus::Recording, true, false, false, true), {}, true, false, true,
        true},
    {"StopAskedWhileListening", factsOf(RecorderStatus::Listening, false, false, false, true), {}, true, false, true,
        true},
    {"Playing", {}, {true, false, QStringLiteral("a.wav")}, false, true, true, true},
    {"PlayingPaused", {}, {true, true, QStringLiteral("a.wav")}, false, true, true, true},
};

TEST(CommandState, EachStateOffersItsCommands)
{
    // Mark is not in this list because a station's take turns it off; the station table has a
    // column for it.
    const Command kAlwaysOn[] = {
        Command::Settings, Command::Help, Command::Browser, Command::SaveLast, Command::Scheduler};
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandEnabled(Command::Record, c.recorder, c.playback), c.record);
        EXPECT_EQ(commandEnabled(Command::Pause, c.recorder, c.playback), c.pause);
        EXPECT_EQ(commandEnabled(Command::Stop, c.recorder, c.playback), c.stop);
        EXPECT_EQ(commandEnabled(Command::Play, c.recorder, c.playback), c.play);
        for (const Command command : kAlwaysOn)
            EXPECT_TRUE(commandEnabled(command, c.recorder, c.playback));
    }
    // A busy recorder gives its own status. With an idle one playback decides, and its second flag
    // turns Playing into Paused, the same value a paused recording has.
    EXPECT_EQ(shownStatus(factsOf(RecorderStatus::Recording, true, false), {}), RecorderStatus::Recording);
    EXPECT_EQ(shownStatus({}, {true, false, QString()}), RecorderStatus::Playing);
    EXPECT_EQ(shownStatus({}, {true, true, QString()}), RecorderStatus::Paused);
}

// The file name is filled in whichever flags are set; a row without a station uses default facts
// instead of this helper.
StationFacts stationOf(bool recording, bool stopping)
{
    StationFacts facts;
    facts.recording = recording;
    facts.stopping = stopping;
    facts.file = QStringLiteral("Station.mp3");
    return facts;
}

// Like StateCase, with the station's facts as a further input, and with Mark and the shown status
// as further answers.
struct StationCase {
    const char* name;
    RecorderFacts recorder;
    PlaybackFacts playback;
    StationFacts station;
    bool record, pause, stop, play, mark;
    RecorderStatus status;
};

// A station's take has no pause and no marks, and offers no second take until its file is finished.
const StationCase kStationStates[] = {
    {"NoStation", {}, {}, {}, true, false, false, true, false, RecorderStatus::Ready},
    {"StationRecording", {}, {}, stationOf(true, false), false, false, true, false, false, RecorderStatus::Recording},
    {"StationStopping", {}, {}, stationOf(false, true), false, false, false, false, false, RecorderStatus::Ready},
    {"StationBesideAStoppingCapture", factsOf(RecorderStatus::Recording, true, false, false, true), {},
        stationOf(true, false), false, false, true, false, false, RecorderStatus::Recording},
};

// The last row sets the station against the recorder: a capture whose stop was asked for offers
// Record and Play by itself, as StopAskedFileStillOpen shows, but a recording station beside it
// turns both off and leaves only Stop of the five.
TEST(CommandState, AStationTakeOffersItsCommands)
{
    for (const StationCase& c : kStationStates) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandEnabled(Command::Record, c.recorder, c.playback, c.station), c.record);
        EXPECT_EQ(commandEnabled(Command::Pause, c.recorder, c.playback, c.station), c.pause);
        EXPECT_EQ(commandEnabled(Command::Stop, c.recorder, c.playback, c.station), c.stop);
        EXPECT_EQ(commandEnabled(Command::Play, c.recorder, c.playback, c.station), c.play);
        EXPECT_EQ(commandEnabled(Command::Mark, c.recorder, c.playback, c.station), c.mark);
        EXPECT_TRUE(commandEnabled(Command::Settings, c.recorder, c.playback, c.station));
        EXPECT_TRUE(commandEnabled(Command::SaveLast, c.recorder, c.playback, c.station));
        // The status cannot stand in for the commands: a stopping station shows Ready like the row
        // without one, yet has Record and Play off.
        EXPECT_EQ(shownStatus(c.recorder, c.playback, c.station), c.status);
    }
}

// The buttons and the tray menu follow the same actions, and a disabled one runs nothing.
TEST(CommandState, ButtonsAndTrayFollowTheActions)
{
    Config config;
    FakeClock clock;
    // No recorder is set on this window, so the rows reach the buttons only through the update()
    // calls below.
    MainWindow window(config, clock);
    int records = 0;
    QObject::connect(window.commandActions().action(Command::Record), &QAction::triggered, [&] { ++records; });
    auto* recordButton = window.findChild<FadeButton*>(QStringLiteral("startButton"));
    auto* stopButton = window.findChild<FadeButton*>(QStringLiteral("stopButton"));
    ASSERT_TRUE(recordButton && stopButton);
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.name);
        window.commandActions().update(c.recorder, c.playback);
        EXPECT_EQ(recordButton->buttonEnabled(), c.record);
        EXPECT_EQ(stopButton->buttonEnabled(), c.stop);
        // The menu has to hold the very same QAction, not one that looks like it: contains()
        // compares pointers. That way enabling or disabling the action reaches the menu too.
        EXPECT_TRUE(window.trayMenu().actions().contains(window.commandActions().action(Command::Record)));
    }
    // A click asks; the facts of now decide (without a recorder: Ready).
    emit recordButton->clicked();
    // The loop ended on PlayingPaused, which left Record disabled. The click still counts once,
    // because the state is worked out anew when it arrives instead of being taken from the last
    // update().
    EXPECT_EQ(records, 1);
    // Stop is off in Ready, so the command is refused and the caller is told so by the result.
    EXPECT_FALSE(window.runCommand(Command::Stop));
}

} // namespace
