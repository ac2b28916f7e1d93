/*
 * Shows the recordings of one folder and carries out the commands on the selected one. setFolder
 * and refresh start a scan whose batches go straight into the model, and listingDone then removes
 * what is gone. The list shows the model through a sorting proxy, and followSelection turns its
 * selection into m_selectedFile, from which selectedPath builds the path the file commands work
 * on. Commands that alter a file first ask refusedWhileRecorded or mayChange. Copies and tag
 * writes run on two pools of one thread each and report back through queued calls, so widgets are
 * touched in the user-interface thread alone.
 */
#include "browser/recordingbrowser.h"

#include "base/messages.h"
#include "browser/browserfiles.h"
#include "browser/folderscanner.h"
#include "browser/recordinglistmodel.h"
#include "browser/recordinglistview.h"
#include "browser/themedicon.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace aurevant {

namespace {

// A free function has no tr() of its own, so the context is spelled out; it is the class's, which
// keeps the text among the window's other translations.
QString caption()
{
    return QCoreApplication::translate("aurevant::RecordingBrowser", "Recording browser");
}

// Changes in the folder come in bursts (a copy, a rename); the list reads the folder once after them.
constexpr int kChangeDelayMs = 300;
// Room for the columns with names of a generated length, and for the list above the tag page.
constexpr QSize kPreferredSize(980, 660);
// What the window manager adds around the window: the title bar and the borders.
constexpr QSize kFrameAllowance(16, 48);
// The File column grows to its names up to this share of the list's width.
constexpr double kFileColumnShare = 0.4;
// The chapter list beside the tag page: room for a start and a short title.
constexpr int kChapterListWidth = 240;
// The places and the folder tree: room for a folder's name at a few levels down.
constexpr int kPlacesWidth = 230;

} // namespace

// Sets the defaults for the calls that reach the trash, ask about deleting or start other
// programs. The free functions are called with their namespace because the members of the same
// name would hide them.
BrowserHost::BrowserHost()
    : moveToTrash([](const QString& path, QString& reason) { return aurevant::moveToTrash(path, &reason); }),
      restoreFromTrash(
          [](const TrashedFile& file, QString& reason) { return aurevant::restoreFromTrash(file, &reason); }),
      askDelete([](QWidget* parent, const QString& question, bool& doNotAskAgain) {
          QMessageBox box(QMessageBox::Question, caption(), question, QMessageBox::Yes | QMessageBox::No, parent);
          box.setDefaultButton(QMessageBox::Yes);
          auto* check = new QCheckBox(QCoreApplication::translate("aurevant::RecordingBrowser", "Do not ask again"));
          // The message box owns the check box from here on.
          box.setCheckBox(check);
          const bool yes = box.exec() == QMessageBox::Yes;
          // Read while the box still exists. The tick is reported with a "No" as well;
          // deleteSelected decides whether it counts.
          doNotAskAgain = check->isChecked();
          return yes;
      }),
      editorFolder(&soundEditorFolder), startProgram([](const QString& program, const QStringList& arguments) {
          return QProcess::startDetached(program, arguments);
      }),
      openWithApplication([](const QString& path, QObject* context, std::function<void(const QString&)> failed) {
          openWithDesktopApplication(QUrl::fromLocalFile(path), context, std::move(failed));
      })
{ }

// The window is built before the actions, because buildActions adds some of them to the file list
// and the chapter list.
RecordingBrowser::RecordingBrowser(Config& config, UserMessages& messages, BrowserHost host, QWidget* parent)
    : QMainWindow(parent), m_config(config), m_messages(messages), m_host(std::move(host))
{
    setWindowTitle(caption());
    // One thread for each pool makes copies run one after another, and likewise tag writes, while
    // a long copy does not hold up a tag write.
    m_copies.setMaxThreadCount(1);
    m_tagWrites.setMaxThreadCount(1);
    m_model = new RecordingListModel(this);
    // A name edited in the list ends up in renameFile, which answers false when the file keeps its
    // old name.
    m_model->setRenamer([this](const QString& oldName, const QString& typed, QString& newName) {
        return renameFile(oldName, typed, newName);
    });
    // Row numbers of the view and of the model differ because of the sorting, so each row passes
    // through mapToSource or mapFromSource before it is used on the other side.
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(RecordingListModel::kSortRole);
    m_sorted->setDynamicSortFilter(true);
    m_scanner = new FolderScanner(this);
    connect(m_scanner, &FolderScanner::entriesRead, m_model, &RecordingListModel::merge);
    connect(m_scanner, &FolderScanner::scanFinished, this, &RecordingBrowser::listingDone);
    m_watcher = new QFileSystemWatcher(this);
    m_changeDelay.setSingleShot(true);
    m_changeDelay.setInterval(kChangeDelayMs);
    // Each change starts the single-shot timer anew: changes at 0, 100 and 200 ms lead to one
    // refresh at 500 ms.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (isVisible())
            m_changeDelay.start();
    });
    connect(&m_changeDelay, &QTimer::timeout, this, &RecordingBrowser::refresh);
    buildWindow();
    buildActions();
    clearTagBoxes();
    validateControls();
    updateStatus();
}

// A copy still running stops and removes its temporary file.
RecordingBrowser::~RecordingBrowser()
{
    // The flag has to be set before the wait, which would otherwise last for the rest of the copy.
    // Both pools must be empty before the members go, as their tasks use this object.
    m_cancelCopies = true;
    m_copies.waitForDone();
    // A tag write is never cut short: the file would be left half rewritten.
    m_tagWrites.waitForDone();
}

