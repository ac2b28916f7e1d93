/*
 * Drives the recording browser against temporary folders and real audio files, with a fixture
 * answering for the recorder, the player and the desktop. A test writes files, shows or refreshes
 * the browser, waits for the listing signal, then acts through commands, keys or clicks and checks
 * the table, the disk and what the host callbacks noted. Listing, tag writing and copying report
 * by signal, so a spy is set up before the action it waits for. The browser is created at first
 * use, which lets a test adjust the host and the config before that. A last test works on the list
 * view alone and measures when a drag begins.
 */
#include "browser/recordingbrowser.h"
#include "browser/audiotag.h"
#include "browser/browsertestsupport.h"
#include "browser/recordinglistmodel.h"
#include "browser/recordinglistview.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "writers/chapters.h"
#include "writers/codectable.h"
#include "writers/writertestsupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace aurevant;

namespace {

// Indexes for tagBox(), which numbers the boxes from 0; tests that need a later box use its number
// or an enum of their own.
enum { Title, Artist };

// The browser on a folder of the test's, with the recorder, the player and the desktop answered
// by the test.
class RecordingBrowserTest : public testing::Test {
protected:
    // Sets up the folders and the host before a browser exists. The callbacks read the fixture's
    // members when they are called, so a test may change `playing` or `chosenFolder` at any time
    // and the next call sees it.
    RecordingBrowserTest()
    {
        // The home trash lies under this directory, so deleted files land in the test's own
        // data/Trash and not in the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        QDir(home.path()).mkpath(QStringLiteral("data"));
        // The music folder is the test's, never the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        QDir(home.path()).mkpath(QStringLiteral("config"));
        QDir(home.path()).mkpath(QStringLiteral("music"));
        // Qt takes the music folder from this file in the config directory; without the entry the
        // fallback would depend on the account that runs the tests.
        QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_MUSIC_DIR=\"" + QFile::encodeName(musicPath()) + "\"\n");
        // The recordings lie in a directory apart from `home`, so the config, data and music
        // folders never appear in the list.
        config.outputFolder = dir.path();
        host.recordingFile = [this] { return recording; };
        host.playingFile = [this] { return playing; };
        host.play = [this](const QString& path) { played << path; };
        // Joined as path@ms, so one string comparison checks both the file and the start.
        host.playFrom = [this](const QString& path, std::int64_t startMs) {
            playedFrom << path + QStringLiteral("@") + QString::number(startMs);
        };
        host.stop = [this] { ++stops; };
        // Forgets the playing file as well, as a player that has let go of it would; a later
        // playingFile() then answers with an empty path.
        host.stopPlayback = [this] {
            ++playbackStops;
            playing.clear();
        };
        host.fileRenamed = [this](
                               const QString& from, const QString& to) { renamed << from + QStringLiteral(">") + to; };
        host.listed = [this](const QString& selected) { listedSelections << selected; };
        host.editorFolder = [this] { return editorFolder; };
        // Notes the program and its arguments and claims success. No process is started, so a test
        // may name a program that could not run.
        host.startProgram = [this](const QString& program, const QStringList& arguments) {
            started << program;
            startedArguments = arguments;
            return true;
        };
        host.desktop.openUrl = [this](const QUrl& url) { opened << url; };
        // Reports failure at once, within the call, and only when a test has set
        // applicationFailure.
        host.openWithApplication = [this](const QString& file, QObject*, std::function<void(const QString&)> failed) {
            openedInApplication << file;
            if (!applicationFailure.isEmpty())
                failed(applicationFailure);
        };
        host.desktop.chooseFolder = [this](QWidget*, const QString&) { return chosenFolder; };
        // Hands back both answers of the question: the return value is Yes or No, and the
        // reference carries the tick of "Do not ask again".
        host.askDelete = [this](QWidget* parent, const QString& question, bool& doNotAskAgain) {
            deleteQuestions << question;
            questionParent = parent;
            doNotAskAgain = tickDoNotAskAgain;
            return answerDelete;
        };
        host.trashed = [this](const TrashedFile& file) { trashedFiles.push_back(file); };
    }

    // Creates the browser on the first call and returns the same one until closeBrowser(). Host
    // callbacks that a test replaces must be set before this first call.
    RecordingBrowser& browser()
    {
        if (!m_browser)
            m_browser = std::make_unique<RecordingBrowser>(config, messages, host);
        return *m_browser;
    }
    // The next browser() is a new window, as at the program's start.
    void closeBrowser() { m_browser.reset(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString musicPath() const { return home.filePath(QStringLiteral("music")); }
    // The paths of the visible rows in their order. Hidden rows are left out, so an index in this
    // list need not be the row number in the widget.
    QStringList shownPlaces()
    {
        QStringList folders;
        const QListWidget& places = browser().placesList();
        for (int row = 0; row < places.count(); ++row)
            if (!places.item(row)->isHidden())
                folders << places.item(row)->data(RecordingBrowser::kPlacePathRole).toString();
        return folders;
    }
    // Save Tag or Remove Tag, and waits until the tag thread has written the file.
    void writeTag(void (RecordingBrowser::*command)())
    {
        // Created before the command runs, so that a signal sent early is not missed.
        QSignalSpy written(&browser(), &RecordingBrowser::tagWriteFinished);
        (browser().*command)();
        ASSERT_TRUE(written.wait(10000));
    }
    // Shows the browser, or reads the list again, and waits until the listing is complete.
    void list(bool show = false)
    {
        QSignalSpy finished(&browser(), &RecordingBrowser::listingFinished);
        if (show)
            browser().showAndRaise();
        else
            browser().refresh();
        // The listing may already have ended inside the call; waiting then would run into the
        // timeout, because wait() looks for a further signal.
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(10000));
        }
    }
    // Read through the sorting model, so the order is the one on the screen. Column 0 is the file
    // name.
    QStringList shownNames()
    {
        QStringList names;
        const QSortFilterProxyModel& sorted = browser().sortedModel();
        for (int row = 0; row < sorted.rowCount(); ++row)
            names << sorted.index(row, 0).data().toString();
        return names;
    }
    // `row` counts in the sorted order; after a click on a header the same row may be another
    // file.
    QString shown(int row, int column) { return browser().sortedModel().index(row, column).data().toString(); }
    // A real click instead of a call to sort, so the header's arrow is tested along with the
    // order. The point lies five pixels inside the section's left edge, and the viewport position
    // allows for sideways scrolling.
    void clickHeader(int column)
    {
        QHeaderView* header = browser().listView().horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    // Gives a file its tag on disk without the browser, so a test normally calls this before the
    // listing that should show it.
    void tag(const QString& name, const QString& title, const QString& artist)
    {
        AudioTag edited;
        edited.title = title;
        edited.artist = artist;
        ASSERT_TRUE(saveChangedTag(path(name), AudioTag(), edited));
    }
    // Empty when nothing was shown, so a check on its text fails plainly instead of reading past
    // the end.
    QString lastMessage() const { return messages.shown.empty() ? QString() : messages.shown.back().text; }

    QTemporaryDir home;
    QTemporaryDir dir;
    Config config;
    RecordedMessages messages;
    BrowserHost host;
    QString recording;
    // One entry for each call of host.listed: the path that was selected when the listing ended.
    QStringList listedSelections;
    QString playing;
    QString editorFolder;
    QString chosenFolder;
    QStringList played;
    QStringList playedFrom; // path@ms
    QStringList renamed;
    QStringList started;
    QStringList startedArguments;
    QStringList deleteQuestions;
    QWidget* questionParent = nullptr;
    bool answerDelete = true;
    bool tickDoNotAskAgain = false;
    std::vector<TrashedFile> trashedFiles;
    QList<QUrl> opened;
    QStringList openedInApplication;
    QString applicationFailure; // what the desktop answers when it opens nothing
    // Counts the user's Stop command; playbackStops below counts the times the browser itself ends
    // playback to free a file.
    int stops = 0;
    int playbackStops = 0;

private:
    // Declared last, so it is destroyed first, while the config, the messages and the host that it
    // was built with still exist.
    std::unique_ptr<RecordingBrowser> m_browser;
};

TEST_F(RecordingBrowserTest, ListsTheOutputFolderRecordingsWithTheirCount)
{
    // An upper-case extension counts, and a file without valid audio is still listed. The text
    // file and the empty .ogg below are left out, which makes the total 2.
    makeFile(path(QStringLiteral("a.MP3")), 100);
    makeRecording(path(QStringLiteral("b.wav")), kCodecWav, 1.0);
    makeFile(path(QStringLiteral("c.txt")), 100);
    makeFile(path(QStringLiteral("d.ogg")), 0);
    list(true);
    EXPECT_EQ(browser().folder(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("a.MP3"), QStringLiteral("b.wav")}));
    EXPECT_EQ(browser().statusText(), QStringLiteral("Total files found: 2"));
    // Row 1 is b.wav, one second long.
    EXPECT_EQ(shown(1, RecordingListModel::DurationColumn), QStringLiteral("0:00:01"));
    // Nothing is selected, so no file command is enabled.
    EXPECT_TRUE(browser().selectedPath().isEmpty());
    EXPECT_FALSE(browser().tagBox(Title).isEnabled());
}

