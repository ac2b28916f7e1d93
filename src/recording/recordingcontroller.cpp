/*
 * Turns the window's commands into calls on the TakeRecorder and brings what the recorder shows
 * back to the window's thread. Commands pass through send(), which runs them at once while
 * m_recorder is set and posts them to m_thread after runOnOwnThread() has moved the recorder
 * there. Reports take the opposite way: ForwardingView and ForwardingMessages wrap each one in a
 * call, and deliver() either makes it directly or appends it to m_reports for runReports().
 * Playback needs no recorder, so in play mode stop() and togglePause() work on m_playback and the
 * view alone.
 */
#include "recording/recordingcontroller.h"

#include "base/clock.h"
#include "naming/autonames.h"
#include "recording/recorderthread.h"
#include "settings/config.h"
#include "writers/codectable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace aurevant {

using Button = RecordingView::Button;

namespace {

const QString kZeroTime = QStringLiteral("00:00:00");

} // namespace

// What the recorder shows, delivered to the controller on the window's thread: at once while
// the recorder runs there, later once it runs on a thread of its own (then a status is passed on
// only when it changed, as VOX repeats it for every loud block).
class RecordingController::ForwardingView final : public RecordingView {
public:
    explicit ForwardingView(RecordingController& controller) : m_controller(controller) { }

    // Called before the recorder thread exists, so m_queued is set before that thread first reads
    // it and needs no lock. Starting from the status now shown keeps the first queued report from
    // repeating it.
    void queueFromNowOn()
    {
        m_queued = true;
        m_lastStatus = m_controller.m_status;
    }
    // Runs `call` on the window's thread. It may run long after the reporting method has returned,
    // so callers capture their arguments by value; a captured reference would dangle once the call
    // is queued.
    void deliver(std::function<void()> call)
    {
        if (!m_queued) {
            call();
            return;
        }
        {
            std::lock_guard lock(m_controller.m_reportsMutex);
            m_controller.m_reports.push_back(std::move(call));
        }
        // Posted after the append, so that runReports() finds the report. Being bound to
        // m_context, a call still waiting when the controller is destroyed is dropped with it.
        QMetaObject::invokeMethod(
            &m_controller.m_context, [this] { m_controller.runReports(); }, Qt::QueuedConnection);
    }

    void setButtonEnabled(Button button, bool enabled) override
    {
        deliver([this, button, enabled] { m_controller.showButton(button, enabled); });
    }
    void showStatus(RecorderStatus status) override
    {
        // Compared where statuses are reported, not where they are shown: Recording, Recording,
        // Paused queues two reports, even if the window has not yet run the first.
        if (m_queued && status == m_lastStatus)
            return;
        m_lastStatus = status;
        deliver([this, status] { m_controller.showStatus(status); });
    }
    void showFileName(const QString& text, const QString& hint) override
    {
        deliver([this, text, hint] { m_controller.m_view.showFileName(text, hint); });
    }
    void setTimeText(const QString& text) override
    {
        deliver([this, text] { m_controller.m_view.setTimeText(text); });
    }
    void setRecordLevelSlider(int position) override
    {
        deliver([this, position] { m_controller.m_view.setRecordLevelSlider(position); });
    }
    // Passes through the controller rather than straight to the view, so that m_lastFile changes
    // on the window's thread too.
    void recordingFinished(const QString& path) override
    {
        deliver([this, path] { m_controller.recordingFinished(path); });
    }
    // The recorder neither asks nor plays.
    QString askSaveFileName(const QString&, const QString&, const QString&, const QString&) override
    {
        return QString();
    }
    void stopPlayback() override { }
    void setPlaybackPaused(bool) override { }

private:
    RecordingController& m_controller;
    bool m_queued = false;
    RecorderStatus m_lastStatus = RecorderStatus::Ready;
};

// The recorder's messages, shown by the window's thread; it asks no questions.
class RecordingController::ForwardingMessages final : public UserMessages {
public:
    ForwardingMessages(ForwardingView& view, UserMessages& messages) : m_view(view), m_messages(messages) { }

    void showMessage(Icon icon, const QString& caption, const QString& text) override
    {
        m_view.deliver([this, icon, caption, text] { m_messages.showMessage(icon, caption, text); });
    }
    // An answer would have to be waited for across the threads, so a question gets "no" at once;
    // start() asks about replacing a file before the request is sent.
    bool askYesNo(Icon, const QString&, const QString&) override { return false; }

private:
    ForwardingView& m_view;
    UserMessages& m_messages;
};