// Builds the places and the folder tree on the left, the list above the tag and chapter pages on
// the right, and the status bar. Widgets that make sense for a selected file alone are gathered in
// m_fileControls for validateControls.
void RecordingBrowser::buildWindow()
{
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The tree is for choosing a folder: it reads what is opened and watches nothing, so that a
    // busy folder elsewhere (a /tmp with thousands of changes) costs nothing.
    m_folders->setOption(QFileSystemModel::DontWatchForChanges);
    m_folders->setRootPath(QDir::rootPath());
    m_tree = new QTreeView;
    m_tree->setModel(m_folders);
    m_tree->setHeaderHidden(true);
    // Column 0 holds the folder's name; the rest would take width from it.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setMinimumWidth(150);
    // A deep or long name scrolls sideways rather than being cut.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setTextElideMode(Qt::ElideNone);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selection model exists once setModel has run, so the connection has to come after it. It
    // also fires when setFolder moves the tree itself; followTree recognises that case.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { followTree(current); });

    m_places = new QListWidget;
    m_places->setObjectName(QStringLiteral("places"));
    m_places->setTextElideMode(Qt::ElideMiddle);
    m_places->setSelectionMode(QAbstractItemView::SingleSelection);
    // A hidden item is a spare row of updatePlaces that may still carry an earlier folder, so it
    // must not be opened.
    connect(m_places, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (current && !current->isHidden())
            setFolder(current->data(kPlacePathRole).toString());
    });
    m_treeToggle = new QToolButton;
    m_treeToggle->setText(tr("All folders"));
    m_treeToggle->setToolTip(tr("Show the whole folder tree"));
    m_treeToggle->setCheckable(true);
    m_treeToggle->setAutoRaise(true);
    m_treeToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_treeToggle->setArrowType(Qt::RightArrow);
    connect(m_treeToggle, &QToolButton::toggled, this, &RecordingBrowser::showFolderTree);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* placesLabel = new QLabel(tr("Places"));
    placesLabel->setBuddy(m_places);
    leftLayout->addWidget(placesLabel);
    leftLayout->addWidget(m_places, 1);
    leftLayout->addWidget(m_treeToggle);
    leftLayout->addWidget(m_tree, 3);
    m_tree->hide();
    // The items need the place list to exist, but not the file list, which is made below.
    updatePlaces();

    m_list = new RecordingListView;
    m_list->setModel(m_sorted);
    m_list->sortByColumn(RecordingListModel::FileColumn, Qt::AscendingOrder);
    // In the order of the model's columns, not in the order they are shown after the moves below.
    const int widths[RecordingListModel::ColumnCount] = {200, 125, 110, 60, 130, 50, 70, 55};
    for (int column = 0; column < RecordingListModel::ColumnCount; ++column)
        m_list->setColumnWidth(column, widths[column]);
    QHeaderView* header = m_list->horizontalHeader();
    // What the file is comes next to how long it plays.
    header->moveSection(header->visualIndex(RecordingListModel::SizeColumn), RecordingListModel::DurationColumn + 1);
    // moveSection takes visual positions, and moving the size column may have shifted this one;
    // its position is therefore asked for again.
    header->moveSection(header->visualIndex(RecordingListModel::FormatColumn), RecordingListModel::DurationColumn + 2);
    header->setStretchLastSection(true);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Connected to the selection model that setModel created. Setting another model on the view
    // would make a new one, and this connection would have to be made again.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RecordingBrowser::followSelection);
    // The source model's signals: the proxy and the selection have followed by then (the proxy
    // drops its rows while the source's are still there).
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &RecordingBrowser::followSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, &RecordingBrowser::followSelection);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &RecordingBrowser::updateStatus);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &RecordingBrowser::updateStatus);
    connect(m_model, &QAbstractItemModel::modelReset, this, &RecordingBrowser::updateStatus);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &RecordingBrowser::play);
    connect(m_list, &RecordingListView::activatedByKey, this, &RecordingBrowser::play);
    connect(m_list, &RecordingListView::dragOutRequested, this, &RecordingBrowser::dragOut);

    auto* tagPage = new QGroupBox(tr(" Tag Info "));
    // Two columns of four fields keep the page low, so that the list has most of the height.
    auto* boxes = new QGridLayout;
    // QT_TR_NOOP marks the texts for the translation tools, and tr() translates them where the
    // labels are made. Their order must match the field numbers of AudioTag, since the same index
    // picks the label, the box and the field.
    static const char* const kLabels[AudioTag::kEditedFields] = {QT_TR_NOOP("Title:"), QT_TR_NOOP("Artist:"),
        QT_TR_NOOP("Album:"), QT_TR_NOOP("Track:"), QT_TR_NOOP("Year:"), QT_TR_NOOP("Genre:"), QT_TR_NOOP("Comment:"),
        QT_TR_NOOP("Copyright:")};
    constexpr int kRows = AudioTag::kEditedFields / 2;
    for (std::size_t field = 0; field < m_tagBoxes.size(); ++field) {
        m_tagBoxes[field] = new QLineEdit;
        m_tagBoxes[field]->setMaxLength(kTagBoxLength);
        connect(m_tagBoxes[field], &QLineEdit::returnPressed, this, &RecordingBrowser::saveTag);
        auto* label = new QLabel(tr(kLabels[field]));
        label->setBuddy(m_tagBoxes[field]);
        // The fields fill the left column first. Field 5, the genre, gets row 5 % 4 = 1 and column
        // 5 / 4 * 2 = 2, so its label stands in grid column 2 and its box in column 3.
        const int row = static_cast<int>(field) % kRows;
        const int column = static_cast<int>(field) / kRows * 2;
        boxes->addWidget(label, row, column);
        boxes->addWidget(m_tagBoxes[field], row, column + 1);
        m_fileControls.push_back(m_tagBoxes[field]);
    }
    // Columns 1 and 3 hold the boxes and take the extra width; the labels keep theirs.
    boxes->setColumnStretch(1, 1);
    boxes->setColumnStretch(3, 1);
    auto* buttons = new QVBoxLayout;
    const std::pair<const char*, void (RecordingBrowser::*)()> kButtons[] = {
        {QT_TR_NOOP("Save Tag"), &RecordingBrowser::saveTag}, {QT_TR_NOOP("Remove Tag"), &RecordingBrowser::removeTag},
        {QT_TR_NOOP("Copy Tag"), &RecordingBrowser::copyTag}, {QT_TR_NOOP("Paste Tag"), &RecordingBrowser::pasteTag}};
    for (const auto& [text, command] : kButtons) {
        auto* button = new QPushButton(tr(text));
        // Made from the untranslated text, so "Save Tag" is "SaveTag" in any language.
        button->setObjectName(QString::fromLatin1(text).remove(QLatin1Char(' ')));
        connect(button, &QPushButton::clicked, this, command);
        buttons->addWidget(button);
        m_fileControls.push_back(button);
    }
    buttons->addStretch();
    auto* tagLayout = new QHBoxLayout(tagPage);
    tagLayout->addLayout(boxes, 1);
    tagLayout->addLayout(buttons);

    // Beside the tag page, no higher than it: a file of many chapters scrolls.
    auto* chapterPage = new QGroupBox(tr(" Chapters "));
    m_chapterList = new QTreeWidget;
    m_chapterList->setHeaderLabels({tr("Start"), tr("Title")});
    m_chapterList->setRootIsDecorated(false);
    m_chapterList->setUniformRowHeights(true);
    m_chapterList->setAllColumnsShowFocus(true);
    m_chapterList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_chapterList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_chapterList->setMinimumWidth(kChapterListWidth);
    m_chapterList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_chapterList->header()->setStretchLastSection(true);
    m_chapterList->setToolTip(tr("Double-click a chapter or press Enter to play the file from its start"));
    m_chapterList->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_chapterList, &QAbstractItemView::doubleClicked, this, &RecordingBrowser::playChapter);
    m_fileControls.push_back(m_chapterList);
    auto* chapterLayout = new QVBoxLayout(chapterPage);
    chapterLayout->addWidget(m_chapterList);
    // Ignored keeps the chapter list's own height out of the layout's reckoning, which leaves the
    // tag page to set the height of the strip.
    chapterPage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

    auto* bottom = new QWidget;
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(tagPage, 1);
    bottomLayout->addWidget(chapterPage);
    // Maximum stops the strip at its preferred height, so a taller window gives the gain to the
    // file list.
    bottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(m_list);
    right->addWidget(bottom);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 0);
    right->setCollapsible(0, false);
    auto* main = new QSplitter(Qt::Horizontal);
    main->addWidget(left);
    main->addWidget(right);
    main->setStretchFactor(0, 0);
    main->setStretchFactor(1, 1);
    // 230 for the places leaves 750 of the preferred 980 to the list.
    main->setSizes({kPlacesWidth, kPreferredSize.width() - kPlacesWidth});
    setCentralWidget(main);

    m_countLabel = new QLabel;
    m_countLabel->setMinimumWidth(200);
    m_stateLabel = new QLabel;
    statusBar()->addWidget(m_countLabel);
    statusBar()->addWidget(m_stateLabel);
    resize(kPreferredSize);
}