// A closed browser costs nothing: it watches no folder, and showing it reads the folder again.
TEST_F(RecordingBrowserTest, WatchesOnlyWhileShownAndCatchesUpWhenShownAgain)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 0.5);
    list(true);
    EXPECT_TRUE(browser().watching());
    browser().hide();
    EXPECT_FALSE(browser().watching());
    // Written while nothing is watched, so only the listing made on showing the window again can
    // find it.
    makeRecording(path(QStringLiteral("b.wav")), kCodecWav, 0.5);
    list(true);
    EXPECT_TRUE(browser().watching());
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));

    // Each listing with files tells the selection, for the main window's Play.
    ASSERT_TRUE(browser().selectFile(QStringLiteral("b.wav")));
    // Drops the entries of the earlier listings, so that exactly one is expected from the next.
    listedSelections.clear();
    list();
    EXPECT_EQ(listedSelections, QStringList{path(QStringLiteral("b.wav"))});
}

// A folder opened before that is gone since, or an output folder that no longer exists, never
// leaves the window empty: it opens where the recordings are.
TEST_F(RecordingBrowserTest, OpensOnTheOutputFolderElseTheMusicFolderRatherThanAStaleOne)
{
    // Each folder holds one file with a name of its own, so the list alone tells which folder was
    // opened.
    makeFile(path(QStringLiteral("output.wav")), 100);
    makeFile(QDir(musicPath()).filePath(QStringLiteral("music.wav")), 100);
    const struct {
        bool outputExists;
        QString opened;
        QStringList names;
    } cases[] = {
        {true, dir.path(), {QStringLiteral("output.wav")}},
        {false, musicPath(), {QStringLiteral("music.wav")}},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.outputExists ? "output folder exists" : "output folder missing");
        // A new window for each case, so that neither the folder nor the list of the case before
        // carries over.
        closeBrowser();
        config.outputFolder = expected.outputExists ? dir.path() : dir.filePath(QStringLiteral("missing"));
        QTemporaryDir stale;
        makeFile(QDir(stale.path()).filePath(QStringLiteral("stale.wav")), 100);
        list(true);
        // The spy comes after the first listing has ended; it would otherwise count that one as
        // the listing of the stale folder.
        QSignalSpy finished(&browser(), &RecordingBrowser::listingFinished);
        browser().setFolder(stale.path());
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(10000));
        }
        ASSERT_EQ(shownNames(), QStringList{QStringLiteral("stale.wav")});
        // The folder is removed while the browser is hidden, so it is the showing that has to
        // notice and fall back.
        browser().hide();
        ASSERT_TRUE(stale.remove());
        list(true);
        EXPECT_EQ(browser().folder(), QDir::cleanPath(expected.opened));
        EXPECT_EQ(shownNames(), expected.names);
        EXPECT_EQ(browser().statusText(), QStringLiteral("Total files found: 1"));
    }
}

// The places come first, the output folder at their head; the folders opened last follow, the
// newest first, and choosing one opens it. The whole tree is there but folded away.
TEST_F(RecordingBrowserTest, PlacesPutTheOutputFolderFirstThenMusicHomeAndTheFoldersOpenedLast)
{
    makeFile(path(QStringLiteral("a.wav")), 100);
    list(true);
    const QString output = QDir::cleanPath(dir.path());
    const QString music = QDir::cleanPath(musicPath());
    const QString homeFolder = QDir::cleanPath(QDir::homePath());
    EXPECT_EQ(shownPlaces(), (QStringList{output, music, homeFolder}));
    EXPECT_EQ(browser().placesList().item(0)->text(), QStringLiteral("Output folder"));
    EXPECT_EQ(browser().placesList().currentRow(), 0);
    EXPECT_FALSE(browser().folderTree().isVisible());
    browser().showFolderTree(true);
    EXPECT_TRUE(browser().folderTree().isVisible());

    QTemporaryDir openedFolders;
    QStringList recent;
    // Runs one step past the limit, so one folder more is opened than the list of recent ones
    // holds. The first, "0", must drop out, which removeLast() below mirrors in the expected list.
    for (int n = 0; n <= RecordingBrowser::kRecentFolders; ++n) {
        const QString folder = QDir(openedFolders.path()).filePath(QString::number(n));
        ASSERT_TRUE(QDir().mkpath(folder));
        browser().setFolder(folder);
        // Newest first, the order in which the browser is expected to show them.
        recent.prepend(QDir::cleanPath(folder));
    }
    recent.removeLast();
    EXPECT_EQ(shownPlaces(), (QStringList{output, music, homeFolder} + recent));
    // Rows 0 to 2 are the output, music and home folders, so row 3 is the folder opened last, and
    // it is the current one.
    EXPECT_EQ(browser().placesList().currentRow(), 3);

    // Choosing a row starts a listing by itself, so the spy must be there before the row changes.
    QSignalSpy finished(&browser(), &RecordingBrowser::listingFinished);
    browser().placesList().setCurrentRow(0);
    EXPECT_EQ(browser().folder(), output);
    if (finished.isEmpty()) {
        ASSERT_TRUE(finished.wait(10000));
    }
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("a.wav")});
    // Opening the output folder again does not move it: it stays at the head and is not treated as
    // a recent folder.
    EXPECT_EQ(shownPlaces().first(), output);
}

// A folder's name too long for the tree's width scrolls sideways, whole, instead of being cut.
TEST_F(RecordingBrowserTest, TheFolderTreeShowsLongNamesWhole)
{
    const QString folder = path(QStringLiteral("a folder of recordings with a name far wider than the tree"));
    ASSERT_TRUE(QDir().mkpath(folder));
    list(true);
    browser().setFolder(folder);
    browser().showFolderTree(true);
    QTreeView& tree = browser().folderTree();
    const QModelIndex current = tree.currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data().toString(), QFileInfo(folder).fileName());
    const int nameWidth = tree.fontMetrics().horizontalAdvance(current.data().toString());
    // A condition for the test, not its result: were the tree wide enough for the name, the check
    // below would prove nothing.
    ASSERT_GT(nameWidth, tree.viewport()->width());
    // Tried repeatedly, since the tree may settle its column width only after further events.
    QTRY_VERIFY(tree.visualRect(current).width() >= nameWidth);
}

