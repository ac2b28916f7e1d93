/*
 * Carries out commands that arrive as text or calls by pressing the application's own button
 * commands, and words the answers. handle() decodes a request and passes it to record(), pause(),
 * stop(), mark() or saveLast(); these refuse at once or answer later through the callback, when
 * the recorder has handled the command, the file is closed or a wait has run out. status()
 * combines the recorder's facts, the station's facts and m_openedFile. That field follows the main
 * window's signals, because the facts may still describe the previous file when a new one has
 * opened.
 */
#include "app/remotecontrol.h"

#include "app/application.h"
#include "app/commandline.h"
#include "app/instancerequest.h"
#include "app/sourcecommands.h"
#include "capture/audiosource.h"
#include "mainwindow/commandactions.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/visualrefresh.h"
#include "notices/noticeboard.h"
#include "recording/recordingcontroller.h"
#include "recording/replaysaver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <utility>

namespace aurevant {

namespace {

// With kStopWaitMs at 10000 this makes up to 500 rounds before a stop is answered as unfinished.
constexpr int kStopPollMs = 20;

} // namespace

QString statusLines(const RemoteStatus& status)
{
    QString text = QStringLiteral("State: %1\n").arg(status.state);
    // A size of 0 still means a file being written, one just opened; only the default of −1 leads
    // to the "Last file" line, which is left out when there is no name.
    if (status.sizeBytes >= 0) {
        text += QStringLiteral("File: %1\n").arg(status.file);
        text += QStringLiteral("Length: %1\n").arg(elapsedTimeText(status.lengthSeconds));
        text += QStringLiteral("Size: %1\n").arg(sizeText(status.sizeBytes));
    } else if (!status.file.isEmpty()) {
        text += QStringLiteral("Last file: %1\n").arg(status.file);
    }
    return text;
}

QString statusReport(const RemoteStatus& status)
{
    QString text = statusLines(status);
    if (!status.source.isEmpty())
        text += QStringLiteral("Source: %1\n").arg(status.source);
    return text;
}

RemoteControl::RemoteControl(Application& application, QObject* parent) : QObject(parent), m_application(application)
{
    // A recording may already run when this object is created. Its opening signal has passed, so
    // the file is taken from the facts.
    const RecorderFacts& facts = application.recorder().facts();
    if (facts.writing)
        m_openedFile = facts.currentFile;
    // Directly: each file is followed in the order the recorder told it.
    MainWindow& window = application.mainWindow();
    connect(&window, &MainWindow::recordingOpened, this, &RemoteControl::followOpenedFile);
    connect(&window, &MainWindow::recordingClosed, this, &RemoteControl::followFinishedFile);
    connect(&window, &MainWindow::statusShown, this, [this] {
        // Both conditions are needed: at a split the old file is finished while the facts still
        // show writing, and the name must then stay until the next opening replaces it.
        if (m_openedFileFinished && !m_application.recorder().facts().writing)
            m_openedFile.clear();
        emit changed();
    });
    connect(&application, &Application::sourceShown, this, &RemoteControl::changed);
    connect(&application, &Application::stationsChanged, this, &RemoteControl::changed);
}

void RemoteControl::followOpenedFile(const QString& path)
{
    // Both fields are set before the signal, so a listener that calls status() already gets the
    // new file.
    m_openedFile = path;
    m_openedFileFinished = false;
    emit fileOpened(path);
}

void RemoteControl::followFinishedFile(const QString& path)
{
    // The finish of an earlier file must not end the current one: if b.wav has opened and a.wav is
    // then told finished, the paths differ and b.wav stays open.
    if (path == m_openedFile)
        m_openedFileFinished = true;
    // While the facts show a file written, the next file's opening or the facts' change follows.
    if (!m_application.recorder().facts().writing)
        emit changed();
}

RemoteStatus RemoteControl::status() const
{
    const RecordingController& recorder = m_application.recorder();
    const RecorderFacts& facts = recorder.facts();
    RemoteStatus status;
    // Without a source the description stays empty, and statusReport() then leaves out its line.
    if (const AudioSource* source = m_application.source()) {
        status.source = source->sourceDescription();
        if (!status.source.isEmpty() && !source->sourcePlaying())
            status.source += QStringLiteral(" (not playing)");
    }
    // A station decides the answer only while the recorder writes no file of its own. An active
    // station that has no file yet gives its state and the last finished file, with length and
    // size left at −1.
    if (const StationFacts station = m_application.stationFacts(); station.active() && !facts.writing) {
        status.state = MainWindow::statusText(shownStatus(facts, m_application.playback().facts(), station));
        if (station.file.isEmpty()) {
            status.file = recorder.lastFile();
            return status;
        }
        status.file = station.file;
        status.lengthSeconds = station.elapsedMs / 1000;
        status.sizeBytes = station.bytes;
        return status;
    }
    // A finished file counts as none as soon as the facts agree, even if statusShown has not yet
    // come to clear m_openedFile.
    const QString file = m_openedFileFinished && !facts.writing ? QString() : m_openedFile;
    // The facts of the file the recorder told last, unless they are older than its opening.
    const bool factsOfFile = !file.isEmpty() && facts.currentFile == file && facts.status != RecorderStatus::Ready;
    // The order of the cases matters: no audio comes before all else, then a file the facts have
    // not caught up with. If b.wav has opened while the facts still name a.wav, the state is
    // "Recording", with length 0, no marks and the size read from disk, rather than a.wav's
    // figures under b.wav's name.
    if (m_application.mainWindow().showsNoAudio())
        status.state = QStringLiteral("No audio");
    else if (!file.isEmpty() && !factsOfFile) // a file opens only to record into it
        status.state = MainWindow::statusText(RecorderStatus::Recording);
    else
        status.state = MainWindow::statusText(shownStatus(facts, m_application.playback().facts()));
    if (file.isEmpty()) {
        status.file = recorder.lastFile();
        return status;
    }
    status.file = file;
    // From the recorder's facts, not the time display: a hidden window's display is not kept up
    // to date.
    status.lengthSeconds = factsOfFile ? facts.recordedMs() / 1000 : 0;
    status.marks = factsOfFile ? facts.chapterCount : 0;
    // A writer whose encoder writes in its own rhythm may count nothing; the file tells.
    const qint64 counted = factsOfFile ? facts.totalBytes : 0;
    // QFileInfo gives 0 for a file that does not exist, so the size never falls below 0 here and
    // the file still counts as being written.
    status.sizeBytes = counted > 0 ? counted : QFileInfo(file).size();
    return status;
}

RemoteAnswer RemoteControl::refused(const QString& why) const
{
    // `why` has to end with a line break, because the status lines follow it directly.
    return {false, why + statusLines(status())};
}

// A named output or input is checked against what the sound server lists, on a pool thread: the
// window never waits for the server, which may be slow to answer or gone.
void RemoteControl::record(const std::optional<SourceChoice>& source, const Reply& reply)
{
    const AudioSource* capture = m_application.source();
    // Only a named device can be looked up in the server's list. No source given, an application,
    // an unnamed device, or no capture to supply a lister: these go on without the check.
    if (!source || source->kind == SourceChoice::Kind::Application || source->device.isEmpty() || !capture) {
        recordChecked(source, reply);
        return;
    }
    // The pool thread gets copies and a weak pointer, not `this`, because this object may be
    // destroyed while the server is still being asked.
    QThreadPool::globalInstance()->start(
        [lister = capture->sourceLister(), choice = *source, reply, alive = std::weak_ptr<RemoteControl*>(m_alive)] {
            std::vector<SourceOption> options = lister();
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            // Posted to the application object, which stands in as receiver since this one may be
            // gone. The weak pointer is locked back on the user-interface thread, where this
            // object lives, so it cannot disappear between the test and the call. If it is gone,
            // no answer is sent.
            QMetaObject::invokeMethod(
                application,
                [options = std::move(options), choice, reply, alive] {
                    const std::shared_ptr<RemoteControl*> self = alive.lock();
                    if (!self)
                        return;
                    // Nothing listed: no sound server answers, so nothing can be checked, as on
                    // the command line.
                    const QString reason = options.empty() ? QString() : unknownSourceReason(choice, options);
                    if (!reason.isEmpty()) {
                        reply({false, reason + QLatin1Char('\n')});
                        return;
                    }
                    (*self)->recordChecked(choice, reply);
                },
                Qt::QueuedConnection);
        });
}

void RemoteControl::recordChecked(const std::optional<SourceChoice>& source, const Reply& reply)
{
    // Tested before the source is chosen, so that a refused request leaves the user's source as it
    // was.
    if (!m_application.isCommandEnabled(Command::Record)) {
        reply(refused(QStringLiteral("Start is not available now.\n")));
        return;
    }
    if (source)
        m_application.chooseSource(*source);
    const std::vector<NoticeBoard::Notice>& notices = m_application.notices().notices();
    // Remembers the newest notice before the start, taking the front of the list as the newest and
    // ids as rising. With an empty list, 0 lets any notice with a higher id count as new.
    const std::uint64_t newestBefore = notices.empty() ? 0 : notices.front().id;
    if (!m_application.runButtonCommand(Command::Record)) {
        reply(refused(QStringLiteral("Start is not available now.\n")));
        return;
    }
    // The recorder's messages reach the notice board before this; a take that could not start
    // (its file not created or not written, the source gone) is refused with the reason it gave.
    m_application.recorder().afterCommands([this, reply, newestBefore] {
        const std::vector<NoticeBoard::Notice>& now = m_application.notices().notices();
        const bool runs = m_application.recorder().facts().takeRuns() || m_application.stationFacts().recording;
        // A notice is taken as the reason only if nothing runs and it came after the command. With
        // id 7 in front before the start, an 8 now gives the refusal its text, while a 7 still in
        // front is an old message and is not quoted.
        if (!runs && !now.empty() && now.front().id > newestBefore) {
            QString reason = now.front().caption.isEmpty() ? now.front().text
                                                           : now.front().caption + QLatin1Char('\n') + now.front().text;
            reason.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            reply(refused(reason + QLatin1Char('\n')));
            return;
        }
        reply({true, statusLines(status())});
    });
}

void RemoteControl::pause(const Reply& reply)
{
    if (!m_application.runButtonCommand(Command::Pause)) {
        reply(refused(QStringLiteral("Pause is not available now.\n")));
        return;
    }
    answerWhenHandled(reply);
}

void RemoteControl::stop(const Reply& reply)
{
    if (!m_application.runButtonCommand(Command::Stop)) {
        reply(refused(QStringLiteral("Stop is not available now.\n")));
        return;
    }
    // Unlike pause(), this does not answer once the command is handled, since the file may still
    // be open then.
    answerWhenStopped(reply, 0);
}

void RemoteControl::mark(const QString& title, const Reply& reply)
{
    // A bad title is the sender's mistake and has nothing to do with the recorder's state, so this
    // answer carries no status lines.
    if (const QString reason = markTitleReason(title); !reason.isEmpty()) {
        reply({false, reason + QLatin1Char('\n')});
        return;
    }
    if (!m_application.mark(title)) {
        reply(refused(QStringLiteral("Mark is not available now.\n")));
        return;
    }
    m_application.recorder().afterCommands([this, reply] {
        reply({true, QStringLiteral("Mark set.\n") + statusLines(status())});
    });
}

void RemoteControl::saveLast(int seconds, const Reply& reply)
{
    // Refused before anything is asked of the saver, as a buffer of 0 minutes holds no audio.
    if (m_application.config().replayMinutes == 0) {
        reply({false, QStringLiteral("Replay buffer is off: nothing is kept to save.\n")});
        return;
    }
    // Answered once: when the file is finished, or when waiting is over.
    auto answered = std::make_shared<bool>(false);
    m_application.saveLast(seconds, [reply, answered](const ReplaySaved& result) {
        // The exchange returns the old value: whichever of the callback and the timer comes first
        // sees false and answers, and the other sees true and stays silent. The flag is shared
        // because both lambdas outlive this method.
        if (std::exchange(*answered, true))
            return;
        if (result.saved) {
            // The length comes from what was written, not from the seconds asked for: 480000
            // frames at a rate of 48000 give 10.0 s. A rate of 0 gives 0.0 instead of a division
            // by zero.
            const double length = result.rate > 0 ? static_cast<double>(result.frames) / result.rate : 0.0;
            reply({true, QStringLiteral("Saved the last %1 s to %2\n").arg(length, 0, 'f', 1).arg(result.path)});
        } else {
            reply({false, QStringLiteral("Could not save to %1: %2\n").arg(result.path, result.error)});
        }
    });
    // Running out of time does not cancel the save, so the answer counts as carried out.
    QTimer::singleShot(kSaveWaitMs, this, [reply, answered] {
        if (!std::exchange(*answered, true))
            reply({true, QStringLiteral("Saving goes on; a notice tells when the file is finished.\n")});
    });
}

void RemoteControl::handle(const QByteArray& request, const std::function<void(const QByteArray& answer)>& reply)
{
    // Each answer is the verdict, a line break, then the text in UTF-8. `reply` is copied into the
    // lambda because most commands answer after handle() has returned.
    const Reply answer = [reply](const RemoteAnswer& result) {
        reply((result.carriedOut ? kRequestAccepted : kRequestRefused) + '\n' + result.text.toUtf8());
    };
    if (request == "status") {
        answer({true, statusReport(status())});
    } else if (request == "record") {
        record(std::nullopt, answer);
    } else if (request.startsWith("record ")) {
        // "record CHOICE": the source to record from, checked by the sender and again here.
        const QString spec = QString::fromUtf8(request.sliced(qsizetype(sizeof("record"))));
        // sizeof counts the closing null, so sizeof("record") is 7, just the length of "record "
        // with its space; what remains is the choice alone. The mark and savelast requests are cut
        // the same way.
        const std::optional<SourceChoice> source = parseSourceSpec(spec);
        if (source)
            record(source, answer);
        else if (sourceSpecNameTooLong(spec))
            answer({false, longSourceNameReason() + QLatin1Char('\n')});
        else
            answer({false, QStringLiteral("Unknown source.\n")});
    } else if (request == "mark") {
        mark(QString(), answer);
    } else if (request.startsWith("mark ")) {
        // Everything after the first space is the title, further spaces included. "mark " with
        // nothing behind it gives an empty title, the same as plain "mark".
        mark(QString::fromUtf8(request.sliced(qsizetype(sizeof("mark")))), answer);
    } else if (request == "pause") {
        pause(answer);
    } else if (request == "stop") {
        stop(answer);
    } else if (request.startsWith("savelast ")) {
        bool ok = false;
        const int seconds = request.sliced(qsizetype(sizeof("savelast"))).toInt(&ok);
        // "savelast 90" gives 90. Text that is not a whole number, such as "1.5", leaves ok false,
        // and 0 or a negative number fails the second test.
        if (ok && seconds > 0)
            saveLast(seconds, answer);
        else
            answer({false, QStringLiteral("Give the seconds to save as a whole number above 0.\n")});
    } else {
        answer({false, QStringLiteral("Unknown request.\n")});
    }
}

// The recorder runs the command on its own thread; the answer tells the state it left.
void RemoteControl::answerWhenHandled(const Reply& reply)
{
    // `reply` is captured by value, since the caller's object may be gone when the recorder gets
    // to this.
    m_application.recorder().afterCommands([this, reply] { reply({true, statusLines(status())}); });
}

// A stop only asks for the file to be closed; the next block of audio closes it.
void RemoteControl::answerWhenStopped(const Reply& reply, int waitedMs)
{
    const RecordingController& recorder = m_application.recorder();
    // The stop is complete only when no file is written, the recorder is not armed and no station
    // is active; while one of these holds, the polling goes on.
    if (!recorder.writing() && !recorder.armed() && !m_application.stationFacts().active()) {
        reply({true, statusLines(status())});
        return;
    }
    // waitedMs adds up the planned pauses, 0, 20, 40 and so on, not measured time, so a busy
    // thread can make the real wait somewhat longer.
    if (waitedMs >= kStopWaitMs) {
        reply(refused(QStringLiteral("The file is not finished yet.\n")));
        return;
    }
    // A timer instead of a blocking wait keeps this thread's event loop running. Having this
    // object as context ends the polling when it is destroyed.
    QTimer::singleShot(
        kStopPollMs, this, [this, reply, waitedMs] { answerWhenStopped(reply, waitedMs + kStopPollMs); });
}

} // namespace aurevant
