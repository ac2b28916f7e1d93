#pragma once

#include "browser/audiotag.h"
#include "browser/filechapters.h"
#include "desktop/desktopactions.h"
#include "settings/systemhelpers.h"

#include <QMainWindow>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QFileSystemModel;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;
class QToolButton;
class QTreeWidget;

namespace aurevant {

class FolderScanner;
class RecordingListModel;
class RecordingListView;
class UserMessages;
struct Config;

// What the browser asks of the rest of the program: the recorder's and the player's files, Play
// and Stop, and the desktop. The application fills it in; tests give their own.
struct BrowserHost {
    // The file being recorded; empty when none.
    std::function<QString()> recordingFile = [] { return QString(); };
    // The file the player is playing now; empty when none.
    std::function<QString()> playingFile = [] { return QString(); };
    // The browser's Play: the player plays the file, when no recording keeps it from playing.
    std::function<void(const QString& path)> play = [](const QString&) {};
    // Play from a chapter: the same, from `startMs` into the file.
    std::function<void(const QString& path, std::int64_t startMs)> playFrom = [](const QString&, std::int64_t) {};
    // The main window's Stop command.
    std::function<void()> stop = [] {};
    // Ends playback of the playing file before the browser changes or moves it.
    std::function<void()> stopPlayback = [] {};
    // A file was renamed; the main window's last recording follows it.
    std::function<void(const QString& oldPath, const QString& newPath)> fileRenamed = [](const QString&,
                                                                                          const QString&) {};
    // A listing ended with files listed; `selected` is the selected file's path (empty when
    // none). In play mode with nothing playing, the main window's Play takes it next.
    std::function<void(const QString& selected)> listed = [](const QString&) {};
    // The desktop's trash; nothing, with the reason, when the file stays.
    std::function<std::optional<TrashedFile>(const QString& path, QString& reason)> moveToTrash;
    // Puts a file back from the trash where it was; false with the reason when it cannot.
    std::function<bool(const TrashedFile& file, QString& reason)> restoreFromTrash;
    // "Move … to the trash?": true for yes; `doNotAskAgain` comes back as the user's tick.
    std::function<bool(QWidget* parent, const QString& question, bool& doNotAskAgain)> askDelete;
    // A file went to the trash; the application offers to undo it.
    std::function<void(const TrashedFile& file)> trashed = [](const TrashedFile&) {};
    // The sound editor's folder, from its own settings.
    std::function<QString()> editorFolder;
    // Starts a program with an argument list, never through a shell.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    // Opens a file in the desktop's application for its type; `failed` is called later, while
    // `context` lives, when nothing opened it.
    std::function<void(const QString& path, QObject* context, std::function<void(const QString& reason)> failed)>
        openWithApplication;
    // Folder dialog and opening addresses, folders and files in the desktop's applications.
    DesktopActions desktop;
    // Offered when nothing could open a file for editing.
    QUrl editorDownloadPage = QUrl(QStringLiteral("https://lumetra.velmora.org/download?ref=aurevant"));

    BrowserHost();
};

// "Recording browser": places (the output folder, Music, Home, the folders opened last) above a
// folder tree that is folded away until asked for, the recordings of the chosen folder with title, artist,
// duration and date, sorted by any column; playing and stopping them through the main window's
// player; the tag page; renaming, deleting to the trash, copying, dragging out and handing a
// file to the sound editor or the music player; the selected file's chapters, each of which plays
// the file from its start. The list is read on a thread of its own and follows the folder as files
// change; the selected file's tag and chapters are read when it is selected. Commands act on the
// selected file, which is followed by its name, never by its row. Created once at start; closing
// hides it. Lives in the user-interface thread.
class RecordingBrowser : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kTagBoxLength = 250;
    // How many of the folders opened last the places offer.
    static constexpr int kRecentFolders = 5;
    // The places' paths are in this role of their items.
    static constexpr int kPlacePathRole = Qt::UserRole;

    // Writes only `confirmDelete` of the settings ("Do not ask again").
    RecordingBrowser(
        Config& config, UserMessages& messages, BrowserHost host = BrowserHost(), QWidget* parent = nullptr);
    ~RecordingBrowser() override;

    // Shows the window on the output folder (the music folder while that does not exist) and
    // reads the list again.
    void showAndRaise();
    // The folder the window opens on: the output folder, else the music folder, else home.
    QString openingFolder() const;
    // The places in the order shown, each an existing folder once: the output folder, Music,
    // Home, then the folders opened last, the newest first.
    QStringList places() const;
    // A recording was finished: the list reads its folder again while the window is shown.
    void recordingFinished(const QString& path);