// The preferred size, cut to the free area less the frame. An area of 1920 x 1040 gives 980 x 660,
// one of 800 x 600 gives 784 x 552.
QSize RecordingBrowser::fittedSize(const QSize& available)
{
    return kPreferredSize.boundedTo(available - kFrameAllowance);
}

// At a large scale factor the preferred size may be more than the screen has; the window then
// takes what there is, centred in the screen's free area so that none of it is off the screen.
void RecordingBrowser::fitOntoScreen()
{
    const QScreen* shownOn = screen();
    if (!shownOn)
        return;
    const QRect available = shownOn->availableGeometry();
    // The layout's minimum wins over the screen, so on a very small one the window may still be
    // larger than the free area.
    resize(fittedSize(available.size()).expandedTo(minimumSizeHint()));
    const QSize outer = size() + kFrameAllowance;
    // In an area 1920 wide the window with its frame takes 996 and starts 462 from the left. The
    // lower limit of 0 puts a window that is too large at the top left corner, where its title bar
    // can be reached.
    move(available.left() + std::max(0, (available.width() - outer.width()) / 2),
        available.top() + std::max(0, (available.height() - outer.height()) / 2));
}

void RecordingBrowser::buildActions()
{
    // Creates an action and enters it in m_themedActions for applyIcons and, as a file command, in
    // m_fileActions, which validateControls enables with the selection. A null `command` leaves
    // the connecting to the caller, as for Exit, whose slot belongs to QWidget.
    auto make = [this](const QString& text, const char* themeName, QStyle::StandardPixmap icon,
                    void (RecordingBrowser::*command)(), const QKeySequence& key = QKeySequence(),
                    bool fileCommand = true) {
        auto* action = new QAction(text, this);
        m_themedActions.push_back({action, themeName, icon});
        action->setShortcut(key);
        if (command)
            connect(action, &QAction::triggered, this, command);
        if (fileCommand)
            m_fileActions.push_back(action);
        return action;
    };
    QAction* rename =
        make(tr("Rename"), "edit-rename", QStyle::SP_FileDialogDetailedView, &RecordingBrowser::startRename);
    // F2 as on the desktop, and Ctrl+R as before.
    rename->setShortcuts({QKeySequence(Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_R)});
    QAction* saveAs = make(tr("Save as..."), "document-save-as", QStyle::SP_DialogSaveButton,
        &RecordingBrowser::saveSelectedAs, QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* remove = make(tr("Delete"), "edit-delete", QStyle::SP_TrashIcon, &RecordingBrowser::deleteSelected,
        QKeySequence(QKeySequence::Delete));
    // The Delete key deletes a file only in the list, never from a tag box.
    remove->setShortcutContext(Qt::WidgetShortcut);
    // A shortcut with widget context works through the widget that has the action, so the list
    // needs it as its own and not just in the menu.
    m_list->addAction(remove);
    QAction* exit = make(tr("Exit"), "application-exit", QStyle::SP_DialogCloseButton, nullptr, QKeySequence(), false);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QAction* play = make(tr("Play"), "media-playback-start", QStyle::SP_MediaPlay, &RecordingBrowser::play);
    QAction* stop = make(tr("Stop"), "media-playback-stop", QStyle::SP_MediaStop, &RecordingBrowser::stop);
    QAction* playChapter =
        make(tr("Play from Chapter"), "media-playback-start", QStyle::SP_MediaPlay, &RecordingBrowser::playChapter);
    // Enter plays the chapter only in the chapter list; in the file list it plays the file.
    playChapter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    playChapter->setShortcutContext(Qt::WidgetShortcut);
    // Gives the chapter list its Enter key and, with its ActionsContextMenu policy, also its
    // context menu.
    m_chapterList->addAction(playChapter);
    QAction* edit = make(tr("Edit Audio File"), "document-edit", QStyle::SP_FileIcon,
        &RecordingBrowser::editInSoundEditor, QKeySequence(Qt::CTRL | Qt::Key_E));
    edit->setToolTip(tr("Edit file in sound editor"));
    QAction* send = make(
        tr("Send to Music Player"), "multimedia-player", QStyle::SP_MediaVolume, &RecordingBrowser::sendToMusicPlayer);
    QAction* open = make(
        tr("Open containing folder"), "folder-open", QStyle::SP_DirOpenIcon, &RecordingBrowser::openContainingFolder);
    QAction* refreshFolder =
        make(tr("Refresh folder"), "view-refresh", QStyle::SP_BrowserReload, nullptr, QKeySequence(), false);
    connect(refreshFolder, &QAction::triggered, this, &RecordingBrowser::refresh);
    refreshFolder->setShortcut(QKeySequence::Refresh);

    QMenu* file = menuBar()->addMenu(tr("File"));
    // Menu, tool bar and context menu share the same action objects, so enabling or disabling one
    // takes effect in all of them.
    file->addActions({rename, saveAs, remove});
    file->addSeparator();
    file->addAction(exit);
    QMenu* operations = menuBar()->addMenu(tr("Operations"));
    operations->addActions({play, stop});
    operations->addSeparator();
    operations->addActions({edit, send, open});
    operations->addSeparator();
    operations->addAction(refreshFolder);

    QToolBar* tools = addToolBar(tr("Commands"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tools->addActions({rename, saveAs, remove});
    tools->addSeparator();
    tools->addActions({play, stop});
    tools->addSeparator();
    tools->addActions({edit, send, refreshFolder});

    auto* separator = new QAction(this);
    separator->setSeparator(true);
    // Under the ActionsContextMenu policy the list's own actions, in the order they were added,
    // are its context menu.
    m_list->addActions({rename, edit, send, open, saveAs, separator});
    // The Delete action is already the list's; moved to the end of its context menu.
    m_list->removeAction(remove);
    m_list->addAction(remove);
    // Comes last, when all actions have been entered in m_themedActions.
    applyIcons();
}

// The icons are made for the current style and palette, so they have to be fetched again when
// either changes.
void RecordingBrowser::applyIcons()
{
    for (const ThemedAction& themed : m_themedActions)
        themed.action->setIcon(themedIcon(QLatin1String(themed.themeName), themed.fallback, *style(), palette()));
}

void RecordingBrowser::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // An event that arrives before buildActions has run finds no actions entered and changes
    // nothing.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyIcons();
}

// Takes the first that exists of the output folder, the music folder and the home folder; the home
// folder is the last resort and is not checked.
QString RecordingBrowser::openingFolder() const
{
    const QString output = m_config.outputFolder;
    // The test for empty text is needed because QDir takes an empty path for the process's current
    // directory.
    if (!output.isEmpty() && QDir(output).exists())
        return QDir::cleanPath(output);
    const QString music = musicFolder();
    if (QDir(music).exists())
        return QDir::cleanPath(music);
    return QDir::cleanPath(QDir::homePath());
}

// The fixed places come first, in the order output, music, home, then the recent folders. Folders
// that are gone are left out, and one that fills two roles appears once, because cleaned paths are
// compared.
QStringList RecordingBrowser::places() const
{
    QStringList folders;
    auto add = [&folders](const QString& folder) {
        if (folder.isEmpty() || !QDir(folder).exists())
            return;
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean))
            folders << clean;
    };
    add(m_config.outputFolder);
    add(musicFolder());
    add(QDir::homePath());
    // Counting starts after the fixed places. A recent folder that is missing or already listed
    // adds nothing to the count, so the next one can take its room.
    const qsizetype fixed = folders.size();
    for (const QString& folder : m_recentFolders) {
        if (folders.size() - fixed >= kRecentFolders)
            break;
        add(folder);
    }
    return folders;
}

