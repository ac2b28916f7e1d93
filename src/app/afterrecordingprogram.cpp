/*
 * Turns the configured command into a program and arguments for one finished file and starts it.
 * fileFinished() reads the setting at each call, so a changed command holds from the next file on.
 * Splitting and starting report through the same error string, which ends up in one warning.
 */
#include "app/afterrecordingprogram.h"

#include "base/messages.h"
#include "scheduler/commandline.h"
#include "scheduler/taskprocess.h"
#include "settings/config.h"

#include <QFileInfo>

namespace aurevant {

AfterRecordingProgram::AfterRecordingProgram(const Config& config, UserMessages& messages, QObject* parent)
    : QObject(parent), m_config(config), m_messages(messages)
{ }

// The programs still running go on running.
AfterRecordingProgram::~AfterRecordingProgram() = default;

std::optional<QStringList> AfterRecordingProgram::commandFor(
    const QString& command, const QString& file, QString* error)
{
    std::optional<QStringList> words = splitCommandLine(command, error);
    if (!words)
        return std::nullopt;
    if (words->isEmpty() || words->front().isEmpty()) {
        *error = tr("no program is given");
        return std::nullopt;
    }
    bool placed = false;
    // Starts at 1, so a "%f" in the program's own name stays as it is. Replacing after the split
    // keeps a path with spaces in one argument.
    for (qsizetype i = 1; i < words->size(); ++i) {
        QString& word = (*words)[i];
        if (word.contains(QLatin1String("%f"))) {
            word.replace(QLatin1String("%f"), file);
            placed = true;
        }
    }
    if (!placed)
        words->append(file);
    return words;
}

void AfterRecordingProgram::fileFinished(const QString& path)
{
    if (m_config.afterRecordingCommand.trimmed().isEmpty())
        return;
    // Ended programs are dropped only here, when the next file finishes; until then their objects
    // stay in the list.
    std::erase_if(m_running, [](const std::unique_ptr<TaskProcess>& program) { return !program->running(); });
    QString error;
    std::unique_ptr<TaskProcess> program;
    if (const std::optional<QStringList> words = commandFor(m_config.afterRecordingCommand, path, &error))
        program = TaskProcess::start(*words, &error);
    if (!program) {
        m_messages.showMessage(UserMessages::Icon::Warning, tr("After recording"),
            tr("\"%1\" did not start for %2: %3")
                .arg(m_config.afterRecordingCommand.trimmed(), QFileInfo(path).fileName(), error));
        return;
    }
    m_running.push_back(std::move(program));
}

} // namespace aurevant