TEST_F(RecordingBrowserTest, LastModifiedShowsTheTimeWithTheDate)
{
    makeFile(path(QStringLiteral("a.wav")), 100);
    const QDateTime modified(QDate(2026, 3, 1), QTime(13, 47));
    {
        // The block closes the file before the listing reads it. Qt can set a file's time only
        // while the file is open.
        QFile file(path(QStringLiteral("a.wav")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    list(true);
    const QString text = shown(0, RecordingListModel::ModifiedColumn);
    // The expected text is built with the same locale as the column, so the test holds under any
    // locale; the two checks below then make sure that both the time and the date are really in
    // it.
    EXPECT_EQ(text, QLocale().toString(modified, QLocale::ShortFormat));
    EXPECT_TRUE(text.contains(QLocale().toString(modified.time(), QLocale::ShortFormat))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLocale().toString(modified.date(), QLocale::ShortFormat))) << text.toStdString();
}

TEST_F(RecordingBrowserTest, SortsBothWaysByEveryColumnWithTheHeaderArrow)
{
    // Lengths, tags and dates are chosen so that the columns do not all give the same order. The
    // mixed case shows that names, titles and artists sort without regard to it: "C.wav" comes
    // after "b.wav", though a capital C has the lower character code.
    makeRecording(path(QStringLiteral("b.wav")), kCodecWav, 1.0);
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 3.0);
    makeRecording(path(QStringLiteral("C.wav")), kCodecWav, 2.0);
    tag(QStringLiteral("b.wav"), QStringLiteral("Zulu"), QStringLiteral("alpha"));
    tag(QStringLiteral("a.wav"), QStringLiteral("mike"), QStringLiteral("Charlie"));
    tag(QStringLiteral("C.wav"), QStringLiteral("Alpha"), QStringLiteral("bravo"));
    const QDateTime day(QDate(2026, 3, 1), QTime(12, 0));
    const std::pair<const char*, int> days[] = {{"b.wav", 0}, {"C.wav", 1}, {"a.wav", 2}};
    // Done after tagging, because writing a tag changes the file and would set a new modification
    // time.
    for (const auto& [name, offset] : days) {
        QFile file(path(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(day.addDays(offset), QFileDevice::FileModificationTime));
    }
    list(true);
    // Indexed by column: file, title, artist, duration, modified. By title the order is Alpha
    // (C.wav), mike (a.wav), Zulu (b.wav); by duration it is 1 s, 2 s, 3 s.
    const QStringList ascending[RecordingListModel::ModifiedColumn + 1] = {
        {QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("C.wav")},
        {QStringLiteral("C.wav"), QStringLiteral("a.wav"), QStringLiteral("b.wav")},
        {QStringLiteral("b.wav"), QStringLiteral("C.wav"), QStringLiteral("a.wav")},
        {QStringLiteral("b.wav"), QStringLiteral("C.wav"), QStringLiteral("a.wav")},
        {QStringLiteral("b.wav"), QStringLiteral("C.wav"), QStringLiteral("a.wav")},
    };
    QHeaderView* header = browser().listView().horizontalHeader();
    // Starts at the title, not at the file name: a first click on a column sorts it upwards, while
    // a click on the column already sorted turns it round. The file column gets its click after
    // the loop.
    for (int column = RecordingListModel::TitleColumn; column <= RecordingListModel::ModifiedColumn; ++column) {
        clickHeader(column);
        EXPECT_EQ(shownNames(), ascending[column]) << "column " << column;
        EXPECT_EQ(header->sortIndicatorSection(), column);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // The second click on the same column must give the exact reverse, which holds because no
        // two files share a value.
        clickHeader(column);
        QStringList descending = ascending[column];
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(shownNames(), descending) << "column " << column;
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    clickHeader(RecordingListModel::FileColumn);
    EXPECT_EQ(shownNames(), ascending[RecordingListModel::FileColumn]);
    // Back in name order, row 0 is a.wav, so its title, artist and three seconds must have moved
    // with it.
    EXPECT_EQ(shown(0, RecordingListModel::TitleColumn), QStringLiteral("mike"));
    EXPECT_EQ(shown(0, RecordingListModel::ArtistColumn), QStringLiteral("Charlie"));
    EXPECT_EQ(shown(0, RecordingListModel::DurationColumn), QStringLiteral("0:00:03"));
}

// The LUFS column reads the ReplayGain track gain, whoever wrote it: to -18 LUFS, so a gain of
// +5 dB was measured at -23 LUFS; in Opus the R128 track gain, to -23 LUFS in 1/256 dB. A file
// without either shows nothing and sorts first.
TEST_F(RecordingBrowserTest, ShowsTheLoudnessOfTaggedRecordingsAndSortsByIt)
{
    // The shown value is the reference less the gain: -18 - (-4) = -14.0, -18 - 5 = -23.0 and -18
    // - 1.5 = -19.5. For Opus, -1152 / 256 is -4.5 dB, and -23 + 4.5 = -18.5. A null tool leaves
    // the file untagged. The names run in alphabetical order, so the list's rows match the array.
    const struct {
        const char* name;
        int codec;
        const char* tool;
        QStringList arguments;
        const char* shownLufs;
    } files[] = {
        {"a.flac", kCodecFlac, "metaflac", {QStringLiteral("--set-tag=REPLAYGAIN_TRACK_GAIN=-4.00 dB")}, "-14.0"},
        {"b.ogg", kCodecOgg, "vorbiscomment",
            {QStringLiteral("-a"), QStringLiteral("-t"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=+5.00 dB")}, "-23.0"},
        {"c.mp3", kCodecMp3, "mid3v2", {QStringLiteral("--TXXX"), QStringLiteral("REPLAYGAIN_TRACK_GAIN:+1.50 dB")},
            "-19.5"},
        {"d.wav", kCodecWav, nullptr, {}, ""},
        {"e.opus", kCodecOpus, "/usr/bin/python3",
            {QStringLiteral("-c"),
                QStringLiteral("import sys, mutagen.oggopus as o; f = o.OggOpus(sys.argv[1]); "
                               "f['R128_TRACK_GAIN'] = '-1152'; f.save()")},
            "-18.5"},
    };
    for (const auto& file : files) {
        makeRecording(path(QLatin1String(file.name)), file.codec, 1.0);
        if (file.tool) {
            // The path goes last for every tool. For the Python line that makes it sys.argv[1],
            // because with -c the first entry of argv is "-c" itself.
            const ToolResult result =
                runTool(QLatin1String(file.tool), QStringList(file.arguments) << path(QLatin1String(file.name)));
            ASSERT_EQ(result.exitCode, 0) << file.tool << ": " << result.output.toStdString();
        }
    }
    list(true);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(shown(row, RecordingListModel::LoudnessColumn), QLatin1String(files[row].shownLufs)) << row;

    // Ascending means quietest first: none, -23.0, -19.5, -18.5, -14.0. Sorting by the text would
    // put "-14.0" before "-23.0", so this also shows that the numbers are compared.
    clickHeader(RecordingListModel::LoudnessColumn);
    EXPECT_EQ(shownNames(),
        (QStringList{QStringLiteral("d.wav"), QStringLiteral("b.ogg"), QStringLiteral("c.mp3"),
            QStringLiteral("e.opus"), QStringLiteral("a.flac")}));
}

TEST_F(RecordingBrowserTest, TheSelectionFollowsItsFileThroughSortingAndRefresh)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 2.0);
    makeRecording(path(QStringLiteral("b.wav")), kCodecWav, 1.0);
    tag(QStringLiteral("a.wav"), QStringLiteral("first"), QString());
    tag(QStringLiteral("b.wav"), QStringLiteral("second"), QString());
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("b.wav")));
    EXPECT_EQ(browser().tagBox(Title).text(), QStringLiteral("second"));
    // An edit that is not saved yet; it has to survive both the sorting and the new listing below.
    browser().tagBox(Title).setText(QStringLiteral("edited"));

    clickHeader(RecordingListModel::DurationColumn); // b.wav moves to the first row
    makeRecording(path(QStringLiteral("0.wav")), kCodecWav, 0.5); // and a new file comes before it
    list();
    EXPECT_EQ(shownNames().first(), QStringLiteral("0.wav"));
    // The selection is held to the file and not to a row: b.wav was in row 1, goes to row 0 by its
    // length and then makes way for 0.wav.
    EXPECT_EQ(browser().selectedPath(), path(QStringLiteral("b.wav")));
    EXPECT_EQ(browser().tagBox(Title).text(), QStringLiteral("edited"));

    // Saving after all the moving about must reach b.wav; the check on a.wav shows that the tag
    // did not go to whichever file took the old row.
    writeTag(&RecordingBrowser::saveTag);
    EXPECT_EQ(readTag(path(QStringLiteral("b.wav"))).title, QStringLiteral("edited"));
    EXPECT_EQ(readTag(path(QStringLiteral("a.wav"))).title, QStringLiteral("first"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecordingBrowserTest, AFileThatIsGoneClearsTheBoxesAndTheSelection)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 1.0);
    makeRecording(path(QStringLiteral("b.wav")), kCodecWav, 1.0);
    tag(QStringLiteral("b.wav"), QStringLiteral("second"), QString());
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("b.wav")));
    // Removed behind the browser's back; the refresh has to notice that the selected file is
    // missing.
    QFile::remove(path(QStringLiteral("b.wav")));
    list();
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("a.wav")});
    EXPECT_TRUE(browser().selectedPath().isEmpty());
    // The old title must not stay in a box that belongs to no file, and the box is disabled so
    // nothing can be typed for one.
    EXPECT_TRUE(browser().tagBox(Title).text().isEmpty());
    EXPECT_FALSE(browser().tagBox(Title).isEnabled());
}

