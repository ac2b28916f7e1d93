#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace aurevant {

class TaskProcess;
class UserMessages;
struct Config;

// The user's program for finished recordings ("When a recording is finished, run:"), started
// once for each file that a take finished and kept, split parts too; never waited for. A
// program that does not start is told as a notice. Keeps each program it started until it ends,
// so that its exit is reaped. Lives in the user-interface thread.
class AfterRecordingProgram : public QObject {
    Q_OBJECT
public:
    AfterRecordingProgram(const Config& config, UserMessages& messages, QObject* parent = nullptr);
    ~AfterRecordingProgram() override;

    // Starts the program for `path`, which is complete and tagged; nothing when no command is set.
    void fileFinished(const QString& path);

    // The program and its arguments for `file`: `command` split as a shell splits words (no
    // shell runs it), the file put in place of each "%f" of the arguments, or added as the last
    // one where none has it. nullopt with the reason in `error` when the command cannot be split.
    static std::optional<QStringList> commandFor(const QString& command, const QString& file, QString* error);

private:
    const Config& m_config;
    UserMessages& m_messages;
    std::vector<std::unique_ptr<TaskProcess>> m_running;
};

} // namespace aurevant
