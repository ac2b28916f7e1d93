/*
 * Stands between the window's thread and the recorder thread: turns the user's and the scheduler's
 * requests into commands for the TakeRecorder, and brings its events, messages and facts back.
 * Commands carry copies of the settings and other values, so the recorder does not read this
 * object's members while the window's thread changes them. In the other direction Reports queues
 * calls under a lock, and runReports makes them in order on the thread of m_context. The facts are
 * not queued but copied when asked for, which also carries the naming counter into the settings.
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
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace aurevant {

// What the recorder tells from its thread (its events, its messages, a change of its facts),
// delivered to the controller on the window's thread in order.
class RecordingController::Reports final : public RecorderEvents, public UserMessages {
public:
    // Only stores the reference, as the controller is still being constructed when it makes this.
    explicit Reports(RecordingController& controller) : m_controller(controller) { }

    // Can be called from either thread. One runReports may take several calls at once; the queued
    // calls that follow then find the list empty and do nothing.
    void deliver(std::function<void()> call)
    {
        {
            std::lock_guard lock(m_controller.m_reportsMutex);
            m_controller.m_reports.push_back(std::move(call));
        }
        QMetaObject::invokeMethod(
            &m_controller.m_context, [this] { m_controller.runReports(); }, Qt::QueuedConnection);
    }

    void tell(const RecorderEvent& event) override
    {
        // The event is captured by value, because the call runs after tell has returned.
        deliver([this, event] { m_controller.told(event); });
    }
    void showMessage(Icon icon, const QString& caption, const QString& text) override
    {
        deliver([this, icon, caption, text] { m_controller.m_messages.showMessage(icon, caption, text); });
    }
    // The recorder asks nothing.
    bool askYesNo(Icon, const QString&, const QString&) override { return false; }

private:
    RecordingController& m_controller;
};

RecordingController::RecordingController(
    Config& config, RecordingView& view, UserMessages& messages, const Clock& clock)
    : m_config(config), m_view(view), m_messages(messages), m_clock(clock),
      m_reportsTo(std::make_unique<Reports>(*this))
{
    // Reports must exist before the recorder, which gets it both for its events and for its
    // messages. The format and the first facts are read here, while the recorder still belongs to
    // this thread.
    auto recorder = std::make_unique<TakeRecorder>(*m_reportsTo, *m_reportsTo, clock);
    m_recordingFormat = recorder->recordingFormat();
    m_published = recorder->state();
    m_publishedBlock.assign(kMaxPcmBlockBytes, 0);
    m_thread = std::make_unique<RecorderThread>(
        std::move(recorder), [this] { m_reportsTo->deliver([this] { m_view.recorderChanged(); }); });
}

RecordingController::~RecordingController()
{
    // The recorder finishes what it was sent, on its own thread, before anything it reports to goes.
    m_thread.reset();
    // Goes after the thread: a replay command still waiting holds a plain pointer to the saver and
    // runs while the thread is being destroyed.
    m_replaySaver.reset();
}

void RecordingController::setReplayMinutes(int minutes)
{
    send([minutes](TakeRecorder& recorder) { recorder.setReplayMinutes(minutes); });
}

void RecordingController::setShortTermLoudnessShown(bool shown)
{
    send([shown](TakeRecorder& recorder) { recorder.setShortTermLoudnessShown(shown); });
}

void RecordingController::saveReplay(int seconds, ReplaySaver::Done done)
{
    if (!m_replaySaver)
        m_replaySaver = std::make_unique<ReplaySaver>();
    // The kept audio is copied on the recorder's thread, between two blocks; decoding and
    // encoding it is the saver's.
    send([settings = m_config, seconds, saver = m_replaySaver.get(), context = &m_context, done = std::move(done)](
             TakeRecorder& recorder) {
        // The saver's result is passed on through the context object, so that `done` runs on the
        // window's thread whichever thread the saver calls back on.
        saver->save(recorder.replayRequest(settings, seconds), [context, done](const ReplaySaved& result) {
            QMetaObject::invokeMethod(context, [done, result] { done(result); });
        });
    });
}

void RecordingController::setRecordingFormat(const WaveFormat& format)
{
    send([format](TakeRecorder& recorder) { recorder.setRecordingFormat(format); });
    // This thread's own copy, from which trackChanged computes positions without asking the
    // recorder. A rate of 0 is replaced here, by 44100 Hz with the given channels or 2.
    m_recordingFormat =
        format.samplesPerSec == 0 ? makePcmFormat(44100, format.channels ? format.channels : 2) : format;
}

void RecordingController::setWriterFactory(WriterFactory factory)
{
    send([factory = std::move(factory)](TakeRecorder& recorder) { recorder.setWriterFactory(factory); });
}

void RecordingController::attachCapture(
    std::shared_ptr<AudioRing> ring, std::shared_ptr<WakeUpSignal> wakeUp, std::shared_ptr<TrackRing> tracks)
{
    m_thread->attachCapture(std::move(ring), std::move(wakeUp), std::move(tracks));
}

void RecordingController::waitForRecorder()
{
    m_thread->waitUntilIdle();
    // The reports of the commands just run are still queued calls; sending them now means they
    // have been handled when this returns.
    QCoreApplication::sendPostedEvents(&m_context);
}

void RecordingController::runReports()
{
    std::vector<std::function<void()>> reports;
    {
        std::lock_guard lock(m_reportsMutex);
        // Taken out under the lock and run without it, so that the recorder thread can add reports
        // meanwhile and a report may itself cause another.
        reports.swap(m_reports);
    }
    for (const auto& report : reports)
        report();
}

void RecordingController::afterCommands(std::function<void()> then)
{
    // A round trip: `then` is queued behind the reports of the commands sent before it, and so
    // runs on the window's thread after them.
    m_thread->post([this, then = std::move(then)](TakeRecorder&) { m_reportsTo->deliver(then); });
}

void RecordingController::send(std::function<void(TakeRecorder&)> command)
{
    m_thread->post(std::move(command));
}

std::uint64_t RecordingController::capturedPosition() const
{
    return m_thread->capturedPosition();
}

qint64 RecordingController::lastAudioTime() const
{
    // The time noted is when the growth was seen here, not when the audio was written, so its
    // precision depends on how often this is called. The later of the two times counts, as the
    // capture can deliver while the recorder is behind.
    if (const std::uint64_t captured = capturedPosition(); captured != m_seenCaptured) {
        m_seenCaptured = captured;
        m_seenCapturedTime = m_clock.monotonicMs();
    }
    return std::max(facts().lastBlockTime, m_seenCapturedTime);
}

void RecordingController::trackChanged(const TrackTags& track, std::uint64_t capturedAt, int heardLaterMs)
{
    // Kept as well for the next start, which hands it over with its request.
    m_track = track;
    // Dividing before multiplying by the frame size keeps the position on a whole frame: 5 ms at
    // 44100 Hz are 220 frames, 880 bytes with frames of 4. A negative delay counts as 0.
    const std::uint64_t later = std::uint64_t(std::max(heardLaterMs, 0)) * m_recordingFormat.samplesPerSec / 1000 *
        m_recordingFormat.blockAlign;
    m_thread->postAt(capturedAt + later, [track](TakeRecorder& recorder) { recorder.beginTrack(track); });
}

void RecordingController::mark(const QString& title)
{
    m_thread->postAtCapturedAudio([title](TakeRecorder& recorder) { recorder.mark(title); });
}

const RecorderFacts& RecordingController::facts() const
{
    // When nothing new was published, the previous copy stays. The reference returned is to that
    // copy, which a later call overwrites.
    if (m_thread->copyState(m_published, m_publishedBlock))
        const_cast<RecordingController*>(this)->takeCounter(m_published.counter);
    return m_published;
}

const std::uint8_t* RecordingController::lastBlock() const
{
    // Called for its refresh: the block and its length in the facts are copied together and so
    // match.
    facts();
    return m_publishedBlock.data();
}

// The naming counter is the recorder's; the settings keep it for the next start, where a reset
// by the naming rules takes effect.
void RecordingController::takeCounter(int counter)
{
    // Compared with the recorder's last counter, not with the settings: a counter changed in the
    // settings stays until the recorder's own moves.
    if (counter == m_lastCounter)
        return;
    m_lastCounter = counter;
    m_config.counter = counter;
}

void RecordingController::told(const RecorderEvent& event)
{
    switch (event.kind) {
    case RecorderEvent::Kind::FileOpened:
        m_fileOpen = true;
        m_view.fileOpened(event.path);
        m_view.recorderChanged();
        break;
    case RecorderEvent::Kind::FileFinished:
        // m_lastFile and the view get every finish, but m_fileKept is called only if a file was
        // opened since the last one and this one was not removed.
        m_lastFile = event.path;
        m_view.recordingFinished(event.path);
        // A stop while VOX listens tells the last file again.
        if (std::exchange(m_fileOpen, false) && !event.removed && m_fileKept)
            m_fileKept(event.path);
        break;
    case RecorderEvent::Kind::ScheduledRunEnded:
        // The scheduler is told first; then the flag and the name are cleared, so that the next
        // start is not taken for the event's.
        if (m_scheduler)
            m_scheduler->userStoppedRunningEvent();
        m_scheduled = false;
        m_baseName.clear();
        break;
    case RecorderEvent::Kind::AudioLost:
        showAudioLost(event);
        break;
    // Nothing to do here; the event still reaches m_eventSeen below.
    case RecorderEvent::Kind::LongSilence:
        break;
    }
    // Last, so that the observer finds the controller's state already changed by the event.
    if (m_eventSeen)
        m_eventSeen(event);
}

void RecordingController::showAudioLost(const RecorderEvent& event)
{
    // One decimal: 2340 ms are shown as 2.3.
    const QString amount = QString::number(static_cast<double>(event.loss.lostMs) / 1000.0, 'f', 1);
    const QString when = QLocale().toString(event.lossBegan.time(), QLocale::LongFormat);
    const QString text = event.loss.cause == AudioRing::Gap::Cause::OutputChange
        ? QCoreApplication::translate("TakeRecorder",
              "About %1 seconds of audio were lost at %2, when the default output changed.\r\n"
              "The recording goes on.")
              .arg(amount, when)
        : QCoreApplication::translate("TakeRecorder",
              "About %1 seconds of audio were lost at %2, because the computer could not "
              "keep up with the recording (a slow disk or a busy system).\r\n"
              "The recording goes on.")
              .arg(amount, when);
    const QString withFile = event.path.isEmpty()
        ? text
        : text + QStringLiteral("\r\n") + QCoreApplication::translate("TakeRecorder", "File: \"%1\"").arg(event.path);
    m_messages.showMessage(
        UserMessages::Icon::Warning, QCoreApplication::translate("TakeRecorder", "Audio was lost"), withFile);
}

void RecordingController::showMessageLater(const QString& text, UserMessages::Icon icon)
{
    // Shown from the event loop, after the caller has returned; tied to the context object, so it
    // is dropped if that goes first.
    QTimer::singleShot(0, &m_context, [this, text, icon] { m_messages.showMessage(icon, QString(), text); });
}

void RecordingController::start()
{
    // A take that is stopping does not count as running, unless it still listens for sound.
    if (facts().takeRuns())
        return;
    if (m_beforeStart)
        m_beforeStart();
    if (m_takenElsewhere && m_takenElsewhere())
        return;
    // While the program waits for its sound server, a take starts and begins with the audio.
    if (m_capture && !m_capture->isSourceActive() && !m_capture->waitingForServer()) {
        showMessageLater(QCoreApplication::translate("RecordingController",
                             "Current recording source is not available.\r\n"
                             "Please choose another output in the desktop's sound settings: "
                             "Aurevant records what the default output plays."),
            UserMessages::Icon::Warning);
        return;
    }
    TakeRecorder::StartRequest request;
    // A copy: changes to the settings after this do not alter the request.
    request.settings = m_config;
    request.take.scheduled = m_scheduled;
    request.take.baseName = m_baseName;
    request.take.eventName = m_scheduled && m_scheduler ? m_scheduler->runningEventName() : QString();
    request.track = m_track;
    // Only a start by the user names its file in the dialog; a cancelled dialog records nothing.
    if (!m_config.autoName && !m_scheduled && !m_config.vox) {
        // Set even if the dialog is cancelled, so that the recorder can tell an empty path left by
        // the dialog from one nobody was asked for.
        request.take.askedForName = true;
        askFileName(request.take.chosenPath, request.take.replaceConfirmed);
    }
    // The position is read here, after the dialog has closed, so audio captured while it was open
    // lies before the start.
    m_thread->postAtCapturedAudio([request = std::move(request)](TakeRecorder& recorder) { recorder.start(request); });
}

// What the naming expression would call the file now, without taking its number; a name that
// is free in the output folder.
QString RecordingController::suggestedFileName(const QString& extension) const
{
    // Past the highest number the folder's names carry already, as the automatic names go on.
    int number = m_config.startNumber + m_config.counter;
    // With a start number of 1 and a counter of 4 the number is 5; if the folder already has a 9,
    // it is 10.
    if (usesNumber(m_config.expression))
        number = std::max(number, highestNumberInFolder(m_config.outputFolder, m_config.expression) + 1);
    // An expression that gives no usable name leaves the dialog without a suggestion.
    const QString name = safeFileName(expandNameExpression(m_config.expression, QString(), number, m_clock.now()));
    if (name.isEmpty())
        return QString();
    return QFileInfo(unusedFileName(QDir(m_config.outputFolder).filePath(name + QLatin1Char('.') + extension)))
        .fileName();
}

void RecordingController::askFileName(QString& path, bool& replaceConfirmed)
{
    const int codec = validCodecIndex(m_config.codec);
    const QString filter = codecInfo(codec).filter;
    const QString ext = codecInfo(codec).extension;
    replaceConfirmed = false;
    const QString suggested = suggestedFileName(ext);
    // Ends with an empty path (cancelled), a name no file has, or a confirmed overwrite; a "no"
    // opens the dialog again with the same suggestion.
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
    // Tested before m_scheduled is cleared below, as only a stop of a scheduled take concerns the
    // scheduler.
    if (m_config.schedulerEnabled && m_scheduled && m_scheduler)
        m_scheduler->userStoppedRunningEvent();
    m_scheduled = false;
    m_baseName.clear();
    // Placed where the capture was at the call: the audio up to there is in, none after it.
    m_thread->postAtCapturedAudio([](TakeRecorder& recorder) { recorder.stop(); });
}

void RecordingController::togglePause()
{
    m_thread->postAtCapturedAudio([](TakeRecorder& recorder) { recorder.togglePause(); });
}

void RecordingController::finishRecording()
{
    // Not placed in the audio, unlike stop: the recorder first reads whatever the ring holds when
    // it reaches this command, so audio captured after the call can still get in.
    send([](TakeRecorder& recorder) { recorder.finishRecording(); });
}

void RecordingController::settingsChanged()
{
    // The whole settings are copied at the call, so several changes in a row arrive in order, each
    // as it stood.
    send([settings = m_config](TakeRecorder& recorder) { recorder.applySettings(settings); });
}

} // namespace aurevant