TEST_F(RecordingBrowserTest, TheListFollowsFilesChangedOutsideWhileShown)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 1.0);
    list(true);
    // Created after the first listing, so the signal waited for below can come only from the
    // folder being watched. No refresh is asked for.
    QSignalSpy finished(&browser(), &RecordingBrowser::listingFinished);
    makeRecording(path(QStringLiteral("b.wav")), kCodecWav, 1.0);
    ASSERT_TRUE(finished.wait(10000));
    if (shownNames().size() < 2) { // the watcher may have seen the file before the writer filled it
        ASSERT_TRUE(finished.wait(10000));
    }
    EXPECT_EQ(shownNames().size(), 2);
}

TEST_F(RecordingBrowserTest, AFinishedRecordingIsListed)
{
    list(true);
    makeRecording(path(QStringLiteral("new.flac")), kCodecFlac, 1.0);
    // Set up after the file is written and before the browser is told, so the listing that follows
    // is caught.
    QSignalSpy finished(&browser(), &RecordingBrowser::listingFinished);
    browser().recordingFinished(path(QStringLiteral("new.flac")));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("new.flac")});
    EXPECT_EQ(shown(0, RecordingListModel::DurationColumn), QStringLiteral("0:00:01"));
}

TEST_F(RecordingBrowserTest, RenameWithoutExtensionKeepsTheOldOne)
{
    makeRecording(path(QStringLiteral("take1.mp3")), kCodecMp3, 1.0);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("take1.mp3")));
    // As the in-place editor commits it.
    QSortFilterProxyModel& sorted = browser().sortedModel();
    // Goes through the sorting model, as an editor in the view does, and returns true only when
    // the rename was accepted. The typed "take2" has no extension and gets .mp3 from the old name.
    EXPECT_TRUE(sorted.setData(sorted.index(0, 0), QStringLiteral("take2")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("take2.mp3"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("take1.mp3"))));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("take2.mp3")});
    EXPECT_EQ(browser().selectedPath(), path(QStringLiteral("take2.mp3")));
    // The host hears of the rename exactly once, with both full paths.
    EXPECT_EQ(renamed,
        QStringList{path(QStringLiteral("take1.mp3")) + QStringLiteral(">") + path(QStringLiteral("take2.mp3"))});
}

TEST_F(RecordingBrowserTest, ARefusedRenameKeepsTheEntryAndTheFile)
{
    makeRecording(path(QStringLiteral("take1.mp3")), kCodecMp3, 1.0);
    makeRecording(path(QStringLiteral("take2.mp3")), kCodecMp3, 1.0);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("take1.mp3")));
    // Three names to refuse: "take2" becomes take2.mp3, which exists; an empty name; and one with
    // a slash, which would point into another folder.
    for (const QString& typed : {QStringLiteral("take2"), QString(), QStringLiteral("a/b")}) {
        // Cleared for each name, so that every refusal must show one message of its own.
        messages.shown.clear();
        QString newName;
        EXPECT_FALSE(browser().renameFile(QStringLiteral("take1.mp3"), typed, newName));
        EXPECT_EQ(messages.shown.size(), 1u) << typed.toStdString();
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("take1.mp3"))));
    EXPECT_EQ(readTag(path(QStringLiteral("take2.mp3"))).length, 1); // never replaced
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("take1.mp3"), QStringLiteral("take2.mp3")}));
    EXPECT_TRUE(renamed.isEmpty());
}

TEST_F(RecordingBrowserTest, TheFileBeingRecordedIsNeitherRenamedDeletedNorTagged)
{
    makeRecording(path(QStringLiteral("rec.wav")), kCodecWav, 1.0);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("rec.wav")));
    // Set after selecting: the browser must ask the host at each command instead of remembering
    // the answer from the listing.
    recording = path(QStringLiteral("rec.wav"));
    browser().startRename();
    EXPECT_FALSE(browser().listView().isEditing());
    QString newName;
    EXPECT_FALSE(browser().renameFile(QStringLiteral("rec.wav"), QStringLiteral("other"), newName));
    browser().deleteSelected();
    browser().tagBox(Title).setText(QStringLiteral("x"));
    browser().saveTag();
    // A valid target folder, so that Save as can fail here only because of the recording.
    chosenFolder = home.path();
    browser().saveSelectedAs();
    // One message for each of the five commands: start a rename, rename, delete, save the tag,
    // save as.
    EXPECT_EQ(messages.shown.size(), 5u);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("is being recorded")));
    EXPECT_TRUE(QFile::exists(recording));
    EXPECT_TRUE(readTag(recording).title.isEmpty());
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("rec.wav")});
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("rec.wav"))));
}

// The player reads on from the file it opened, whatever its name.
TEST_F(RecordingBrowserTest, ThePlayingFileIsRenamedWhilePlaybackGoesOn)
{
    makeRecording(path(QStringLiteral("take1.ogg")), kCodecOgg, 1.0);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("take1.ogg")));
    playing = path(QStringLiteral("take1.ogg"));
    QString newName;
    EXPECT_TRUE(browser().renameFile(QStringLiteral("take1.ogg"), QStringLiteral("take2"), newName));
    // The out parameter returns the name the file really got, with the extension put back.
    EXPECT_EQ(newName, QStringLiteral("take2.ogg"));
    // Renaming must not stop the player, unlike deleting the file that plays.
    EXPECT_EQ(playbackStops, 0);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("take2.ogg"))));
}

TEST_F(RecordingBrowserTest, DeletingTheLastEntrySelectsTheNewLastAndTheOnlyLeavesNone)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        makeRecording(path(QLatin1String(name)), kCodecWav, 0.5);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("c.wav")));
    browser().deleteSelected();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("c.wav"))));
    // The file is moved and not erased; the path follows from the data directory that the fixture
    // sets.
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/Trash/files/c.wav"))));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    // The deleted file was in the last row, so the selection goes to the row that is now last.
    EXPECT_EQ(browser().selectedFile(), QStringLiteral("b.wav"));

    // The Delete key deletes in the list, never from a tag box.
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
    browser().tagBox(Title).setFocus();
    // In a text field the Delete key edits the text, so with the focus there the selected file
    // must stay.
    QTest::keyClick(&browser().tagBox(Title), Qt::Key_Delete);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a.wav"))));
    browser().listView().setFocus();
    QTest::keyClick(&browser().listView(), Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.wav"))));
    // After deleting a row that was not the last, the file that moves up into its place is
    // selected.
    EXPECT_EQ(browser().selectedFile(), QStringLiteral("b.wav"));
    browser().deleteSelected();
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_TRUE(browser().selectedPath().isEmpty());
    EXPECT_EQ(browser().statusText(), QStringLiteral("Total files found: 0"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecordingBrowserTest, DeletingStopsOnlyThePlaybackOfThatFile)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 0.5);
    makeRecording(path(QStringLiteral("b.wav")), kCodecWav, 0.5);
    list(true);
    // Another file is playing than the one deleted first, so the count must stay 0 until b.wav
    // goes.
    playing = path(QStringLiteral("b.wav"));
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
    browser().deleteSelected();
    EXPECT_EQ(playbackStops, 0);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("b.wav")));
    browser().deleteSelected();
    EXPECT_EQ(playbackStops, 1);
}