// The list keeps its items and only renames them: it may be rebuilt from its own signal, while
// its current item is still in use.
void RecordingBrowser::updatePlaces()
{
    const QStringList folders = places();
    const QString output = m_config.outputFolder.isEmpty() ? QString() : QDir::cleanPath(m_config.outputFolder);
    const QString music = QDir::cleanPath(musicFolder());
    const QString home = QDir::cleanPath(QDir::homePath());
    // Without the blocker, setting the current item would open its folder through the list's
    // signal, in the middle of the setFolder that called this.
    const QSignalBlocker blocker(m_places);
    // The list grows when needed and never shrinks; rows beyond the current places are hidden in
    // the loop below.
    while (m_places->count() < folders.size())
        m_places->addItem(new QListWidgetItem);
    QListWidgetItem* current = nullptr;
    for (int row = 0; row < m_places->count(); ++row) {
        QListWidgetItem* item = m_places->item(row);
        item->setHidden(row >= folders.size());
        if (item->isHidden())
            continue;
        const QString& folder = folders[row];
        QString text;
        QStyle::StandardPixmap icon = QStyle::SP_DirIcon;
        // The order of the tests decides the label when folders coincide: an output folder that is
        // also the music folder reads "Output folder".
        if (folder == output) {
            text = tr("Output folder");
            icon = QStyle::SP_DirOpenIcon;
        } else if (folder == music) {
            text = tr("Music");
        } else if (folder == home) {
            text = tr("Home");
            icon = QStyle::SP_DirHomeIcon;
        } else {
            text = QFileInfo(folder).fileName();
            // The root folder has no last part to show, so its whole path serves as the label.
            if (text.isEmpty())
                text = folder;
        }
        item->setText(text);
        item->setToolTip(QDir::toNativeSeparators(folder));
        item->setIcon(style()->standardIcon(icon));
        item->setData(kPlacePathRole, folder);
        if (folder == m_folder && !current)
            current = item;
    }
    // When the open folder is not among the places, for instance because it does not exist, no
    // place is marked.
    if (current)
        m_places->setCurrentItem(current);
    else
        m_places->setCurrentItem(nullptr);
}

// Serves the button's toggled signal and direct calls alike. The button is set with its signals
// blocked so that a direct call does not come back here a second time.
void RecordingBrowser::showFolderTree(bool shown)
{
    {
        const QSignalBlocker blocker(m_treeToggle);
        m_treeToggle->setChecked(shown);
    }
    m_treeToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    m_tree->setVisible(shown);
    // setFolder moves the tree's current folder even while the tree is hidden, so it is brought
    // into view when the tree appears.
    if (shown && m_tree->currentIndex().isValid())
        m_tree->scrollTo(m_tree->currentIndex());
}

