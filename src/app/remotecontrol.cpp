#include "app/remotecontrol.h"

#include "app/application.h"
#include "app/instancerequest.h"
#include "base/clock.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/visualrefresh.h"
#include "recording/recordingcontroller.h"

#include <QTimer>

namespace aurevant {

namespace {

constexpr int kStopPollMs = 20;

} // namespace

RemoteControl::RemoteControl(Application& application, const Clock& clock, QObject* parent)
    : QObject(parent), m_application(application), m_clock(clock)
{ }

QByteArray RemoteControl::accepted(const QString& text)
{
    return kRequestAccepted + '\n' + text.toUtf8();
}

QByteArray RemoteControl::refused(const QString& text)
{
    return kRequestRefused + '\n' + text.toUtf8();
}

QString RemoteControl::statusText() const
{
    const RecordingController& recorder = m_application.recorder();
    QString text = QStringLiteral("State: %1\n").arg(MainWindow::statusText(recorder.status()));
    if (recorder.writing()) {
        text += QStringLiteral("File: %1\n").arg(recorder.currentFile());
        // From the recorder, not the time display: a hidden window's display is not kept up to date.
        text += QStringLiteral("Length: %1\n").arg(elapsedTimeText(recorder.recordedMs(m_clock.monotonicMs()) / 1000));
        const QString sizeLabel = QStringLiteral("File Size: ");
        if (recorder.fileSizeText().startsWith(sizeLabel))
            text += QStringLiteral("Size: %1\n").arg(recorder.fileSizeText().sliced(sizeLabel.size()));
    } else if (!recorder.lastFile().isEmpty()) {
        text += QStringLiteral("Last file: %1\n").arg(recorder.lastFile());
    }
    return text;
}

void RemoteControl::handle(const QByteArray& request, const Reply& reply)
{
    if (request == "status") {
        reply(accepted(statusText()));
    } else if (request == "record" || request.startsWith("record ")) {
        // "record CHOICE": the source to record from, checked by the sender.
        const std::optional<SourceChoice> source = request == "record"
            ? std::nullopt
            : parseSourceSpec(QString::fromUtf8(request.sliced(qsizetype(sizeof("record")))));
        if (request != "record" && !source) {
            reply(refused(QStringLiteral("Unknown source.\n")));
            return;
        }
        if (!m_application.isCommandEnabled(Command::Record)) {
            reply(refused(QStringLiteral("Start is not available now.\n") + statusText()));
            return;
        }
        if (source)
            m_application.chooseSource(*source);
        if (!m_application.runButtonCommand(Command::Record)) {
            reply(refused(QStringLiteral("Start is not available now.\n") + statusText()));
            return;
        }
        answerWhenHandled(reply);
    } else if (request == "pause") {
        if (!m_application.runButtonCommand(Command::Pause)) {
            reply(refused(QStringLiteral("Pause is not available now.\n") + statusText()));
            return;
        }
        answerWhenHandled(reply);
    } else if (request == "stop") {
        if (!m_application.runButtonCommand(Command::Stop)) {
            reply(refused(QStringLiteral("Stop is not available now.\n") + statusText()));
            return;
        }
        answerWhenStopped(reply, 0);
    } else {
        reply(refused(QStringLiteral("Unknown request.\n")));
    }
}

// The recorder runs the command on its own thread; the answer tells the state it left.
void RemoteControl::answerWhenHandled(const Reply& reply)
{
    m_application.recorder().afterCommands([this, reply] { reply(accepted(statusText())); });
}

// A stop only asks for the file to be closed; the next block of audio closes it.
void RemoteControl::answerWhenStopped(const Reply& reply, int waitedMs)
{
    const RecordingController& recorder = m_application.recorder();
    if (!recorder.writing() && !recorder.armed()) {
        reply(accepted(statusText()));
        return;
    }
    if (waitedMs >= kStopWaitMs) {
        reply(refused(QStringLiteral("The file is not finished yet.\n") + statusText()));
        return;
    }
    QTimer::singleShot(
        kStopPollMs, this, [this, reply, waitedMs] { answerWhenStopped(reply, waitedMs + kStopPollMs); });
}

} // namespace aurevant