TEST_F(RecordingBrowserTest, AFileThatCannotGoToTheTrashStaysListedAndTheMessageSaysWhy)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 0.5);
    // Replaces the move to the trash for this test; an empty optional means failure and `reason`
    // carries the text for the user. It is set before list() creates the browser.
    host.moveToTrash = [](const QString&, QString& reason) {
        reason = QStringLiteral("No trash on this mount.");
        return std::optional<TrashedFile>();
    };
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
    browser().deleteSelected();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a.wav"))));
    // A failed delete must leave disk, list and selection as they were, so that the user can try
    // again.
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("a.wav")});
    EXPECT_EQ(browser().selectedFile(), QStringLiteral("a.wav"));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("No trash on this mount.")));
}

// An account without ~/.local/share: Delete asks, makes the desktop's trash where it belongs and
// moves the file there, leaving the working folder alone; Undo brings the file back into the list.
TEST_F(RecordingBrowserTest, DeleteAsksAndMovesTheFileToTheHomeTrashWhichUndoTakesItBackFrom)
{
    QTemporaryDir account;
    QTemporaryDir working;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray homeBefore = qgetenv("HOME");
    // Without this variable the data directory is .local/share under HOME, which now is an empty
    // folder. The test thus starts without any trash directory.
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(account.path()));
    const QString workingBefore = QDir::currentPath();
    // An empty working directory shows up anything written by a relative path; it is checked to be
    // empty after the delete.
    QDir::setCurrent(working.path());

    for (const char* name : {"a.wav", "b.wav"})
        makeRecording(path(QLatin1String(name)), kCodecWav, 0.5);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("b.wav")));
    answerDelete = false;
    browser().deleteSelected();
    // With No, the question has been asked but nothing is moved.
    EXPECT_EQ(deleteQuestions, QStringList{QStringLiteral("Move \"b.wav\" to the trash?")});
    EXPECT_EQ(questionParent, &browser()) << "the question belongs to the browser";
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("b.wav")))) << "No keeps the file";

    answerDelete = true;
    browser().deleteSelected();
    EXPECT_EQ(deleteQuestions.size(), 2);
    const QString trashed = account.filePath(QStringLiteral(".local/share/Trash/files/b.wav"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("b.wav"))));
    EXPECT_TRUE(QFile::exists(trashed));
    // The desktop's trash keeps two entries for a file: the file itself, and under info a note of
    // where it came from.
    EXPECT_TRUE(QFile::exists(account.filePath(QStringLiteral(".local/share/Trash/info/b.wav.trashinfo"))));
    EXPECT_TRUE(QDir(working.path()).isEmpty()) << "nothing in the working folder";
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("a.wav")});
    // The host receives a record only for a delete that went through, so the refused one left
    // none. This record is what Undo hands back.
    ASSERT_EQ(trashedFiles.size(), 1u);
    EXPECT_EQ(trashedFiles[0].originalPath, path(QStringLiteral("b.wav")));

    QSignalSpy listed(&browser(), &RecordingBrowser::listingFinished);
    browser().restoreFromTrash(trashedFiles[0]);
    ASSERT_TRUE(listed.wait(10000));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("b.wav"))));
    EXPECT_FALSE(QFile::exists(trashed));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    // The trash no longer has the file and the original place is taken, so a second Undo with the
    // same record fails and must say so.
    browser().restoreFromTrash(trashedFiles[0]);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Can not put"))) << "an Undo done twice says why";

    // "Do not ask again" with Yes: the next Delete moves the file without a question.
    config.confirmDelete = true;
    // The tick comes back through askDelete; the browser has to store it in the config as
    // confirmDelete = false.
    tickDoNotAskAgain = true;
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
    browser().deleteSelected();
    EXPECT_FALSE(config.confirmDelete);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("b.wav")));
    browser().deleteSelected();
    // Two questions for b.wav and one for a.wav; the last delete adds none, though the third
    // trashed file below shows that it took place.
    EXPECT_EQ(deleteQuestions.size(), 3);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("b.wav"))));
    EXPECT_EQ(trashedFiles.size(), 3u);

    // The working directory and the environment belong to the whole process, so later tests would
    // inherit the changes if they were not put back.
    QDir::setCurrent(workingBefore);
    qputenv("HOME", homeBefore);
    qputenv("XDG_DATA_HOME", dataHome);
}

TEST_F(RecordingBrowserTest, SaveAsRefusesTheSameFileAndAsksBeforeReplacing)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 1.0);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
    // Save as; waits for the copy when one is expected to start.
    const auto saveAs = [this](bool copies) {
        // A new spy for each call, so that a copy that ended earlier is not counted for this one.
        QSignalSpy copied(&browser(), &RecordingBrowser::copyFinished);
        browser().saveSelectedAs();
        if (copies) {
            EXPECT_TRUE(copied.wait(10000));
        }
    };
    const qint64 size = QFileInfo(path(QStringLiteral("a.wav"))).size();
    // The folder the file lies in: copying would put the file onto itself. One message is
    // expected, no copy, and the file must still be readable at its full length.
    chosenFolder = dir.path();
    saveAs(false);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(readTag(path(QStringLiteral("a.wav"))).length, 1);

    QTemporaryDir target;
    chosenFolder = target.path();
    saveAs(true);
    EXPECT_EQ(QFileInfo(target.filePath(QStringLiteral("a.wav"))).size(), size);
    EXPECT_EQ(messages.shown.size(), 1u);

    // Ten bytes take the place of the earlier copy, so the size tells whether the file was
    // replaced.
    makeFile(target.filePath(QStringLiteral("a.wav")), 10);
    // The answers to the questions to come; false keeps the file in place, and no copy starts.
    messages.answers = {false};
    saveAs(false);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(QFileInfo(target.filePath(QStringLiteral("a.wav"))).size(), 10);
    messages.answers = {true};
    saveAs(true);
    EXPECT_EQ(QFileInfo(target.filePath(QStringLiteral("a.wav"))).size(), size);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left

    // An empty folder name means that the user closed the chooser. The count stays 3, one refusal
    // and two questions, so cancelling is silent.
    chosenFolder.clear(); // cancelled
    saveAs(false);
    EXPECT_EQ(messages.shown.size(), 3u);

    // The folder does not exist. The copy does start and fails as it runs, so copyFinished is
    // awaited here too before the message is read.
    chosenFolder = target.filePath(QStringLiteral("gone"));
    saveAs(true);
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Can not copy"))) << lastMessage().toStdString();
}

TEST_F(RecordingBrowserTest, CopyAndPasteCarryTheEightFieldsToAnotherFile)
{
    makeRecording(path(QStringLiteral("a.flac")), kCodecFlac, 1.0);
    makeRecording(path(QStringLiteral("b.mp3")), kCodecMp3, 1.0);
    tag(QStringLiteral("a.flac"), QStringLiteral("Song"), QStringLiteral("Band"));
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.flac")));
    // Only typed, not saved: the copy must take what the boxes show and not what the file holds.
    browser().tagBox(7).setText(QStringLiteral("(c) us")); // Copyright, copied from the boxes
    browser().copyTag();
    ASSERT_TRUE(browser().selectFile(QStringLiteral("b.mp3")));
    // Selecting the other file shows its own empty tag first, so the title seen after pasting can
    // come only from the paste.
    EXPECT_TRUE(browser().tagBox(Title).text().isEmpty());
    browser().pasteTag();
    EXPECT_EQ(browser().tagBox(Title).text(), QStringLiteral("Song"));
    writeTag(&RecordingBrowser::saveTag);
    const AudioTag saved = readTag(path(QStringLiteral("b.mp3")));
    EXPECT_EQ(saved.title, QStringLiteral("Song"));
    EXPECT_EQ(saved.artist, QStringLiteral("Band"));
    EXPECT_EQ(saved.copyright, QStringLiteral("(c) us"));
    // Row 1 is b.mp3; its row must show the new title without another listing.
    EXPECT_EQ(shown(1, RecordingListModel::TitleColumn), QStringLiteral("Song"));
    // Read by another tool as well, so a mistake shared by the program's writing and reading of
    // tags would come to light.
    EXPECT_EQ(tagsByTool(path(QStringLiteral("b.mp3"))).value(QStringLiteral("TITLE")), QStringLiteral("Song"));
}