// The forwarding objects are declared before m_recorder and so are built first; the recorder is
// given references to them and they must outlive it.
RecordingController::RecordingController(
    Config& config, RecordingView& view, UserMessages& messages, const Clock& clock)
    : m_config(config), m_view(view), m_messages(messages), m_clock(clock),
      m_forwardingView(std::make_unique<ForwardingView>(*this)),
      m_forwardingMessages(std::make_unique<ForwardingMessages>(*m_forwardingView, messages)),
      m_recorder(std::make_unique<TakeRecorder>(*m_forwardingView, *m_forwardingMessages, clock))
{
    m_recordingFormat = m_recorder->recordingFormat();
    // RecorderThread::copyState() fills a buffer of this full length, however short the block is.
    m_publishedBlock.assign(kMaxPcmBlockBytes, 0);
    // The recorder may call this on its own thread, while m_scheduler, m_scheduled and m_baseName
    // belong to the window's; deliver() takes the change there.
    m_recorder->setScheduledRunEnded([this] {
        m_forwardingView->deliver([this] {
            if (m_scheduler)
                m_scheduler->userStoppedRunningEvent();
            m_scheduled = false;
            m_baseName.clear();
        });
    });
}

RecordingController::~RecordingController()
{
    // The recorder finishes what it was sent, on its own thread, before anything it reports to goes.
    m_thread.reset();
    // Commands hold a bare pointer to the saver, so it goes only after the thread that runs them.
    // Left to the declaration order, it would be destroyed first.
    m_replaySaver.reset();
}

void RecordingController::setReplayMinutes(int minutes)
{
    send([minutes](TakeRecorder& recorder) { recorder.setReplayMinutes(minutes); });
}

void RecordingController::saveReplay(int seconds, ReplaySaver::Done done)
{
    if (!m_replaySaver)
        m_replaySaver = std::make_unique<ReplaySaver>();
    // The kept audio is copied on the recorder's thread, between two blocks; decoding and
    // encoding it is the saver's.
    send([settings = m_config, seconds, saver = m_replaySaver.get(), context = &m_context, done = std::move(done)](
             TakeRecorder& recorder) {
        // `settings` is a copy taken when the command was sent, so the recorder never reads
        // m_config while the window changes it. The result is handed to the thread of m_context,
        // where `done` runs.
        saver->save(recorder.replayRequest(settings, seconds), [context, done](const ReplaySaved& result) {
            QMetaObject::invokeMethod(context, [done, result] { done(result); });
        });
    });
}

void RecordingController::setRecordingFormat(const WaveFormat& format)
{
    send([format](TakeRecorder& recorder) { recorder.setRecordingFormat(format); });
    // Kept here so that recordingFormat() need not ask the recorder. A format with a sample rate
    // of 0 is remembered as 44100 Hz PCM: 1 channel stays 1, 0 channels become 2.
    m_recordingFormat =
        format.samplesPerSec == 0 ? makePcmFormat(44100, format.channels ? format.channels : 2) : format;
}

void RecordingController::setWriterFactory(WriterFactory factory)
{
    send([factory = std::move(factory)](TakeRecorder& recorder) { recorder.setWriterFactory(factory); });
}

// The order matters: reports are queued before the thread can make any, and the state is copied
// while the recorder is still here, so that state() has something to return before the first
// publication. The move leaves m_recorder null, which is how the other methods tell the two ways
// of running apart. A second call does nothing.
void RecordingController::runOnOwnThread(std::shared_ptr<AudioRing> ring, std::shared_ptr<WakeUpSignal> wakeUp)
{
    if (m_thread)
        return;
    m_forwardingView->queueFromNowOn();
    m_published = m_recorder->state();
    m_thread = std::make_unique<RecorderThread>(std::move(m_recorder), std::move(ring), std::move(wakeUp));
}

void RecordingController::waitForRecorder()
{
    if (!m_thread)
        return;
    m_thread->waitUntilIdle();
    // The reports were posted to m_context by the commands just run; this runs them now instead of
    // at the next turn of the event loop.
    QCoreApplication::sendPostedEvents(&m_context);
}

void RecordingController::runReports()
{
    std::vector<std::function<void()>> reports;
    {
        std::lock_guard lock(m_reportsMutex);
        // Takes the whole list and lets go of the lock before running anything, so a slow report,
        // such as a message box, does not hold up the recorder. Three reports post three calls:
        // the first may run them all, and the others then find the list empty.
        reports.swap(m_reports);
    }
    for (const auto& report : reports)
        report();
}

void RecordingController::afterCommands(std::function<void()> then)
{
    if (!m_thread) {
        then();
        return;
    }
    // An empty command whose only work is to report: it runs after the commands posted earlier, so
    // `then` lands in m_reports behind what they showed.
    m_thread->post([this, then = std::move(then)](TakeRecorder&) { m_forwardingView->deliver(then); });
}

