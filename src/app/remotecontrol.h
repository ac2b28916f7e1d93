#pragma once

#include "base/sourcechoice.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace aurevant {

class Application;

// What a remote command did: whether it was carried out, and lines of text for the user.
struct RemoteAnswer {
    bool carriedOut = false;
    QString text;
};

// The recorder's state as the command line and the session bus report it.
struct RemoteStatus {
    // As the window shows it: "Ready", "Recording", "Waiting for sound", "Pause", "Play" or "No audio".
    QString state;
    QString file; // the file being written, or else the last one finished; empty for none
    // Of the file being written; −1 when none is.
    qint64 lengthSeconds = -1;
    qint64 sizeBytes = -1;
    // What is recorded, as the window names it, with " (not playing)" while it does not play
    // (AudioSource::sourcePlaying).
    QString source;
    // Chapters set in the file being written.
    int marks = 0;

    bool fileWritten() const { return sizeBytes >= 0; }
};

// "State: …", then "File: …", "Length: …" and "Size: …" while a file is written, or "Last file: …".
QString statusLines(const RemoteStatus& status);
// What --status prints: the status lines, then "Source: …".
QString statusReport(const RemoteStatus& status);

// Carries out the remote commands (record, stop, pause, mark, status, save the last seconds) that
// come over the session bus or, without one, from another start through the single-instance
// socket, by the application's button commands, and words the answers. A stop is answered once
// the file is finished. Follows the files the recorder opens and finishes, in the order it tells
// them, so that the file it names is the new one at once at a split, however late the recorder's
// facts are read. Lives in the user-interface thread; `main` creates one beside the application.
class RemoteControl : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const RemoteAnswer& answer)>;
    // How long a stop waits for the file to be finished before it answers anyway.
    static constexpr int kStopWaitMs = 10000;
    // How long a save of the last minutes is waited for before it is answered as going on.
    static constexpr int kSaveWaitMs = 10000;

    explicit RemoteControl(Application& application, QObject* parent = nullptr);

    // Records from `source`, or from the source set when there is none. A named output or input
    // the sound server does not list is refused, with the command line's reason.
    void record(const std::optional<SourceChoice>& source, const Reply& reply);
    void pause(const Reply& reply);
    void stop(const Reply& reply);
    // Sets a mark titled `title` (numbered when empty) in the file being written, as the Mark
    // command does; a title that is not one line of at most kMaxMarkTitleLength characters is
    // refused.
    void mark(const QString& title, const Reply& reply);
    // Saves the last `seconds` of the replay buffer; answered once the file is finished, or
    // after kSaveWaitMs with the save still going on.
    void saveLast(int seconds, const Reply& reply);
    RemoteStatus status() const;

    // A request line of the single-instance socket ("record [CHOICE]", "stop", "pause", "status",
    // "savelast SECONDS", "mark [TITLE]"); `reply` takes the whole answer of that protocol.
    void handle(const QByteArray& request, const std::function<void(const QByteArray& answer)>& reply);

signals:
    // `path` takes the audio from now on; told for every file, each split's too.
    void fileOpened(const QString& path);
    // What status() says may have changed: the window's status line, a finished file, the source.
    void changed();

private:
    void followOpenedFile(const QString& path);
    void followFinishedFile(const QString& path);

    RemoteAnswer refused(const QString& why) const;
    // Records from `source` (checked already) when Record is enabled.
    void recordChecked(const std::optional<SourceChoice>& source, const Reply& reply);
    void answerWhenHandled(const Reply& reply);
    void answerWhenStopped(const Reply& reply, int waitedMs);

    Application& m_application;
    // The file the recorder told last that it opened, until it told that file finished and its
    // facts show none written (at a split they still show one: the next file's opening follows).
    QString m_openedFile;
    bool m_openedFileFinished = false;
    // Lets a check that comes back from the pool thread know this is still there.
    std::shared_ptr<RemoteControl*> m_alive = std::make_shared<RemoteControl*>(this);
};

} // namespace aurevant