TEST_F(RecordingBrowserTest, RemoveTagEmptiesTheBoxesAndKeepsTheDuration)
{
    makeRecording(path(QStringLiteral("a.ogg")), kCodecOgg, 2.0);
    tag(QStringLiteral("a.ogg"), QStringLiteral("Song"), QStringLiteral("Band"));
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.ogg")));
    EXPECT_EQ(shown(0, RecordingListModel::TitleColumn), QStringLiteral("Song"));
    writeTag(&RecordingBrowser::removeTag);
    EXPECT_TRUE(browser().tagBox(Title).text().isEmpty());
    EXPECT_TRUE(shown(0, RecordingListModel::TitleColumn).isEmpty());
    EXPECT_TRUE(shown(0, RecordingListModel::ArtistColumn).isEmpty());
    // Removing the tag rewrites the file and the row, and the duration must not be lost with the
    // title and the artist.
    EXPECT_EQ(shown(0, RecordingListModel::DurationColumn), QStringLiteral("0:00:02"));
    EXPECT_TRUE(readTag(path(QStringLiteral("a.ogg"))).title.isEmpty());
}

TEST_F(RecordingBrowserTest, ATagThatCannotBeSavedIsReportedAndStaysInTheBoxes)
{
    makeRecording(path(QStringLiteral("a.flac")), kCodecFlac, 1.0);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.flac")));
    QFile::remove(path(QStringLiteral("a.flac"))); // gone outside, the list not yet read again
    browser().tagBox(Title).setText(QStringLiteral("typed"));
    // The write fails, but the signal still comes; the message is checked only after that.
    writeTag(&RecordingBrowser::saveTag);
    EXPECT_EQ(lastMessage(), QStringLiteral("Can not save tag to the file: ") + path(QStringLiteral("a.flac")));
    // What the user typed stays in the box, so it can be saved again, while the list keeps showing
    // what the file held.
    EXPECT_EQ(browser().tagBox(Title).text(), QStringLiteral("typed"));
    EXPECT_TRUE(shown(0, RecordingListModel::TitleColumn).isEmpty());
}

TEST_F(RecordingBrowserTest, RemoveTagOnAFileDeletedOutsideSaysSoAndKeepsTheBoxes)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 1.0);
    tag(QStringLiteral("a.wav"), QStringLiteral("Song"), QString());
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
    QFile::remove(path(QStringLiteral("a.wav")));
    // Called directly and not through writeTag(): the message is expected as soon as the call
    // returns, without waiting for the tag thread.
    browser().removeTag();
    EXPECT_EQ(lastMessage(), QStringLiteral("Can not remove tag from the file: ") + path(QStringLiteral("a.wav")));
    EXPECT_EQ(browser().tagBox(Title).text(), QStringLiteral("Song"));
}

// Edit opens the file in our sound editor where it is installed, else in the desktop's application
// for it; only when nothing opened it does a message say so, and it offers the download page.
TEST_F(RecordingBrowserTest, EditOpensTheSoundEditorElseTheDesktopsApplicationAndSaysWhenNothingDid)
{
    // The space in the name shows whether the path reaches the program as one argument.
    makeRecording(path(QStringLiteral("a b.wav")), kCodecWav, 0.5);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a b.wav")));
    // An empty folder: the sound editor is not found there, and the file goes to the desktop's
    // application.
    QTemporaryDir editor;
    editorFolder = editor.path();
    browser().editInSoundEditor();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(openedInApplication, QStringList{path(QStringLiteral("a b.wav"))});
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(opened.isEmpty());

    applicationFailure = QStringLiteral("The desktop has no application for it.");
    // The same failure twice, with the offer of the download page declined and then accepted; only
    // the second may open a page.
    for (const bool wantsPage : {false, true}) {
        messages.shown.clear();
        messages.answers = {wantsPage};
        opened.clear();
        browser().editInSoundEditor();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("\"a b.wav\"")));
        EXPECT_TRUE(lastMessage().contains(applicationFailure));
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("WAV files")));
        EXPECT_FALSE(lastMessage().contains(QStringLiteral("Component not found")));
        EXPECT_EQ(opened, wantsPage ? QList<QUrl>{host.editorDownloadPage} : QList<QUrl>{}) << wantsPage;
    }

    openedInApplication.clear();
    // From here on the folder holds the editor. The file is given the right to be executed, as an
    // installed program has it; its content does not matter because the fake startProgram runs
    // nothing.
    const QString lumetra = editor.filePath(QStringLiteral("lumetra"));
    makeFile(lumetra, 10);
    QFile::setPermissions(lumetra, QFile::permissions(lumetra) | QFile::ExeOwner);
    browser().editInSoundEditor();
    EXPECT_EQ(started, QStringList{lumetra});
    EXPECT_EQ(startedArguments, QStringList{path(QStringLiteral("a b.wav"))}); // one argument, no shell quoting
    // applicationFailure is still set, but the desktop must not be asked at all once the editor
    // was started.
    EXPECT_TRUE(openedInApplication.isEmpty());
}

// The editor chosen in the settings comes first, started without a shell; one that cannot start is
// told, and nothing else opens the file in its place.
TEST_F(RecordingBrowserTest, EditStartsTheEditorChosenInTheSettings)
{
    makeRecording(path(QStringLiteral("a b.wav")), kCodecWav, 0.5);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a b.wav")));
    // The quotes keep "my editor" together as the program, and %f stands for the file. Split
    // without a shell, this gives the program, then --open and the whole path as two arguments.
    config.editorCommand = QStringLiteral("\"my editor\" --open %f");
    browser().editInSoundEditor();
    EXPECT_EQ(started, QStringList{QStringLiteral("my editor")});
    EXPECT_EQ(startedArguments, (QStringList{QStringLiteral("--open"), path(QStringLiteral("a b.wav"))}));
    EXPECT_TRUE(openedInApplication.isEmpty());
    EXPECT_TRUE(messages.shown.empty());

    // From now on no program starts. A second browser is built with this host, since the first one
    // was created before the change.
    host.startProgram = [](const QString&, const QStringList&) { return false; };
    RecordingBrowser failing(config, messages, host);
    failing.setFolder(dir.path());
    QSignalSpy listed(&failing, &RecordingBrowser::listingFinished);
    ASSERT_TRUE(listed.wait(10000));
    ASSERT_TRUE(failing.selectFile(QStringLiteral("a b.wav")));
    failing.editInSoundEditor();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("\"my editor\"")));
    // A chosen editor that fails must not be replaced by the desktop's application without a word.
    EXPECT_TRUE(openedInApplication.isEmpty());
}