void RecordingController::send(std::function<void(TakeRecorder&)> command)
{
    if (m_thread) {
        m_thread->post(std::move(command));
        return;
    }
    command(*m_recorder);
    // The command has already run here, so a number it took is stored at once. On the other path
    // the counter arrives with the published state, in state().
    takeCounter(m_recorder->state().counter);
}

// Remembers the track for the next start as well as telling the recorder, which may have a take
// running.
void RecordingController::trackChanged(const TrackTags& track)
{
    m_track = track;
    auto command = [track](TakeRecorder& recorder) { recorder.beginTrack(track); };
    if (m_thread) {
        m_thread->postAtCapturedAudio(std::move(command));
        return;
    }
    send(std::move(command));
}

const TakeState& RecordingController::state() const
{
    if (m_recorder)
        return m_recorder->state();
    // When nothing new was published, the previous copy stands. The reference returned is to
    // m_published itself, so a later call can change what it shows.
    if (m_thread->copyState(m_published, m_publishedBlock))
        const_cast<RecordingController*>(this)->takeCounter(m_published.counter);
    return m_published;
}

const std::uint8_t* RecordingController::lastBlock() const
{
    // Called for its effect: it refreshes m_publishedBlock, so that the pointer returned leads to
    // the latest block.
    state();
    return m_recorder ? m_recorder->lastBlock() : m_publishedBlock.data();
}

// The naming counter is the recorder's; the settings keep it for the next start, where a reset
// by the naming rules takes effect.
void RecordingController::takeCounter(int counter)
{
    // Compared with the last number the recorder gave, not with the settings. If the recorder
    // stays at 4 and the settings are reset to 0, the 0 stands until the recorder's counter moves.
    if (counter == m_lastCounter)
        return;
    m_lastCounter = counter;
    m_config.counter = counter;
}

void RecordingController::processBlock(const void* data, int size)
{
    // Once the recorder has its own thread it reads the ring itself, and blocks given here are
    // ignored.
    if (!m_recorder)
        return;
    m_recorder->processBlock(data, size);
    takeCounter(m_recorder->state().counter);
}

bool RecordingController::isButtonEnabled(Button button) const
{
    return m_buttons[static_cast<int>(button)];
}

void RecordingController::showButton(Button button, bool enabled)
{
    // The array is indexed by the order of RecordingView::Button; a change to that enum must be
    // matched in the array's size and starting values.
    m_buttons[static_cast<int>(button)] = enabled;
    m_view.setButtonEnabled(button, enabled);
}

void RecordingController::showStatus(RecorderStatus status)
{
    m_status = status;
    m_view.showStatus(status);
}

void RecordingController::recordingFinished(const QString& path)
{
    m_lastFile = path;
    m_view.recordingFinished(path);
}

void RecordingController::showMessageLater(const QString& text, UserMessages::Icon icon)
{
    // Shown from the event loop, after the caller has returned, and not at all if the controller
    // is gone by then.
    QTimer::singleShot(0, &m_context, [this, text, icon] { m_messages.showMessage(icon, QString(), text); });
}

// m_beforeStart runs before the source is checked because it may open the capture that the check
// asks about. All the take needs is then copied into the request, so later changes here do not
// reach it except through further commands.
void RecordingController::start()
{
    if (!isButtonEnabled(Button::Start))
        return;
    if (m_beforeStart)
        m_beforeStart();
    // While the program waits for its sound server, a take starts and begins with the audio.
    if (m_capture && !m_capture->isSourceActive() && !m_capture->waitingForServer()) {
        showMessageLater(QCoreApplication::translate("RecordingController",
                             "Current recording source is not available.\r\n"
                             "Please choose another output in the desktop's sound settings: "
                             "Aurevant records what the default output plays."),
            UserMessages::Icon::Warning);
        return;
    }
    m_mode = Mode::Record;
    TakeRecorder::StartRequest request;
    request.settings = m_config;
    request.take.scheduled = m_scheduled;
    request.take.baseName = m_baseName;
    request.take.eventName = m_scheduled && m_scheduler ? m_scheduler->runningEventName() : QString();
    request.track = m_track;
    // Only a start by the user names its file in the dialog; a cancelled dialog records nothing.
    if (!m_config.autoName && !m_scheduled && !m_config.vox) {
        request.take.askedForName = true;
        // The request is sent even after a cancelled dialog: askedForName with an empty chosenPath
        // tells the recorder so.
        askFileName(request.take.chosenPath, request.take.replaceConfirmed);
    }
    send([request = std::move(request)](TakeRecorder& recorder) { recorder.start(request); });
}

