/*
 * Starts real shell scripts as tasks and looks at the resulting processes from outside. One test
 * drops the TaskProcess and expects the program to live on without a signal; the other reads /proc
 * to see which files the program holds open. Both wait for the script's process id file first,
 * because the script sets its SIGTERM trap before writing it.
 */
#include "scheduler/taskprocess.h"
#include "taskscript.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using namespace aurevant;

namespace {

TEST(TaskProcess, DestroyingTheObjectLeavesTheProgramRunning)
{
    QTemporaryDir folder;
    const TaskScript script(folder.path(), TaskScript::Behaviour::RecordTerm);
    QString error;
    auto task = TaskProcess::start({script.path()}, &error);
    ASSERT_NE(task, nullptr);
    const pid_t pid = script.waitUntilStarted();
    task.reset();
    EXPECT_FALSE(processGone(pid));
    EXPECT_EQ(script.receivedSignals(), "");
    // Its trap ends its own child too, which would otherwise hold the test's output open.
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

TEST(TaskProcess, ProgramGetsNoDescriptorsOfOurs)
{
    QTemporaryDir folder;
    QFile open(folder.filePath(QStringLiteral("held-open")));
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    QString error;
    const TaskScript script(folder.path(), TaskScript::Behaviour::RecordTerm);
    // A plain exec would pass this copy on, so the file would then show up among the script's
    // descriptors.
    const int inheritedAgain = dup(open.handle()); // without close-on-exec
    ASSERT_GE(inheritedAgain, 0);
    auto waiting = TaskProcess::start({script.path()}, &error);
    const pid_t pid = script.waitUntilStarted();
    ASSERT_NE(pid, 0);
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList names = descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    // An empty listing would let the loop below pass without having compared anything.
    EXPECT_GE(names.size(), 3);
    for (const QString& fd : names)
        EXPECT_NE(QFileInfo(descriptors.filePath(fd)).symLinkTarget(), QFileInfo(open).canonicalFilePath())
            << fd.toStdString();
    ::close(inheritedAgain);
    waiting->close(100);
    EXPECT_TRUE(processGone(pid));
}

} // namespace