void RecordingBrowser::showAndRaise()
{
    // A folder opened before may be gone; the window always opens where the recordings go.
    const QString opening = openingFolder();
    // Either way one scan starts, since setFolder ends in a refresh of its own.
    if (opening != m_folder)
        setFolder(opening);
    else
        refresh();
    // Clears the minimized flag alone, so a maximized window comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Done the first time only; after that the size and position the user gave the window stay.
    if (!m_fitted) {
        m_fitted = true;
        fitOntoScreen();
    }
    show();
    raise();
    activateWindow();
    // The keys for playing and deleting work in the list, so it gets the focus.
    m_list->setFocus();
}

void RecordingBrowser::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // setFolder and refresh add no watch while the window is hidden, so a folder chosen before
    // showing gets its watch here.
    if (!m_folder.isEmpty() && QDir(m_folder).exists() && !m_watcher->directories().contains(m_folder))
        m_watcher->addPath(m_folder);
    validateControls();
}

// A closed browser watches nothing; showing it reads the folder again.
void RecordingBrowser::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // A change still waiting for its delay must not start a scan for a window that is closed.
    m_changeDelay.stop();
    // Qt prints a warning when it is given an empty list of paths, hence the test.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
}

// Covers the folder watch and the tree's own. The tree's option is set once in buildWindow, so the
// answer follows the folder watch as long as that option stays.
bool RecordingBrowser::watching() const
{
    return !m_watcher->directories().isEmpty() || !m_folders->testOption(QFileSystemModel::DontWatchForChanges);
}

void RecordingBrowser::recordingFinished(const QString& path)
{
    // A hidden window needs no refresh, because showAndRaise reads the folder anyway. The folders
    // are compared as QDir objects, so a different spelling of the same path still matches.
    if (isVisible() && QFileInfo(path).absoluteDir() == QDir(m_folder))
        refresh();
}

// The one way to another folder, whether from the places, the tree or showAndRaise. A folder that
// does not exist is accepted and shows an empty list.
void RecordingBrowser::setFolder(const QString& folder)
{
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (clean == m_folder) {
        refresh();
        return;
    }
    // Set before the places and the tree are updated: updatePlaces marks the current place by it,
    // and followTree compares with it to recognise a move that came from here.
    m_folder = clean;
    // Asks listingDone to fit the File column once, for the names of the new folder.
    m_fitFileColumn = true;
    if (!m_folder.isEmpty() && QDir(m_folder).exists()) {
        // The latest folder comes first and each is kept once.
        m_recentFolders.removeAll(m_folder);
        m_recentFolders.prepend(m_folder);
        // More than are shown: a few of them may be fixed places already.
        while (m_recentFolders.size() > kRecentFolders + 3)
            m_recentFolders.removeLast();
    }
    updatePlaces();
    // The watch on the previous folder goes before the new one is added, so changes there no
    // longer start a refresh.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    if (isVisible() && !m_folder.isEmpty() && QDir(m_folder).exists())
        m_watcher->addPath(m_folder);
    // The rows hold names without a folder. One left over from the previous folder would be taken
    // for a file of the new one by selectedPath.
    m_model->clear();
    if (!m_folder.isEmpty()) {
        const QModelIndex index = m_folders->index(m_folder);
        // A folder the tree can not find leaves the tree where it was; the file list is read all
        // the same.
        if (index.isValid() && m_tree->currentIndex() != index) {
            m_tree->setCurrentIndex(index);
            m_tree->scrollTo(index);
        }
    }
    refresh();
}

void RecordingBrowser::followTree(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    const QString path = QDir::cleanPath(m_folders->filePath(current));
    // Equal when setFolder itself moved the tree; returning here ends the circle between the two.
    if (path != m_folder)
        setFolder(path);
}

// Reads the open folder again without clearing the model, so rows, selection and unsaved tag text
// stay in place while the scan runs.
void RecordingBrowser::refresh()
{
    // A change that is still waiting is covered by the reading that starts now.
    m_changeDelay.stop();
    if (m_folder.isEmpty() || !QDir(m_folder).exists()) {
        // Without the cancel, batches of a running scan could fill the list again after it was
        // cleared.
        m_scanner->cancel();
        m_model->clear();
        m_stateLabel->clear();
        // Sent here too, so that whoever waits for the end of a listing is not left waiting when
        // there is nothing to read.
        emit listingFinished();
        return;
    }
    // A folder that was missing when chosen may exist now.
    if (isVisible() && !m_watcher->directories().contains(m_folder))
        m_watcher->addPath(m_folder);
    m_stateLabel->setText(tr("Reading..."));
    m_scanner->scan(m_folder);
}

bool RecordingBrowser::listing() const
{
    return m_scanner->scanning();
}

// Ends a scan: removes what is gone, fits the File column if asked to, and brings the chapters up
// to date. The tag boxes are not read again for a file that stays selected, so typed text that is
// not yet saved survives.
void RecordingBrowser::listingDone(const QStringList& names)
{
    // The view would move the selection to a neighbour of a removed row; a file that is gone
    // leaves nothing selected instead.
    if (!m_selectedFile.isEmpty() && !names.contains(m_selectedFile))
        m_list->selectionModel()->clear();
    // The batches tell of files that are there; those that disappeared can be known only now, from
    // the full list of names.
    m_model->keepOnly(names);
    m_stateLabel->clear();
    // A folder without recordings leaves the request standing until a listing has rows to measure.
    if (m_fitFileColumn && m_model->rowCount() > 0) {
        m_fitFileColumn = false;
        const int before = m_list->columnWidth(RecordingListModel::FileColumn);
        m_list->resizeColumnToContents(RecordingListModel::FileColumn);
        // In a list 1,000 wide the column may grow to 400. Names that need 520 get 400, and names
        // that need 150 leave a column of 200 as it was.
        const int room = static_cast<int>(m_list->viewport()->width() * kFileColumnShare);
        m_list->setColumnWidth(RecordingListModel::FileColumn,
            std::max(before, std::min(m_list->columnWidth(RecordingListModel::FileColumn), room)));
        m_list->fitColumnsToWidth();
    }
    // A finished take has its chapters in the file now, no longer in the cue sheet.
    showChapters();
    // The host is told the selected file, or the empty text when none is selected; an empty list
    // is not reported.
    if (m_model->rowCount() > 0)
        m_host.listed(selectedPath());
    emit listingFinished();
}