// On a screen of twice the scale the window is narrower than it would like, and every column of
// the list is still seen without scrolling sideways: the titles and artists give up room, and a
// long name takes at most its share.
TEST_F(RecordingBrowserTest, EveryColumnIsSeenInANarrowWindow)
{
    makeRecording(path(QStringLiteral("a rather long name of a recording of the evening show.flac")), kCodecFlac, 0.5);
    list(true);
    // The space left on a small screen; fittedSize() turns 960 × 510 into a window of 944 × 462.
    browser().resize(RecordingBrowser::fittedSize(QSize(960, 510)));
    // Lets the resize reach the layout and the header, so that the widths below are those of the
    // new size.
    QCoreApplication::processEvents();
    const RecordingListView& view = browser().listView();
    const QHeaderView* header = view.horizontalHeader();
    // A maximum of 0 means there is nothing to scroll to, so all the columns fit in the viewport.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    const int lufs = RecordingListModel::LoudnessColumn;
    EXPECT_LE(header->sectionViewportPosition(lufs) + header->sectionSize(lufs), view.viewport()->width());
    // A column squeezed to nothing would pass the check above, so it must also have a width.
    EXPECT_GT(header->sectionSize(lufs), 0);
}

// The list has most of the window and the window fits the screen it is on, whatever its scale.
TEST_F(RecordingBrowserTest, TheListHasMostOfTheWindowAndTheWindowFitsTheScreen)
{
    const QString longName = QStringLiteral("track-16-12-26_11-08-43_part12.flac");
    makeRecording(path(longName), kCodecFlac, 0.5);
    list(true);
    // The part of the screen left by panels and docks; the whole window has to lie within it.
    const QRect available = browser().screen()->availableGeometry();
    EXPECT_TRUE(available.contains(browser().geometry())) << "window " << browser().width() << "x" << browser().height()
                                                          << " on " << available.width() << "x" << available.height();
    const QWidget* tagPage = browser().tagBox(Title).parentWidget();
    EXPECT_GT(browser().listView().height(), browser().height() / 2);
    EXPECT_GT(browser().listView().height(), tagPage->height());
    const int nameWidth = browser().listView().fontMetrics().horizontalAdvance(longName);
    // Strictly wider than the text, because a cell needs some margin around it.
    EXPECT_GT(browser().listView().columnWidth(RecordingListModel::FileColumn), nameWidth) << "the name is cut";

    // With room enough the window takes 980 × 660. Otherwise it stays 16 below the available width
    // and 48 below the height, each on its own: 960 - 16 = 944, 510 - 48 = 462 and 600 - 48 = 552.
    const struct {
        QSize available, expected;
    } screens[] = {
        {{1920, 1050}, {980, 660}},
        {{960, 510}, {944, 462}}, // 1920 × 1080 at twice the scale, less a panel
        {{1280, 600}, {980, 552}},
    };
    for (const auto& c : screens)
        EXPECT_EQ(RecordingBrowser::fittedSize(c.available), c.expected) << c.available.width();
}

// The commands' icons take the palette's text colour, so that black icons never vanish on a dark
// theme, and follow a change of palette.
TEST_F(RecordingBrowserTest, CommandIconsAreDrawnInThePalettesTextColour)
{
    QAction* play = nullptr;
    // The action is found by its text, so renaming the command breaks this search, and the
    // assertion below then stops the test.
    for (QAction* action : browser().findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("Play"))
            play = action;
    }
    ASSERT_NE(play, nullptr);
    // A light text and then a dark one on the same browser. The second round fails if the icons
    // are drawn once and not renewed when the palette changes.
    for (const QColor& text : {QColor(0xe8, 0xee, 0xf4), QColor(0x10, 0x10, 0x10)}) {
        QPalette palette = browser().palette();
        palette.setColor(QPalette::WindowText, text);
        // The background is the inverse of the text, for example red 0xe8 (232) gives 23, so an
        // icon drawn in the wrong one of the two colours is noticed.
        palette.setColor(QPalette::Window, QColor(255 - text.red(), 255 - text.green(), 255 - text.blue()));
        browser().setPalette(palette);
        // The format without premultiplied alpha, so that a pixel's colour can be compared
        // directly.
        const QImage icon = play->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        int drawn = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb pixel = icon.pixel(x, y);
                // Smoothed edges are partly transparent and may differ a little through rounding,
                // so only opaque pixels are compared.
                if (qAlpha(pixel) < 255)
                    continue;
                ++drawn;
                EXPECT_EQ(QColor(pixel).rgb(), text.rgb()) << x << "," << y;
            }
        }
        // An empty icon would pass the loop without a single comparison; this makes sure that
        // there was something to compare.
        EXPECT_GT(drawn, 20) << "no icon drawn";
    }
}

// Size in a unit a person reads, the format by its extension; Size sorts by bytes.
TEST_F(RecordingBrowserTest, SizeAndFormatColumnsFollowDuration)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 2.0);
    makeRecording(path(QStringLiteral("b.flac")), kCodecFlac, 1.0);
    makeRecording(path(QStringLiteral("c.mp3")), kCodecMp3, 1.0);
    list(true);
    QHeaderView* header = browser().listView().horizontalHeader();
    // The visual index is the place on the screen, which can differ from the column's number in
    // the model.
    EXPECT_EQ(header->visualIndex(RecordingListModel::SizeColumn), RecordingListModel::DurationColumn + 1);
    EXPECT_EQ(header->visualIndex(RecordingListModel::FormatColumn), RecordingListModel::DurationColumn + 2);
    EXPECT_EQ(browser().sortedModel().headerData(RecordingListModel::SizeColumn, Qt::Horizontal).toString(),
        QStringLiteral("Size"));
    const QStringList formats{QStringLiteral("WAV"), QStringLiteral("FLAC"), QStringLiteral("MP3")};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(shown(row, RecordingListModel::FormatColumn), formats[row]);
        // Ties the column to the size on disk for each file; the fixed text below then pins down
        // the unit and the rounding.
        EXPECT_EQ(
            shown(row, RecordingListModel::SizeColumn), formatFileSize(QFileInfo(path(shownNames()[row])).size()));
    }
    // 2 × 44100 frames × 4 bytes = 352800 bytes, and the short header does not change the first
    // decimal. A kB is 1000 bytes here.
    EXPECT_EQ(shown(0, RecordingListModel::SizeColumn), QStringLiteral("352.8 kB")); // 2 s of 44.1 kHz 16-bit stereo
    clickHeader(RecordingListModel::SizeColumn);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("c.mp3"), QStringLiteral("b.flac"), QStringLiteral("a.wav")}));
}

// A file without track or year leaves those boxes empty, never "0".
TEST_F(RecordingBrowserTest, AnUntaggedFileShowsNoTrackOrYear)
{
    makeRecording(path(QStringLiteral("a.mp3")), kCodecMp3, 0.5);
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.mp3")));
    // Positions of these two boxes, counted from 0 as for Title and Artist.
    enum { Track = 3, Year = 4 };
    EXPECT_EQ(browser().tagBox(Track).text(), QString());
    EXPECT_EQ(browser().tagBox(Year).text(), QString());
    // Saving one field must not write the empty track as a number; the other tool finds no
    // TRACKNUMBER afterwards.
    browser().tagBox(Title).setText(QStringLiteral("Song"));
    writeTag(&RecordingBrowser::saveTag);
    EXPECT_EQ(browser().tagBox(Track).text(), QString());
    EXPECT_EQ(tagsByTool(path(QStringLiteral("a.mp3"))).value(QStringLiteral("TRACKNUMBER")), QString());
}

// F2, the desktop's key, and Ctrl+R both open the name for editing.
TEST_F(RecordingBrowserTest, F2AndCtrlRStartRenaming)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 0.5);
    list(true);
    // Keyboard shortcuts work only in the active window, and a test run may have no window manager
    // to activate it.
    QApplication::setActiveWindow(&browser());
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
        // Set again in each round, as editing takes the focus away from the list.
        browser().listView().setFocus();
        QTest::keySequence(&browser().listView(), key);
        EXPECT_TRUE(browser().listView().isEditing()) << key.toString().toStdString();
        // Goes to the widget with the focus, which is the name's editor and not the list. Escape
        // ends the editing without a rename, so the next key starts from the same state.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(browser().listView().isEditing());
    }
}