    void setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }
    void refresh();
    bool listing() const;
    // Whether anything on disk is watched for changes: only while the window is shown.
    bool watching() const;

    // The selected file's full path; empty when none is selected.
    QString selectedPath() const;
    const QString& selectedFile() const { return m_selectedFile; }
    // Selects the file of this name; false when it is not listed.
    bool selectFile(const QString& name);

    // The commands.
    void play();
    // Plays the selected file from the start of the chapter current in the chapter list.
    void playChapter();
    void stop();
    void startRename();
    // Moves the selected file to the trash, asking first unless the user said not to.
    void deleteSelected();
    // Undo of a delete: the file comes back from the trash where it was.
    void restoreFromTrash(const TrashedFile& file);
    void saveSelectedAs();
    void editInSoundEditor();
    void sendToMusicPlayer();
    void openContainingFolder();
    void saveTag();
    void removeTag();
    void copyTag();
    void pasteTag();
    void dragOut();
    // The drag's data for the selected file: its address as text/uri-list. Null when none.
    QMimeData* selectedFileMimeData() const;

    // Renames a listed file as the in-place editor does; true when the file was renamed.
    bool renameFile(const QString& oldName, const QString& typed, QString& newName);

    RecordingListModel& model() { return *m_model; }
    QSortFilterProxyModel& sortedModel() { return *m_sorted; }
    RecordingListView& listView() { return *m_list; }
    QListWidget& placesList() { return *m_places; }
    QTreeView& folderTree() { return *m_tree; }
    // Shows or folds away the full folder tree below the places.
    void showFolderTree(bool shown);
    QLineEdit& tagBox(int field) { return *m_tagBoxes[static_cast<std::size_t>(field)]; }
    // The selected file's chapters, one row each (start, title), in the order they begin.
    QTreeWidget& chapterList() { return *m_chapterList; }
    const FileChapterList& chapters() const { return m_chapters; }
    QString statusText() const;

    // The size the window takes when first shown: its preferred size, within `available` (the
    // screen's area without panels) less room for the frame.
    static QSize fittedSize(const QSize& available);

signals:
    // A listing of the folder is complete.
    void listingFinished();
    // A copy made by Save as is complete, or failed and was reported.
    void copyFinished();
    // A Save Tag or Remove Tag has ended, saved or not.
    void tagWriteFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct ThemedAction {
        QAction* action;
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };

    void buildWindow();
    void buildActions();
    void applyIcons();
    void fitOntoScreen();
    void editorUnavailable(const QString& path, const QString& reason);
    void followTree(const QModelIndex& current);
    void updatePlaces();
    void followSelection();
    void showTag();
    void showTag(const AudioTag& tag);
    void clearTagBoxes();
    // Reads the selected file's chapters again; the list is rebuilt only when they changed.
    void showChapters();
    AudioTag tagFromBoxes() const;
    void validateControls();
    void updateStatus();
    void listingDone(const QStringList& names);
    // Refuses a change of the file being recorded, with a message; true when refused.
    bool refusedWhileRecorded(const QString& path, const QString& what);
    // Refuses a change of the file being recorded; stops the player when it plays the file.
    bool mayChange(const QString& path, const QString& what);
    void showError(const QString& text);
    void copyDone(const QString& source, const QString& target, const QString& failure);
    // `write` runs on the tag thread and gives the file's tag as written, or nothing on failure.
    void writeTag(const QString& path, const QString& failureText, std::function<std::optional<AudioTag>()> write);
    void tagWritten(const QString& path, const QString& failureText, const std::optional<AudioTag>& written);

    Config& m_config;
    UserMessages& m_messages;
    BrowserHost m_host;
    RecordingListModel* m_model = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
    RecordingListView* m_list = nullptr;
    QFileSystemModel* m_folders = nullptr;
    QTreeView* m_tree = nullptr;
    QListWidget* m_places = nullptr;
    QToolButton* m_treeToggle = nullptr;
    QStringList m_recentFolders; // newest first, for this run only
    FolderScanner* m_scanner = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_changeDelay;
    QLabel* m_countLabel = nullptr;
    QLabel* m_stateLabel = nullptr;
    std::array<QLineEdit*, AudioTag::kEditedFields> m_tagBoxes{};
    QTreeWidget* m_chapterList = nullptr;
    std::vector<QWidget*> m_fileControls;
    std::vector<QAction*> m_fileActions;
    std::vector<ThemedAction> m_themedActions;
    // A new folder's first listing widens the File column to its names.
    bool m_fitFileColumn = true;
    bool m_fitted = false;

    QString m_folder;
    QString m_selectedFile;
    AudioTag m_shownTag; // what the boxes were filled with, to tell what the user changed
    FileChapterList m_chapters; // what the chapter list shows
    std::optional<AudioTag> m_tagClipboard;
    // Save as copies on a thread of its own: a large file on a slow disk never holds up the window.
    QThreadPool m_copies;
    QThreadPool m_tagWrites;
    std::atomic<bool> m_cancelCopies{false};
};

} // namespace aurevant