void RecordingBrowser::updateStatus()
{
    m_countLabel->setText(tr("Total files found: %1").arg(m_model->rowCount()));
}

QString RecordingBrowser::statusText() const
{
    return m_countLabel->text();
}

// The empty text means that nothing is selected, and the commands take it as nothing to do. The
// file may have disappeared since the last scan, so commands that depend on it check for
// themselves.
QString RecordingBrowser::selectedPath() const
{
    if (m_selectedFile.isEmpty() || m_folder.isEmpty())
        return QString();
    return QDir(m_folder).filePath(m_selectedFile);
}

// Answers false when the name is not listed. Otherwise the change of selection runs
// followSelection, so the tag and the chapters are shown before this returns.
bool RecordingBrowser::selectFile(const QString& name)
{
    const int row = m_model->rowOf(name);
    if (row < 0)
        return false;
    const QModelIndex index = m_sorted->mapFromSource(m_model->index(row, 0));
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(index);
    return true;
}

// The selection lives in the view's persistent indexes, which follow a row through sorting,
// inserts and updates; the browser keeps the selected file's name and reads the tag again only
// when another file becomes selected.
void RecordingBrowser::followSelection()
{
    QString name;
    // These are rows of the proxy and have to be mapped before the model is asked for the name.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        name = m_model->entry(m_sorted->mapToSource(rows.first()).row()).file;
    // The same name means that nothing is read again. renameFile relies on this: it changes
    // m_selectedFile first, and the tag boxes keep their text.
    if (name != m_selectedFile) {
        m_selectedFile = name;
        showTag();
        showChapters();
    }
    validateControls();
}

// Depends on the selection alone. Whether the file is being recorded or played can change at any
// moment, so the commands test that when they run.
void RecordingBrowser::validateControls()
{
    const bool selected = !m_selectedFile.isEmpty();
    for (QAction* action : m_fileActions)
        action->setEnabled(selected);
    for (QWidget* control : m_fileControls)
        control->setEnabled(selected);
}

void RecordingBrowser::clearTagBoxes()
{
    for (QLineEdit* box : m_tagBoxes)
        box->clear();
    // Reset together with the boxes, since saveTag finds the user's edits by comparing the two.
    m_shownTag = AudioTag();
}

void RecordingBrowser::showTag()
{
    const QString path = selectedPath();
    if (path.isEmpty()) {
        clearTagBoxes();
        return;
    }
    showTag(readTag(path));
}

// Reads the chapters each time but rebuilds the list only when they differ, so a refresh does not
// lose the current row. The rows match m_chapters one to one, which playChapter depends on.
void RecordingBrowser::showChapters()
{
    const QString path = selectedPath();
    FileChapterList chapters = path.isEmpty() ? FileChapterList() : readChapters(path);
    if (chapters == m_chapters)
        return;
    m_chapters = std::move(chapters);
    m_chapterList->clear();
    for (const FileChapter& chapter : m_chapters) {
        // Shown in whole seconds: a start of 65,999 ms appears as "0:01:05". Playing uses the
        // exact value kept in m_chapters.
        auto* item = new QTreeWidgetItem(
            m_chapterList, {formatDuration(static_cast<int>(chapter.startMs / 1000)), chapter.title});
        item->setToolTip(1, chapter.title);
    }
}

void RecordingBrowser::showTag(const AudioTag& tag)
{
    clearTagBoxes();
    for (int field = 0; field < AudioTag::kEditedFields; ++field) {
        QLineEdit* box = m_tagBoxes[static_cast<std::size_t>(field)];
        box->setText(safeTagText(tag.field(field), kTagBoxLength));
        box->setCursorPosition(0);
        // Keeps what the box holds rather than the text in the file. Text that was cleaned or cut
        // for the box would otherwise look like an edit and be written by saveTag.
        m_shownTag.field(field) = box->text();
    }
    m_shownTag.length = tag.length;
}

// Fills the edited fields only; the length keeps its default value.
AudioTag RecordingBrowser::tagFromBoxes() const
{
    AudioTag tag;
    for (int field = 0; field < AudioTag::kEditedFields; ++field)
        tag.field(field) = m_tagBoxes[static_cast<std::size_t>(field)]->text();
    return tag;
}

void RecordingBrowser::showError(const QString& text)
{
    m_messages.showMessage(UserMessages::Icon::Error, caption(), text);
}

// True means that the caller must stop, and the user has then been told why. `what` is the
// translated participle that completes the sentence, such as "renamed".
bool RecordingBrowser::refusedWhileRecorded(const QString& path, const QString& what)
{
    // Also false when nothing is being recorded, because isSameFile never matches an empty path.
    if (!isSameFile(path, m_host.recordingFile()))
        return false;
    m_messages.showMessage(UserMessages::Icon::Warning, caption(),
        tr("\"%1\" is being recorded.\r\nIt can be %2 once the recording has stopped.")
            .arg(QFileInfo(path).fileName(), what));
    return true;
}

// True means that the change may go ahead, and playback of the file has then been stopped. Because
// of that effect it belongs directly before the change, after all questions to the user.
bool RecordingBrowser::mayChange(const QString& path, const QString& what)
{
    if (refusedWhileRecorded(path, what))
        return false;
    if (isSameFile(path, m_host.playingFile()))
        m_host.stopPlayback();
    return true;
}

void RecordingBrowser::play()
{
    // Double click and Enter come from the list and not from the action, so the disabled state of
    // the action does not guard this call.
    const QString path = selectedPath();
    if (!path.isEmpty())
        m_host.play(path);
}

void RecordingBrowser::playChapter()
{
    const QString path = selectedPath();
    // Without a current item the row is -1, which the test below turns away.
    const int row = m_chapterList->indexOfTopLevelItem(m_chapterList->currentItem());
    if (path.isEmpty() || row < 0 || static_cast<std::size_t>(row) >= m_chapters.size())
        return;
    m_host.playFrom(path, m_chapters[static_cast<std::size_t>(row)].startMs);
}

void RecordingBrowser::stop()
{
    m_host.stop();
}