// What the naming expression would call the file now, without taking its number; a name that
// is free in the output folder.
QString RecordingController::suggestedFileName(const QString& extension) const
{
    // The number is the start number plus the counter: 10 and 3 give 13. An expression that leaves
    // no usable name suggests nothing.
    const QString name = safeFileName(
        expandNameExpression(m_config.expression, QString(), m_config.startNumber + m_config.counter, m_clock.now()));
    if (name.isEmpty())
        return QString();
    return QFileInfo(unusedFileName(QDir(m_config.outputFolder).filePath(name + QLatin1Char('.') + extension)))
        .fileName();
}

// Repeats the dialog until the user cancels, picks a name not in use or agrees to overwrite. Only
// the last sets replaceConfirmed; a "no" opens the dialog again with the first suggestion.
void RecordingController::askFileName(QString& path, bool& replaceConfirmed)
{
    const int codec = validCodecIndex(m_config.codec);
    const QString filter = codecInfo(codec).filter;
    const QString ext = codecInfo(codec).extension;
    replaceConfirmed = false;
    const QString suggested = suggestedFileName(ext);
    for (;;) {
        path = m_view.askSaveFileName(filter, ext, m_config.outputFolder, suggested);
        if (path.isEmpty())
            return;
        // The question is about the file that will be written.
        path = writtenFileName(codec, path);
        if (!QFileInfo::exists(path))
            return;
        if (m_messages.askYesNo(UserMessages::Icon::Error, QString(),
                QCoreApplication::translate("RecordingController", "This file already exists. Overwrite?"))) {
            replaceConfirmed = true;
            return;
        }
    }
}

void RecordingController::stop()
{
    // In play mode only the playback ends; the recorder gets no command and the scheduler is not
    // told.
    if (m_mode == Mode::Play) {
        m_playback.end();
        m_mode = Mode::Record;
        m_view.setRecordLevelSlider(m_config.recordLevel);
        m_view.setTimeText(kZeroTime);
        m_view.stopPlayback();
        showStatus(RecorderStatus::Ready);
        showButton(Button::Pause, false);
        showButton(Button::Play, true);
        showButton(Button::Start, true);
        return;
    }
    if (m_config.schedulerEnabled && m_scheduled && m_scheduler)
        m_scheduler->userStoppedRunningEvent();
    m_scheduled = false;
    m_baseName.clear();
    // Asked here, on the window's thread, and sent along as a value. Without a capture set, it
    // counts as running.
    const bool captureRunning = !m_capture || m_capture->isCaptureRunning();
    send([captureRunning](TakeRecorder& recorder) { recorder.stop(captureRunning); });
}

void RecordingController::togglePause()
{
    if (m_mode != Mode::Play) {
        send([](TakeRecorder& recorder) { recorder.togglePause(); });
        return;
    }
    // The playback is given the status now shown and returns the one to show next.
    showStatus(m_playback.togglePause(m_clock.monotonicMs(), m_status));
    m_view.setPlaybackPaused(m_playback.paused());
}

void RecordingController::beginPlayback()
{
    m_playback.begin(m_clock.monotonicMs());
    showStatus(RecorderStatus::Playing);
    showButton(Button::Start, false);
    showButton(Button::Pause, true);
    showButton(Button::Stop, true);
    m_mode = Mode::Play;
    // One slider serves both modes, so entering play mode loads the playback volume, and leaving
    // it puts the record level back.
    m_view.setRecordLevelSlider(m_config.playbackVolume);
}

void RecordingController::endPlayback()
{
    // The mode changes first, so that paused() and recordingStart() already answer for the
    // recorder while the view is updated.
    m_mode = Mode::Record;
    m_playback.end();
    m_view.setRecordLevelSlider(m_config.recordLevel);
    showButton(Button::Start, true);
    showButton(Button::Pause, false);
    showButton(Button::Stop, false);
    m_view.setTimeText(kZeroTime);
    showStatus(RecorderStatus::Ready);
}

void RecordingController::finishRecording()
{
    send([](TakeRecorder& recorder) { recorder.finishRecording(); });
}

void RecordingController::settingsChanged()
{
    // Sends a copy of all the settings, as the recorder may apply them after the window has
    // changed them again.
    send([settings = m_config](TakeRecorder& recorder) { recorder.applySettings(settings); });
}

void RecordingController::audioLost(const AudioLoss& loss)
{
    send([loss](TakeRecorder& recorder) { recorder.audioLost(loss); });
}

} // namespace aurevant
