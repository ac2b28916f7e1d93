#include "app/afterrecordingprogram.h"
#include "notices/noticeboard.h"
#include "settings/config.h"
#include "settingswindow/settingswindow.h"
#include "startedprogram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace aurevant;

namespace {

// A program of the user's: writes one line for each start, its arguments each followed by "|",
// then the MD5 sum of each argument that names a file, as the file was when it ran.
class ArgumentRecorder {
public:
    ArgumentRecorder()
    {
        QFile script(path());
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "line=''\n"
                     "for word in \"$@\"; do line=\"$line$word|\"; done\n"
                     "for word in \"$@\"; do\n"
                     "  if [ -f \"$word\" ]; then line=\"$line$(md5sum < \"$word\" | cut -d' ' -f1)\"; fi\n"
                     "done\n"
                     "echo \"$line\" >> '" +
            QFile::encodeName(logPath()) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return folder.filePath(QStringLiteral("after take")); }
    QString logPath() const { return folder.filePath(QStringLiteral("runs.log")); }
    QStringList runs() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir folder;
};

QString md5Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

// Each file a take finished and kept gets the program once, with its whole content (tags
// included) written: the parts of a time split, and of a VOX take only the passage that stayed.
TEST(AfterRecordingProgram, RunsOnceForEachFinishedFileWithTheFileInItsArguments)
{
    struct Case {
        const char* name;
        const char* arguments; // after the program
        std::function<void(Config&)> settings;
        std::function<void(StartedProgram&)> record;
        int files;
        // The arguments the program gets for `file`.
        std::function<QStringList(const QString& file)> expected;
    };
    const Case cases[] = {
        {"time split, %f among the arguments", " --in=%f %f -q",
            [](Config& c) {
                c.splitByTime = true;
                c.splitSeconds = 1;
            },
            [](StartedProgram& p) { p.deliver(4.5, 3000); }, 3,
            [](const QString& file) {
                return QStringList{QStringLiteral("--in=") + file, file, QStringLiteral("-q")};
            }},
        {"VOX with a passage too short, the file added last", " 'two words'",
            [](Config& c) {
                c.vox = true;
                c.silenceSeconds = 1;
                c.deleteShortTracks = true;
                c.shortestTrackSeconds = 2;
            },
            [](StartedProgram& p) {
                p.deliver(0.5, 3000);
                p.deliver(1.5, 0);
                p.deliver(3, 3000);
                p.deliver(1.5, 0);
            },
            1,
            [](const QString& file) {
                return QStringList{QStringLiteral("two words"), file};
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArgumentRecorder script;
        StartedProgram program;
        program.start([&](Config& stored) {
            stored.codec = 3; // FLAC, with its loudness tags written at the finish
            c.settings(stored);
        });
        ASSERT_TRUE(program.started);
        // Typed on the General page of the settings window, as the user sets it.
        auto* command = program.app->settingsWindow().findChild<QLineEdit*>(QStringLiteral("afterRecordingCommand"));
        ASSERT_NE(command, nullptr);
        QTest::keyClicks(command, QLatin1Char('"') + script.path() + QLatin1Char('"') + QLatin1String(c.arguments));

        program.app->recorder().start();
        c.record(program);
        program.app->recorder().stop();
        program.deliver(0.1, 0);
        ASSERT_FALSE(program.app->recorder().facts().stoppable());

        const QStringList files = QDir(program.output.path()).entryList({QStringLiteral("*.flac")}, QDir::Files);
        ASSERT_EQ(files.size(), c.files) << files.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(waitFor([&] { return script.runs().size() >= c.files; }));
        // Time for a second start of the same file to show.
        QTest::qWait(300);
        std::map<QString, QString> expected;
        for (const QString& name : files) {
            const QString file = QDir(program.output.path()).filePath(name);
            expected[c.expected(file).join(QLatin1Char('|')) + QLatin1Char('|') + md5Of(file)] = file;
        }
        QStringList runs = script.runs();
        runs.sort();
        QStringList wanted;
        for (const auto& [line, file] : expected)
            wanted << line;
        wanted.sort();
        EXPECT_EQ(runs.join(QLatin1Char('\n')).toStdString(), wanted.join(QLatin1Char('\n')).toStdString());
        EXPECT_TRUE(program.messages.shown.empty());
    }
}

TEST(AfterRecordingProgram, AProgramThatDoesNotStartIsToldOnTheNoticeLine)
{
    struct Case {
        const char* command;
        const char* reason;
    };
    const Case cases[] = {
        {"/nonexistent/aurevant-no-such-program --in %f", "No such file or directory"},
        {"'unclosed %f", "a single quote is not closed"},
    };
    for (const Case& c : cases) {
        NoticeBoard board;
        NoticeMessages messages(board);
        Config config;
        config.afterRecordingCommand = QString::fromUtf8(c.command);
        AfterRecordingProgram program(config, messages);
        program.fileFinished(QStringLiteral("/music/show.flac"));
        ASSERT_EQ(board.notices().size(), 1u) << c.command;
        const NoticeBoard::Notice& notice = board.notices().front();
        EXPECT_EQ(notice.icon, UserMessages::Icon::Warning);
        EXPECT_EQ(notice.caption, QStringLiteral("After recording"));
        EXPECT_EQ(notice.text,
            QStringLiteral("\"%1\" did not start for show.flac: %2")
                .arg(QString::fromUtf8(c.command), QString::fromUtf8(c.reason)));
    }
    // No command, nothing to run and nothing to tell.
    NoticeBoard board;
    NoticeMessages messages(board);
    Config config;
    config.afterRecordingCommand = QStringLiteral("  ");
    AfterRecordingProgram(config, messages).fileFinished(QStringLiteral("/music/show.flac"));
    EXPECT_TRUE(board.notices().empty());
}

} // namespace