void RecordingBrowser::startRename()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    // Refused before the editor opens, so that no name is typed in vain. renameFile tests again,
    // as a recording may have begun during the typing.
    if (refusedWhileRecorded(path, tr("renamed")))
        return;
    const QModelIndex index =
        m_sorted->mapFromSource(m_model->index(m_model->rowOf(m_selectedFile), RecordingListModel::FileColumn));
    m_list->setFocus();
    // Opens the editor in the cell; the typed name comes back through the model's renamer to
    // renameFile.
    m_list->edit(index);
}

// Renames the file on disk and answers whether the model may take over `newName`. On false the
// file still has its old name.
bool RecordingBrowser::renameFile(const QString& oldName, const QString& typed, QString& newName)
{
    const QString oldPath = QDir(m_folder).filePath(oldName);
    const RenameCheck check = checkRename(m_folder, oldName, typed);
    if (!check.refusal.isEmpty()) {
        showError(check.refusal);
        return false;
    }
    // A file that plays is renamed under the stream, which reads on from the file it opened.
    if (check.newName == oldName || refusedWhileRecorded(oldPath, tr("renamed")))
        return false;
    const QString newPath = QDir(m_folder).filePath(check.newName);
    QFile file(oldPath);
    // QFile::rename does not overwrite, so a file that took the new name after checkRename makes
    // this fail instead of being lost.
    if (!file.rename(newPath)) {
        showError(tr("Can not rename \"%1\" to \"%2\":\r\n%3").arg(oldName, check.newName, file.errorString()));
        return false;
    }
    newName = check.newName;
    m_host.fileRenamed(oldPath, newPath);
    // Changed before the model shows the new name, so followSelection sees no other file and does
    // not read the tag again.
    if (m_selectedFile == oldName)
        m_selectedFile = newName;
    return true;
}

void RecordingBrowser::deleteSelected()
{
    const QString path = selectedPath();
    // While a name is being edited the file stays, even if the command is chosen from a menu.
    if (path.isEmpty() || m_list->isEditing())
        return;
    if (refusedWhileRecorded(path, tr("deleted")))
        return;
    // A file that has already disappeared needs no question, only the removal of its row.
    if (m_config.confirmDelete && QFileInfo::exists(path)) {
        bool doNotAskAgain = false;
        if (!m_host.askDelete(this, tr("Move \"%1\" to the trash?").arg(m_selectedFile), doNotAskAgain))
            return;
        // A "No" with the tick asks again next time: the tick says not to ask before deleting.
        if (doNotAskAgain)
            m_config.confirmDelete = false;
    }
    // The question may have been open while the recording went on to this file, or the list changed.
    if (path != selectedPath() || !mayChange(path, tr("deleted")))
        return;
    QString reason;
    if (QFileInfo::exists(path)) {
        // No value means that the file could not be moved; its row stays and `reason` tells why.
        const std::optional<TrashedFile> trashed = m_host.moveToTrash(path, reason);
        if (!trashed) {
            showError(tr("Can not move \"%1\" to the trash:\r\n%2").arg(path, reason));
            return;
        }
        // The host gets the record of the trashed file, the same type restoreFromTrash takes to
        // put it back.
        m_host.trashed(*trashed);
    }
    const int row = m_model->rowOf(m_selectedFile);
    // Asked before the row is removed, since afterwards the proxy has no place for it.
    const int shownRow = m_sorted->mapFromSource(m_model->index(row, 0)).row();
    m_model->removeEntry(row);
    const int count = m_sorted->rowCount();
    if (count > 0) {
        // The file that moved up into the gap is selected, or the new last one. Deleting row 1 of
        // five selects row 1 again; deleting row 4 selects row 3.
        const QModelIndex next = m_sorted->index(std::min(shownRow, count - 1), 0);
        m_list->selectionModel()->setCurrentIndex(
            next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void RecordingBrowser::restoreFromTrash(const TrashedFile& file)
{
    QString reason;
    if (!m_host.restoreFromTrash(file, reason)) {
        showError(tr("Can not put \"%1\" back from the trash:\r\n%2").arg(file.originalPath, reason));
        return;
    }
    // The list is read again only if the file went back into the open folder.
    if (QFileInfo(file.originalPath).absolutePath() == QFileInfo(m_folder).absoluteFilePath())
        refresh();
}

void RecordingBrowser::saveSelectedAs()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    if (isSameFile(path, m_host.recordingFile())) {
        // Called for its message alone, as it refuses a file being recorded. A file that is
        // playing is copied without stopping it.
        mayChange(path, tr("copied"));
        return;
    }
    // Path and name are kept from before the folder dialog, during which the selection may change.
    const QString name = m_selectedFile;
    const QString folder = m_host.desktop.chooseFolder(this, m_config.outputFolder);
    if (folder.isEmpty())
        return;
    const QString target = QDir(folder).filePath(name);
    // Tested before the question about replacing, which would otherwise offer to replace the file
    // with itself. A folder reached through a link is recognised too.
    if (isSameFile(path, target)) {
        showError(tr("\"%1\" is already in this folder.").arg(name));
        return;
    }
    if (QFileInfo::exists(target) &&
        !m_messages.askYesNo(UserMessages::Icon::Warning, caption(),
            tr("\"%1\" already exists.\r\nDo you want to replace it?").arg(target)))
        return;
    m_stateLabel->setText(tr("Copying %1...").arg(name));
    // The paths are captured by value because the task outlives this call. m_cancelCopies may be
    // used from the other thread: it is atomic, and the destructor waits for the pool.
    m_copies.start([this, path, target] {
        const QString failure = copyThroughTemporary(path, target, &m_cancelCopies);
        // Queued to the user-interface thread, where labels and messages belong. With the window
        // as context, the call is dropped if the window is gone by then.
        QMetaObject::invokeMethod(
            this, [this, path, target, failure] { copyDone(path, target, failure); }, Qt::QueuedConnection);
    });
}

void RecordingBrowser::copyDone(const QString& source, const QString& target, const QString& failure)
{
    // The text stays while a further copy is running.
    if (m_copies.activeThreadCount() == 0)
        m_stateLabel->clear();
    if (!failure.isEmpty())
        showError(tr("Can not copy \"%1\" to \"%2\":\r\n%3").arg(source, target, failure));
    // Sent after a failed copy as well.
    emit copyFinished();
}

void RecordingBrowser::editInSoundEditor()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    // The editor chosen in the settings; else our own where it is installed, else the desktop's
    // application for the file.
    if (const QStringList chosen = editorCommandLine(m_config.editorCommand, path); !chosen.isEmpty()) {
        // An editor chosen in the settings that does not start is reported, and no other program
        // is tried in its place.
        if (!m_host.startProgram(chosen.first(), chosen.mid(1)))
            showError(tr("Can not start the sound editor \"%1\" chosen in the settings.").arg(chosen.first()));
        return;
    }
    const QString editor = findSoundEditor(m_host.editorFolder());
    // An installed editor that does not start falls through to the desktop's application.
    if (!editor.isEmpty() && m_host.startProgram(editor, {path}))
        return;
    // The failure arrives through the callback, which carries the path because another file may be
    // selected by then.
    m_host.openWithApplication(path, this, [this, path](const QString& reason) { editorUnavailable(path, reason); });
}

void RecordingBrowser::editorUnavailable(const QString& path, const QString& reason)
{
    const QString text =
        tr("No program could open \"%1\" for editing.\n%2\n\nInstall a sound editor and make it the desktop's "
           "application for %3 files, or choose it in the settings.\n\nDo you want to open the download page of the "
           "Lumetra sound editor?")
            .arg(QFileInfo(path).fileName(), reason, formatOfFile(path));
    if (m_messages.askYesNo(UserMessages::Icon::Warning, caption(), text))
        m_host.desktop.openUrl(m_host.editorDownloadPage);
}

void RecordingBrowser::sendToMusicPlayer()
{
    const QString path = selectedPath();
    // Leaves the choice of the player to the desktop, which opens the file's URL with its
    // application for that type.
    if (!path.isEmpty())
        m_host.desktop.openUrl(QUrl::fromLocalFile(path));
}

void RecordingBrowser::openContainingFolder()
{
    if (!m_folder.isEmpty())
        m_host.desktop.openUrl(QUrl::fromLocalFile(m_folder));
}

void RecordingBrowser::saveTag()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    // The boxes are read now, since by the time the write runs they may show another file.
    const AudioTag edited = tagFromBoxes();
    bool changed = false;
    for (int field = 0; field < AudioTag::kEditedFields; ++field)
        changed = changed || edited.field(field) != m_shownTag.field(field);
    // The order matters: mayChange stops playback, so it is asked only when there is something to
    // write.
    if (!changed || !mayChange(path, tr("changed")))
        return;
    // The task holds its own copies of both texts, the shown and the edited, from which the user's
    // changes can be told. After saving, the tag is read back, so the boxes show what the file
    // really holds; no value stands for failure.
    writeTag(path, tr("Can not save tag to the file: %1").arg(path), [path, shown = m_shownTag, edited] {
        return saveChangedTag(path, shown, edited) ? std::optional<AudioTag>(readTag(path)) : std::nullopt;
    });
}

