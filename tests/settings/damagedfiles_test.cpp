/*
 * Checks that three XML data files meet damage in the same way: loading reports it once and moves
 * what stood at the path to a .bad name, and saving then puts a fresh regular file there. The
 * fixture points XDG_CONFIG_HOME at a temporary folder before any path is used. files() pairs each
 * file name with its load and save calls, which share the fixture's config, events and names, and
 * both tests loop over that table.
 */
#include "settings/config.h"
#include "settings/schedulefiles.h"
#include "settings/settingsfile.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace aurevant;

namespace {

// A file that can't be opened gives a marker text instead of an empty array, so a missing copy
// can't pass for an empty one.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// lstat looks at the entry itself, so a link to a FIFO doesn't count as one. Nothing is opened,
// because opening a FIFO for reading waits until a writer appears.
bool isFifo(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// The settings, the schedule and the naming rules, each loaded and saved as the program does.
class DamagedFilesTest : public ::testing::Test {
protected:
    struct DataFile {
        const char* name;
        std::function<void(UserMessages&)> load;
        std::function<void()> save;
    };

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // write() and mkfifo() don't create folders, so both must exist before a test puts
        // anything into them.
        QDir().mkpath(folder());
        QDir().mkpath(outside());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", previous); }

    QString folder() const { return dataFolderPath(); }
    QString outside() const { return home.path() + QStringLiteral("/elsewhere/"); }
    QString path(const char* name) const { return folder() + QString::fromLatin1(name); }

    // The lambdas capture this and work on the fixture's members, so a save writes what the load
    // before it left there.
    std::vector<DataFile> files()
    {
        return {
            {"quorin.xml", [this](UserMessages& m) { loadSettings(QStringLiteral("quorin.xml"), config, m); },
                [this] { saveSettings(QStringLiteral("quorin.xml"), config); }},
            {"events.xml",
                [this](UserMessages& m) {
                    loadEvents(path("events.xml"), events, eventCount, m, [] { return QString(); });
                },
                [this] { saveEvents(path("events.xml"), events, eventCount); }},
            {"names.xml", [this](UserMessages& m) { loadNames(path("names.xml"), names, m); },
                [this] { saveNames(path("names.xml"), names); }},
        };
    }

    QTemporaryDir home;
    QByteArray previous;
    Config config;
    EventTable events{};
    int eventCount = 0;
    QStringList names;
};

// Whatever stood at the path when it was found damaged is kept aside untouched, and what the next
// save writes is a regular file of our own in its place.
TEST_F(DamagedFilesTest, ReplacementIsARegularFileAndNothingOutsideIsWritten)
{
    // The text breaks off inside a tag, so it is not well-formed XML.
    const QByteArray damaged = "<Config><ogg quality=";
    enum class Kind { LinkOutside, Fifo, Damaged };
    const struct {
        const char* what;
        Kind kind;
    } kinds[] = {
        {"a link to a damaged file outside the folder", Kind::LinkOutside},
        {"a FIFO", Kind::Fifo},
        {"a damaged file", Kind::Damaged},
    };
    for (const DataFile& file : files()) {
        for (const auto& k : kinds) {
            const std::string what = std::string(file.name) + ", " + k.what;
            const QString at = path(file.name);
            const QString target = outside() + QString::fromLatin1(file.name);
            // Clears the previous round: link() and mkfifo() fail when the name is taken, and a
            // leftover .bad would be numbered instead of being absent. Removing a link leaves its
            // target alone.
            QFile::remove(at);
            QFile::remove(at + QStringLiteral(".bad"));
            QFile::remove(target);
            switch (k.kind) {
            case Kind::LinkOutside:
                write(target, damaged);
                ASSERT_TRUE(QFile::link(target, at)) << what;
                break;
            case Kind::Fifo:
                // A load that simply opened the FIFO for reading would hang here, since no one
                // writes to it.
                ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0) << what;
                break;
            case Kind::Damaged:
                write(at, damaged);
                break;
            }

            RecordedMessages messages;
            file.load(messages);
            EXPECT_EQ(messages.shown.size(), 1u) << what;
            file.save();

            const QFileInfo saved(at);
            // isFile() follows links and is also true for a link to a regular file, hence the
            // second condition.
            EXPECT_TRUE(saved.isFile() && !saved.isSymLink()) << what;
            EXPECT_TRUE(read(at).startsWith("<?xml")) << what;
            const QString copy = at + QStringLiteral(".bad");
            // Reading the FIFO's copy would block, so its type is checked instead of its content.
            if (k.kind == Kind::Fifo) {
                EXPECT_TRUE(isFifo(copy)) << what << ": the FIFO is set aside as it is";
            } else {
                EXPECT_EQ(read(copy), damaged) << what;
            }
            if (k.kind == Kind::LinkOutside) {
                EXPECT_EQ(read(target), damaged) << what << ": the file the link led to is untouched";
                EXPECT_FALSE(QFileInfo(copy).isSymLink()) << what << ": the copy is one of our own";
            }
        }
    }
}

// The newest copy is always under the plain name; the older ones are numbered, never replaced.
TEST_F(DamagedFilesTest, EachDamagedLoadKeepsItsOwnCopy)
{
    for (const DataFile& file : files()) {
        const QString at = path(file.name);
        RecordedMessages messages;
        write(at, "first damaged <");
        file.load(messages);
        write(at, "second damaged <");
        file.load(messages);
        // The recorder isn't cleared between the two loads, so one message for each load makes 2.
        EXPECT_EQ(messages.shown.size(), 2u) << file.name;
        // The first load moves its file to .bad; the second moves that copy on to .bad.1 and takes
        // the plain name for its own.
        EXPECT_EQ(read(at + QStringLiteral(".bad")), "second damaged <") << file.name;
        EXPECT_EQ(read(at + QStringLiteral(".bad.1")), "first damaged <") << file.name;
        EXPECT_FALSE(QFileInfo::exists(at + QStringLiteral(".bad.2"))) << file.name;
    }
}

} // namespace