TEST_F(RecordingBrowserTest, PlayStopMusicPlayerFolderAndDragGoWhereTheyShould)
{
    makeRecording(path(QStringLiteral("a.wav")), kCodecWav, 0.5);
    list(true);
    // With nothing selected, Play does nothing and the host is not called.
    browser().play();
    EXPECT_TRUE(played.isEmpty());
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
    browser().listView().setFocus();
    QTest::keyClick(&browser().listView(), Qt::Key_Return);
    EXPECT_EQ(played, QStringList{path(QStringLiteral("a.wav"))});
    browser().stop();
    EXPECT_EQ(stops, 1);
    browser().sendToMusicPlayer();
    browser().openContainingFolder();
    // Both commands go through the desktop's openUrl, first the file and then its folder, so the
    // order of the list shows which asked for what.
    EXPECT_EQ(opened,
        (QList<QUrl>{
            QUrl::fromLocalFile(path(QStringLiteral("a.wav"))), QUrl::fromLocalFile(QDir::cleanPath(dir.path()))}));
    // The data is handed to the caller, who has to delete it; the smart pointer does that here.
    std::unique_ptr<QMimeData> data(browser().selectedFileMimeData());
    ASSERT_TRUE(data);
    // The format in which file managers and other programs accept dropped files.
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("a.wav")))});
}

// The selected file's chapters are listed with their starts and titles; Enter or a double-click on
// one asks the player for the file from that chapter's start. A take still being written gains
// chapters in its cue sheet, which the next listing shows.
TEST_F(RecordingBrowserTest, ListsTheSelectedFilesChaptersAndPlaysFromOne)
{
    constexpr std::uint32_t kRate = 44100;
    const QString take = path(QStringLiteral("a.wav"));
    makeRecording(take, kCodecWav, 4.0);
    // 2.4 s is a whole number of the cue sheet's frames of 1/75 s.
    ASSERT_EQ(saveCueSheet(take, {{0, QStringLiteral("Intro")}, {kRate * 12 / 5, QStringLiteral("Second")}}, kRate), 0);
    // A second file without chapters, to see later that the list empties when the selection moves.
    makeRecording(path(QStringLiteral("b.mp3")), kCodecMp3, 0.5);
    list(true);
    QTreeWidget& chapters = browser().chapterList();
    EXPECT_EQ(chapters.topLevelItemCount(), 0) << "nothing selected";

    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.wav")));
    ASSERT_EQ(chapters.topLevelItemCount(), 2);
    EXPECT_EQ(chapters.topLevelItem(0)->text(0), QStringLiteral("0:00:00"));
    EXPECT_EQ(chapters.topLevelItem(0)->text(1), QStringLiteral("Intro"));
    // 2.4 s is shown in whole seconds, while playing from the chapter below uses the full 2400 ms.
    EXPECT_EQ(chapters.topLevelItem(1)->text(0), QStringLiteral("0:00:02"));
    EXPECT_EQ(chapters.topLevelItem(1)->text(1), QStringLiteral("Second"));

    QApplication::setActiveWindow(&browser());
    chapters.setFocus();
    // Enter acts on the current item, so the second chapter is made current first; the start the
    // host receives shows which one was used.
    chapters.setCurrentItem(chapters.topLevelItem(1));
    QTest::keyClick(&chapters, Qt::Key_Return);
    EXPECT_EQ(playedFrom.join(u' '), take + QStringLiteral("@2400"));
    EXPECT_TRUE(played.isEmpty()) << "Enter on a chapter plays from the chapter, not the file's start";
    const QRect first = chapters.visualItemRect(chapters.topLevelItem(0));
    // A double-click as the window system gives it: a click, then the second press as a double-click.
    QTest::mouseClick(chapters.viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(playedFrom.size(), 1) << "a single click only chooses";
    QTest::mouseDClick(chapters.viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(playedFrom.join(u' '), take + QStringLiteral("@2400 ") + take + QStringLiteral("@0"));

    // The cue sheet is written again with a third chapter at 3 s, while the audio file stays as it
    // was. A refresh that looked only at the recording would miss it.
    ASSERT_EQ(saveCueSheet(take,
                  {{0, QStringLiteral("Intro")}, {kRate * 12 / 5, QStringLiteral("Second")},
                      {kRate * 3, QStringLiteral("Third")}},
                  kRate),
        0);
    // Only the list is read again and a.wav is not selected anew, so the chapters of the selected
    // file must be renewed by the listing.
    list();
    ASSERT_EQ(chapters.topLevelItemCount(), 3);
    EXPECT_EQ(chapters.topLevelItem(2)->text(1), QStringLiteral("Third"));

    ASSERT_TRUE(browser().selectFile(QStringLiteral("b.mp3")));
    EXPECT_EQ(chapters.topLevelItemCount(), 0);
    // Enter in the empty list must not fall back to a chapter of the file selected before.
    QTest::keyClick(&chapters, Qt::Key_Return);
    EXPECT_EQ(playedFrom.size(), 2) << "no chapter, nothing played";
}

// Remove Tag takes the chapters a file holds with its Vorbis comment; the list follows.
TEST_F(RecordingBrowserTest, RemovingTheTagEmptiesTheChapterList)
{
    const QString take = path(QStringLiteral("a.flac"));
    makeRecording(take, kCodecFlac, 1.0);
    // The chapter is put in by another tool and lies in the FLAC's own comment, not beside the
    // file. Removing the comment therefore takes it away, which a cue sheet would survive.
    const ToolResult result = runTool(QStringLiteral("metaflac"),
        {QStringLiteral("--set-tag=CHAPTER001=00:00:00.250"), QStringLiteral("--set-tag=CHAPTER001NAME=Only"), take});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    list(true);
    ASSERT_TRUE(browser().selectFile(QStringLiteral("a.flac")));
    // 00:00:00.250 is 250 ms; this confirms that the chapter was there before the tag is removed.
    ASSERT_EQ(browser().chapters(), (FileChapterList{{250, QStringLiteral("Only")}}));
    EXPECT_EQ(browser().chapterList().topLevelItemCount(), 1);
    writeTag(&RecordingBrowser::removeTag);
    EXPECT_TRUE(browser().chapters().empty());
    EXPECT_EQ(browser().chapterList().topLevelItemCount(), 0);
}

} // namespace

namespace {

// The list's own drag start, on a list of one selected row: 9 pixels do not start it, 10 do.
TEST(RecordingListViewDrag, StartsAtTenPixelsWithTheButtonHeld)
{
    // Model and view stand alone here, without a browser or a file on disk; the entry needs no
    // more than a name to make a row.
    RecordingListModel model;
    RecordingEntry entry;
    entry.file = QStringLiteral("a.wav");
    model.merge({entry});
    RecordingListView view;
    view.setModel(&model);
    view.resize(400, 200);
    view.show();
    view.selectRow(0);
    // Counts the requests to drag; the view only emits the signal, so no real drag begins and the
    // test is not held up by one.
    QSignalSpy drags(&view, &RecordingListView::dragOutRequested);
    // The middle of the row, so that the moves to either side stay on the selected file.
    const QPoint start = view.visualRect(model.index(0, 0)).center();
    // Builds the move event by hand, so that each move can carry the buttons and keys the test
    // wants; they decide whether a drag may start.
    const auto move = [&](const QPoint& to, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton, buttons, modifiers);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    move(start + QPoint(9, 0), Qt::LeftButton);
    // Nine pixels on both axes: the sum is 18 and the straight distance nearly 13, yet no drag
    // starts. Each axis is measured for itself.
    move(start + QPoint(-9, 9), Qt::LeftButton);
    EXPECT_EQ(drags.size(), 0);
    // Far enough, but a second button or the Shift key held rules the drag out.
    move(start + QPoint(10, 0), Qt::LeftButton | Qt::RightButton); // two buttons
    move(start + QPoint(10, 0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(drags.size(), 0);
    // Ten pixels straight down with the left button alone. It still belongs to the first press, so
    // the refused moves before it have not used that press up.
    move(start + QPoint(0, 10), Qt::LeftButton);
    EXPECT_EQ(drags.size(), 1);
}

} // namespace