void RecordingBrowser::removeTag()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    // A missing file is reported before anything is stopped or queued.
    if (!QFileInfo(path).isFile()) {
        showError(tr("Can not remove tag from the file: %1").arg(path));
        return;
    }
    if (!mayChange(path, tr("changed")))
        return;
    // Success gives an empty tag without reading the file again, and tagWritten empties the boxes
    // and the list's title and artist with it.
    writeTag(path, tr("Can not remove tag from the file: %1").arg(path),
        [path] { return removeTags(path) ? std::optional<AudioTag>(AudioTag()) : std::nullopt; });
}

// TagLib rewrites the whole file when a tag outgrows the room it has, which for a long recording
// or on a slow disk takes a while: the writes run one after another on a thread of their own.
void RecordingBrowser::writeTag(
    const QString& path, const QString& failureText, std::function<std::optional<AudioTag>()> write)
{
    m_stateLabel->setText(tr("Saving the tag of %1...").arg(QFileInfo(path).fileName()));
    // `write` runs on the pool's thread and must not touch widgets; its result travels back by
    // value. Several writes to one file take effect in the order they were asked for.
    m_tagWrites.start([this, path, failureText, write = std::move(write)] {
        std::optional<AudioTag> written = write();
        QMetaObject::invokeMethod(
            this, [this, path, failureText, written = std::move(written)] { tagWritten(path, failureText, written); },
            Qt::QueuedConnection);
    });
}

// What the user typed stays in the boxes when it could not be saved, to be tried again.
void RecordingBrowser::tagWritten(
    const QString& path, const QString& failureText, const std::optional<AudioTag>& written)
{
    // Copies and tag writes share this label, so it is cleared when neither is running.
    if (m_tagWrites.activeThreadCount() == 0 && m_copies.activeThreadCount() == 0)
        m_stateLabel->clear();
    if (!written) {
        showError(failureText);
    } else {
        // Another file may have been selected during the write, and its boxes must not be
        // overwritten with this tag.
        if (selectedPath() == path) {
            showTag(*written);
            // Remove Tag takes the chapters the file held with it.
            showChapters();
        }
        const QString name = QFileInfo(path).fileName();
        const int row = m_model->rowOf(name);
        // Names repeat between folders. If the user has moved to another one, a file there called
        // the same must not get this title and artist.
        if (row >= 0 && QDir(m_folder).filePath(name) == path)
            m_model->setTitleAndArtist(row, written->title, written->artist);
    }
    emit tagWriteFinished();
}

void RecordingBrowser::copyTag()
{
    // Takes the text in the boxes, unsaved edits included, and not the tag in the file.
    m_tagClipboard = tagFromBoxes();
}

void RecordingBrowser::pasteTag()
{
    // Before the first copy this is an empty tag, so pasting empties the boxes. Nothing is
    // written: m_shownTag stays as it was, and saveTag then finds the pasted texts as changes.
    const AudioTag tag = m_tagClipboard.value_or(AudioTag());
    for (int field = 0; field < AudioTag::kEditedFields; ++field)
        m_tagBoxes[static_cast<std::size_t>(field)]->setText(tag.field(field));
}

// The caller owns the result, which is null when nothing is selected.
QMimeData* RecordingBrowser::selectedFileMimeData() const
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

void RecordingBrowser::dragOut()
{
    QMimeData* mime = selectedFileMimeData();
    if (!mime)
        return;
    auto* drag = new QDrag(m_list);
    // The drag takes over the data here, and Qt deletes the drag object once it has ended.
    drag->setMimeData(mime);
    // Copying is the only action offered, so a drop target is not invited to move the recording
    // out of the folder.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace aurevant
