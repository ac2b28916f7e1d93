/*
 * Runs the frameless, skinned main window: it builds the controls, turns clicks, keys and tray
 * entries into commands, and shows the facts of the recorder, playback and a station. Buttons and
 * keys go through runCommand to CommandActions, which checks the current facts before it triggers
 * an action. In the other direction showRecorderState reads the facts and updates the actions,
 * file line, slider and status, while the ticks of VisualRefresh drive the no-audio check.
 * Recorder and playback may be null, and default facts then stand in. Closing asks the two query
 * callbacks first and announces itself once.
 */
#include "mainwindow/mainwindow.h"

#include "mainwindow/noticeline.h"
#include "mainwindow/windowmessages.h"
#include "notices/noticeboard.h"

#include "base/clock.h"
#include "controls/digittimedisplay.h"
#include "controls/fadebutton.h"
#include "controls/skinnedlabel.h"
#include "controls/skinnedslider.h"
#include "controls/spectrumdisplay.h"
#include "controls/toggleindicator.h"
#include "controls/vumeter.h"
#include "mainwindow/commandactions.h"
#include "mainwindow/skin.h"
#include "mainwindow/visualrefresh.h"
#include "mainwindow/windowgeometry.h"
#include "playback/playbackcontroller.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "writers/codectable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QWindow>

#include <optional>

namespace aurevant {

const QColor MainWindow::kRecordingColour{244, 91, 91};

namespace {

// setLabel draws with this font and size, and fileLine and showSource measure with them; a change
// to one side alone would cut texts at the wrong place.
const QString kLabelFont = QStringLiteral("tahoma");
constexpr int kLabelSize = 8;
constexpr int kLabelStyleBold = 1;
const QString kZeroTime = QStringLiteral("00:00:00");
// The file line's room, from its place to the meter.
constexpr int kFileLineWidth = 238;
constexpr QPoint kFormatPlace{98, 120};
constexpr QPoint kBitratePlace{126, 120};
constexpr QPoint kTimerPlace{166, 116};
// What is recorded, beside the title: the format row below has no room left. A long name is cut
// short before the window's buttons.
constexpr QPoint kSourcePlace{232, 12};
constexpr int kSourceRoom = 110;
// The balance of a mix that records, below the source's name.
constexpr QRect kBalancePlace{232, 30, 110, 14};
const QString kTitle = QStringLiteral("Aurevant");

// What one status looks like: its English text, a colour kind that statusColour resolves, and the
// number handed to Skin::statusIcon.
struct StatusRow {
    const char* text;
    int colour; // 0 normal, 1 recording, 2 attention
    int trayIcon;
};
// Indexed with the RecorderStatus value itself in statusText, showStatus and updateTrayToolTip, so
// the rows must keep the order of that enum, and a new status needs its row at the same position.
constexpr StatusRow kStatusTable[] = {
    {QT_TRANSLATE_NOOP("aurevant::MainWindow", "Ready"), 0, 0},
    {QT_TRANSLATE_NOOP("aurevant::MainWindow", "Recording"), 1, 1},
    {QT_TRANSLATE_NOOP("aurevant::MainWindow", "Waiting for sound"), 2, 2},
    {QT_TRANSLATE_NOOP("aurevant::MainWindow", "Pause"), 2, 3},
    {QT_TRANSLATE_NOOP("aurevant::MainWindow", "Play"), 0, 0},
};

// A status ("Waiting for sound") or a format ("FLAC") wider than its designed place moves what
// follows it on the line aside rather than touch it; the bitrate, the least of them, steps out
// while it would run into the Timer indicator.
void placeFormatLine(const QWidget* status, QWidget* format, QWidget* bitrate)
{
    // The designed place is the leftmost one. A status at x 24 that is 90 wide ends at 114, past
    // 98, so the format starts at 114 plus the gap; one 50 wide ends at 74, and if the gap fits
    // too, the format stays at 98.
    format->move(std::max(kFormatPlace.x(), status->x() + status->width() + MainWindow::kLabelGap), kFormatPlace.y());
    // Reads the format's position after the move above, so a shift caused by the status is passed
    // on to the bitrate.
    bitrate->move(
        std::max(kBitratePlace.x(), format->x() + format->width() + MainWindow::kLabelGap), kBitratePlace.y());
    // Decided anew on each call, so the bitrate comes back once the status or the format is short
    // enough again.
    bitrate->setVisible(bitrate->x() + bitrate->width() + MainWindow::kLabelGap <= kTimerPlace.x());
}

// A file line that fits its room: a long name loses its middle, so that its end (the counter, the
// extension) stays; the whole path is in the line's hint.
QString fileLine(const QString& text)
{
    return QFontMetrics(skinLabelFont(kLabelFont, kLabelSize)).elidedText(text, Qt::ElideMiddle, kFileLineWidth);
}

// The capture names its defaults in English, as the bus and --status tell them; the window says
// them in the user's language.
QString shownSource(const QString& described)
{
    // The macro only marks the texts for translation and leaves them English at run time, which is
    // why they can be compared with what the capture reports.
    const char* const kDefaults[] = {QT_TRANSLATE_NOOP("aurevant::MainWindow", "Default output"),
        QT_TRANSLATE_NOOP("aurevant::MainWindow", "Default input"),
        QT_TRANSLATE_NOOP("aurevant::MainWindow", "Output + microphone")};
    for (const char* text : kDefaults) {
        if (described == QLatin1String(text))
            return MainWindow::tr(text);
    }
    // "Output + microphone" begins the same way, so the exact matches above have to come first.
    // Here only the leading words are translated: "Output + Desk" keeps "Desk" as it is.
    const QString mixed = QStringLiteral("Output + ");
    if (described.startsWith(mixed))
        return MainWindow::tr("Output + %1").arg(described.sliced(mixed.size()));
    return described;
}

// Takes the colour kind of a StatusRow; a kind without a case is shown in white.
QColor statusColour(int kind)
{
    switch (kind) {
    case 1:
        return MainWindow::kRecordingColour;
    case 2:
        return QColor(Qt::yellow);
    default:
        return QColor(Qt::white);
    }
}

// Whether the window system lets a program place its own windows (X11 does, Wayland does not).
bool placesOwnWindows()
{
    // Qt's offscreen platform has no window system to hand a move to, so it takes the same path as
    // X11.
    return QGuiApplication::platformName() == QLatin1String("xcb") ||
        QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

// The order of the steps matters: buildControls takes its pictures from the skin and binds its
// buttons to the actions, and the refresh targets are pointers to controls that buildControls
// creates.
MainWindow::MainWindow(const Config& config, const Clock& clock)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window), m_config(config), m_clock(clock)
{
    setWindowTitle(kTitle);
    setObjectName(QStringLiteral("MainWindow"));
    // Qt then does not erase the background before a repaint, so paintEvent has to cover the
    // skin's area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignedSize);
    m_skin = std::make_unique<Skin>(devicePixelRatioF());
    setWindowIcon(m_skin->applicationIcon());
    m_actions = new CommandActions(this);
    buildControls();
    // The window itself holds the focus at first, so that R, P and S reach it and the first Tab
    // goes to Record; a click on its face takes the focus back from a button.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    VisualRefresh::Targets targets;
    targets.window = this;
    targets.time = m_timeDisplay;
    targets.position = m_positionSlider;
    targets.meter = m_vuMeter;
    targets.spectrum = m_spectrum;
    // The recorder's text stays English for the bus and --status; only the shown one is translated.
    targets.showFileSize = [this](const QString& text) {
        // Only this prefix is replaced, and the size behind it is passed through. A text that
        // starts otherwise is shown as it came.
        const QString english = QStringLiteral("File Size: ");
        setLabel(m_fileSizeLabel,
            text.startsWith(english) ? tr("File Size: %1").arg(text.sliced(english.size())) : text, Qt::white);
    };
    m_refresh = std::make_unique<VisualRefresh>(m_config, std::move(targets));
    // The address is handed over once; showStation assigns into the same member, so the pointer
    // stays valid for new facts.
    m_refresh->setStation(&m_station);
    connect(m_refresh.get(), &VisualRefresh::ticked, this, &MainWindow::checkWhetherAudioArrives);
    connect(m_refresh.get(), &VisualRefresh::captureMayRelaxChanged, this, &MainWindow::captureMayRelaxChanged);
    connect(m_refresh.get(), &VisualRefresh::captureNeededChanged, this, &MainWindow::captureNeededChanged);
    // When a "Saved in" notice runs out, the file line is built again from m_fileText, which holds
    // the name uncut.
    m_savedNotice.setSingleShot(true);
    connect(
        &m_savedNotice, &QTimer::timeout, this, [this] { setLabel(m_fileNameLabel, fileLine(m_fileText), Qt::white); });
}

MainWindow::~MainWindow() = default;

QString MainWindow::statusText(RecorderStatus status)
{
    // Gives the untranslated text; showStatus and updateTrayToolTip apply tr to the table's text
    // themselves.
    return QString::fromLatin1(kStatusTable[static_cast<std::size_t>(status)].text);
}

void MainWindow::setRecorder(const RecordingController* recorder)
{
    // Not owned, and null is allowed. Unlike setPlayback this connects no signal, so
    // showRecorderState has to be called from elsewhere when the recorder's facts change.
    m_recorder = recorder;
    m_refresh->setRecorder(recorder);
}

void MainWindow::setPlayback(const PlaybackController* playback)
{
    m_playback = playback;
    m_refresh->setPlayback(playback);
    if (playback)
        connect(playback, &PlaybackController::changed, this, &MainWindow::showRecorderState);
}

void MainWindow::showStation(const StationFacts& station)
{
    m_station = station;
    showRecorderState();
}

// Returns false when the command did not run. The facts are read at this moment, so a click or key
// cannot act on a button state that has gone stale since the last update.
bool MainWindow::runCommand(Command command)
{
    return m_actions->trigger(command, m_recorder ? m_recorder->facts() : RecorderFacts(),
        m_playback ? m_playback->facts() : PlaybackFacts(), m_station);
}

// Each view decides what it shows of the facts: here the status line, the file line, the time
// at rest, the slider (the volume in play mode) and the commands.
void MainWindow::showRecorderState()
{
    m_refresh->wake();
    const RecorderFacts recorder = m_recorder ? m_recorder->facts() : RecorderFacts();
    const PlaybackFacts playback = m_playback ? m_playback->facts() : PlaybackFacts();
    m_actions->update(recorder, playback, m_station);
    // Playback's file comes before the recorder's and that before a station's. updateTrayToolTip
    // keeps the same order, so window and tray name the same file.
    const QString& file = playback.playing ? playback.file
        : recorder.writing                 ? recorder.currentFile
        : m_station.active()               ? m_station.file
                                           : QString();
    // An empty name counts as no change: after a take ends its name, or the "Saved in" notice,
    // stays on the line instead of being wiped.
    const bool fileChanged = !file.isEmpty() && file != m_shownFile;
    if (fileChanged) {
        m_shownFile = file;
        showFileName(tr("File:  %1").arg(QFileInfo(file).fileName()), file);
    }
    // The slider serves two values. It is loaded from the settings only when play mode begins or
    // ends, so the many updates in between do not pull it back while the user moves it.
    if (playback.playing != m_showingPlayback) {
        m_showingPlayback = playback.playing;
        setRecordLevel(playback.playing ? m_config.playbackVolume : m_config.recordLevel);
    }
    // The balance has a meaning only for a mix of output and input, and it is offered only while
    // that mix records or listens.
    m_balanceSlider->setVisible(
        m_config.source.kind == SourceChoice::Kind::OutputAndInput && (recorder.writing || recorder.armed));
    const RecorderStatus status = shownStatus(recorder, playback, m_station);
    if (status == RecorderStatus::Ready)
        m_timeDisplay->setText(kZeroTime);
    // A new file counts as well as a new status, because showStatus also renews the tray's tool
    // tip, which names the file. m_shownStatus is set first, since the tool tip takes its text
    // from there.
    if (status != m_shownStatus || fileChanged) {
        m_shownStatus = status;
        showStatus(status);
    }
}

void MainWindow::bindButton(FadeButton* button, Command command)
{
    // The action holds the enabled state: the button copies it now and again on each change. A
    // click goes through runCommand rather than to the action directly, so the facts are checked
    // once more.
    QAction* action = m_actions->action(command);
    button->setButtonEnabled(action->isEnabled());
    connect(action, &QAction::changed, button, [button, action] { button->setButtonEnabled(action->isEnabled()); });
    connect(button, &FadeButton::clicked, this, [this, command] { runCommand(command); });
}

void MainWindow::setNoticeBoard(NoticeBoard& board)
{
    // An earlier line is deleted before the new one is made. The board itself is kept by address
    // and not owned, so it has to outlive its use here.
    delete m_noticeLine;
    m_notices = &board;
    m_noticeLine = new NoticeLine(board, this);
    connect(&board, &NoticeBoard::changed, this, &MainWindow::fitShape);
    fitShape();
}

void MainWindow::fitShape()
{
    // Before setShape has supplied a picture the designed size stands in, and no mask is set.
    const QSize skinSize = m_shapePicture.isNull() ? kDesignedSize : m_shapePicture.size();
    const bool withNotices = m_notices && !m_notices->notices().empty();
    // The notice line lies directly below the skin, inset on both sides. With a picture 250 high
    // it starts at y 250, and the window grows by kNoticeLineHeight while there are notices.
    const QRect line(kNoticeLineInset, skinSize.height(), skinSize.width() - 2 * kNoticeLineInset, kNoticeLineHeight);
    resize(skinSize.width(), skinSize.height() + (withNotices ? kNoticeLineHeight : 0));
    // The mask cuts off what lies outside it, so the line's rectangle has to be added or the
    // notices would be invisible below the skin's shape.
    if (!m_shapePicture.isNull())
        setMask(withNotices ? shapeRegion(m_shapePicture) + QRegion(line) : shapeRegion(m_shapePicture));
    if (m_noticeLine)
        m_noticeLine->setGeometry(line);
    update();
}

void MainWindow::setSpectrumMode(int index)
{
    m_spectrum->setMode(visualModeFromIndex(index));
}

int MainWindow::spectrumMode() const
{
    return static_cast<int>(m_spectrum->mode());
}

void MainWindow::placeAt(int storedX, int storedY)
{
    // Centred with the designed size, then fitted with the skin's, which the window takes on.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(fitOntoWorkArea(
            startPosition(storedX, storedY, screen->geometry(), screen->availableGeometry(), kDesignedSize),
            Skin::kSize, screen->availableGeometry()));
}

void MainWindow::showReady()
{
    // A saved notice may still be running; with the text cleared, its timer puts back an empty
    // line rather than the old name.
    m_fileText.clear();
    setLabel(m_fileNameLabel, QString(), Qt::white);
    setLabel(m_fileSizeLabel, QString(), Qt::white);
    showStatus(RecorderStatus::Ready);
    m_timeDisplay->setText(kZeroTime);
}

void MainWindow::setRecordLevel(int position)
{
    m_levelSlider->setPosition(position);
}

int MainWindow::recordLevel() const
{
    return m_levelSlider->position();
}

void MainWindow::setBalance(int balance)
{
    // Without the blocker valueChanged would send balanceChanged, and a value set by the program
    // would look like one chosen by the user.
    const QSignalBlocker blocker(m_balanceSlider);
    m_balanceSlider->setValue(balance);
}

void MainWindow::setStayOnTop(bool onTop)
{
    // Leaving early when nothing changes avoids the hiding and showing again that setting a window
    // flag brings.
    if (onTop == windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    // A new flag hides a shown window; it comes back in place without taking the focus.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        show();
        // Taken back at once, so that a later show, such as the one in bringToFront, may take the
        // focus again.
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

// To be called once, as each call connects the menu and the tray icon again. The tool tip needs a
// recorder, so setRecorder comes before this.
void MainWindow::startRefreshing()
{
    updateTrayToolTip();
    m_tray.setContextMenu(&m_trayMenu);
    connect(&m_trayMenu, &QMenu::aboutToShow, this, &MainWindow::enableTrayCommands);
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the request for the context menu, do not bring the window back.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });
    m_refresh->start();
}

void MainWindow::showAtStart(bool minimised)
{
    // With a tray the window is never shown at a minimised start. Without one it goes to the
    // taskbar, where the user can still reach it.
    if (minimised && QSystemTrayIcon::isSystemTrayAvailable())
        minimiseToTray();
    else if (minimised)
        showMinimized();
    else
        show();
}

FadeButton* MainWindow::makeButton(const char* name, int face, const QString& icon, const QString& text,
    const QRect& geometry, const QString& hint, bool record)
{
    auto* button = new FadeButton(this);
    button->setObjectName(QLatin1String(name));
    const Skin::ButtonPictures pictures = m_skin->button(
        static_cast<Skin::Face>(face), icon, text, geometry, record ? Skin::Tint::Record : Skin::Tint::Plain);
    button->setNormalPicture(pictures.normal);
    button->setHoverPicture(pictures.hover);
    button->setPressedPicture(pictures.pressed);
    // Only the corner is applied to the button itself; the rectangle's size matters through the
    // pictures made for it above.
    button->move(geometry.topLeft());
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

void MainWindow::buildControls()
{
    constexpr int kRound = static_cast<int>(Skin::Face::Round);
    constexpr int kFlat = static_cast<int>(Skin::Face::Flat);
    constexpr int kSmall = static_cast<int>(Skin::Face::Small);
    m_startButton = makeButton("startButton", kRound, QStringLiteral("record"), QString(), {181, 173, 52, 52},
        tr("Start record (Ctrl+Alt+R)"), true);
    m_pauseButton =
        makeButton("pauseButton", kRound, QStringLiteral("pause"), QString(), {140, 180, 40, 40}, tr("Pause on/off"));
    m_stopButton = makeButton(
        "stopButton", kRound, QStringLiteral("stop"), QString(), {233, 180, 40, 40}, tr("Stop record (Ctrl+Alt+S)"));
    m_playButton = makeButton(
        "playButton", kRound, QStringLiteral("play"), QString(), {100, 180, 40, 40}, tr("Play (Ctrl+Alt+P)"));
    m_folderButton = makeButton(
        "folderButton", kRound, QStringLiteral("browser"), QString(), {273, 180, 40, 40}, tr("Open recording browser"));
    FadeButton* settingsButton = makeButton(
        "settingsButton", kFlat, QStringLiteral("settings"), tr("Settings"), {10, 34, 80, 18}, tr("Program settings "));
    FadeButton* schedulerButton = makeButton("schedulerButton", kFlat, QStringLiteral("scheduler"), tr("Scheduler"),
        {90, 34, 80, 18}, tr("Open Scheduler window"));
    FadeButton* helpButton =
        makeButton("helpButton", kFlat, QStringLiteral("help"), tr("Help"), {170, 34, 80, 18}, tr("Help"));
    FadeButton* minimiseButton = makeButton(
        "minimiseButton", kSmall, QStringLiteral("minimise"), QString(), {346, 9, 28, 15}, tr("Minimize to tray"));
    FadeButton* exitButton =
        makeButton("exitButton", kSmall, QStringLiteral("close"), QString(), {377, 9, 28, 15}, tr("Exit"));

    // These buttons get their enabled state from the actions. Minimise and Exit have no command,
    // so nothing here disables them.
    bindButton(m_startButton, Command::Record);
    bindButton(m_pauseButton, Command::Pause);
    bindButton(m_stopButton, Command::Stop);
    bindButton(m_playButton, Command::Play);
    bindButton(m_folderButton, Command::Browser);
    bindButton(settingsButton, Command::Settings);
    bindButton(schedulerButton, Command::Scheduler);
    bindButton(helpButton, Command::Help);
    connect(minimiseButton, &FadeButton::clicked, this, &MainWindow::minimiseToTray);
    // Goes to close without m_exiting set, so closeEvent may keep the program running and only
    // hide the window. The tray's Exit entry uses exitProgram, which skips that question.
    connect(exitButton, &FadeButton::clicked, this, &QWidget::close);

    const auto makeLabel = [this](const char* name, QPoint at, const QString& hint, bool visible = true) {
        auto* label = new SkinnedLabel(this);
        label->setObjectName(QLatin1String(name));
        // The label receives the address of the skin's picture, so m_skin must not be replaced
        // while the window is in use.
        label->setImage(&m_skin->background());
        label->move(at);
        label->setToolTip(hint);
        label->setVisible(visible);
        return label;
    };
    m_fileNameLabel = makeLabel("fileNameLabel", {20, 101}, QString());
    m_statusLabel = makeLabel("statusLabel", {24, 120}, QString());
    m_fileSizeLabel = makeLabel("fileSizeLabel", {182, 84}, QString());
    m_formatLabel = makeLabel("formatLabel", kFormatPlace, tr("Output Format"));
    m_bitrateLabel = makeLabel("bitrateLabel", kBitratePlace, tr("Current Bitrate"));
    m_sourceLabel = makeLabel("sourceLabel", kSourcePlace, QString());
    m_sourceLabel->setCursor(Qt::PointingHandCursor);
    // The label's clicks arrive in eventFilter, which turns a left press into
    // sourceSettingsRequested.
    m_sourceLabel->installEventFilter(this);
    // This label and the next are created hidden; showFormatInfo still fills them.
    m_sampleRateLabel = makeLabel("sampleRateLabel", {282, 8}, tr("Curent Sample Rate"), false);
    m_channelsLabel = makeLabel("channelsLabel", {207, 8}, tr("Current Mode"), false);

    const auto makeIndicator = [this](const char* name, const QString& glyphs, const QString& hint, QPoint at) {
        auto* indicator = new ToggleIndicator(this);
        indicator->setObjectName(QLatin1String(name));
        indicator->setCheckedGlyph(m_skin->indicator(glyphs, true));
        indicator->setUncheckedGlyph(m_skin->indicator(glyphs, false));
        indicator->setHint(hint);
        indicator->setChecked(false);
        indicator->move(at);
        return indicator;
    };
    m_voxIndicator = makeIndicator("voxIndicator", QStringLiteral("vox"), QStringLiteral("VOX"), {230, 116});
    connect(m_voxIndicator, &ToggleIndicator::clicked, this, &MainWindow::splitterSettingsRequested);
    m_timerIndicator = makeIndicator("timerIndicator", QStringLiteral("timer"), tr("Timer"), kTimerPlace);
    connect(m_timerIndicator, &ToggleIndicator::clicked, this, [this] { runCommand(Command::Scheduler); });
    // The next recording moves on with the clock.
    m_timerIndicator->installEventFilter(this);

    m_timeDisplay = new DigitTimeDisplay(this);
    m_timeDisplay->setObjectName(QStringLiteral("timeDisplay"));
    m_timeDisplay->move(177, 60);
    m_timeDisplay->setGlyphStrip(m_skin->digitStrip());
    m_timeDisplay->setGlyphWidth(14);
    m_timeDisplay->setGlyphHeight(19);
    // Up to the edge of the display's screen; playback's "position / total" is drawn smaller.
    m_timeDisplay->setRoom(117);
    m_timeDisplay->setText(kZeroTime);

    m_vuMeter = new VuMeter(this);
    m_vuMeter->setObjectName(QStringLiteral("vuMeter"));
    m_vuMeter->setGeometry(358, 62, 28, 61);
    m_vuMeter->setToolTip(QStringLiteral("VU-meter"));
    m_vuMeter->setImage(&m_skin->background());

    m_levelSlider = new SkinnedSlider(this);
    m_levelSlider->setObjectName(QStringLiteral("levelSlider"));
    m_levelSlider->setHorizontal(false);
    m_levelSlider->move(309, 63);
    m_levelSlider->setTrackPicture(m_skin->sliderRuler(false, {309, 63, 29, 66}));
    m_levelSlider->setThumbPicture(m_skin->sliderThumb(false));
    m_levelSlider->setMaximum(100);
    m_levelSlider->setToolTip(tr("Recording level"));
    connect(
        m_levelSlider, &SkinnedSlider::changed, this, [this] { emit recordLevelChanged(m_levelSlider->position()); });

    m_balanceSlider = new QSlider(Qt::Horizontal, this);
    m_balanceSlider->setObjectName(QStringLiteral("balanceSlider"));
    // Symmetric around zero, the middle, where neither side is favoured.
    m_balanceSlider->setRange(-kBalanceLimit, kBalanceLimit);
    m_balanceSlider->setPageStep(10);
    m_balanceSlider->setGeometry(kBalancePlace);
    // Using the balance leaves the keyboard focus where it was.
    m_balanceSlider->setFocusPolicy(Qt::NoFocus);
    m_balanceSlider->setToolTip(tr("Balance: the computer to the left, the microphone to the right"));
    m_balanceSlider->setVisible(false);
    // The tool tip is rewritten with the number at each change, as the slider itself shows none.
    connect(m_balanceSlider, &QSlider::valueChanged, this, [this](int balance) {
        m_balanceSlider->setToolTip(
            tr("Balance: the computer to the left, the microphone to the right (%1)").arg(balance));
        emit balanceChanged(balance);
    });

    m_positionSlider = new SkinnedSlider(this);
    m_positionSlider->setObjectName(QStringLiteral("positionSlider"));
    m_positionSlider->move(36, 152);
    m_positionSlider->setTrackPicture(m_skin->sliderRuler(true, {36, 152, 350, 15}));
    m_positionSlider->setThumbPicture(m_skin->sliderThumb(true));
    m_positionSlider->setMaximum(100);
    m_positionSlider->setToolTip(tr("Playback position"));
    connect(m_positionSlider, &SkinnedSlider::changed, this,
        [this] { emit positionChanged(m_positionSlider->position()); });

    m_spectrum = new SpectrumDisplay(this);
    m_spectrum->setObjectName(QStringLiteral("spectrumDisplay"));
    m_spectrum->move(19, 61);
    connect(m_spectrum, &SpectrumDisplay::modeChanged, this,
        [this](VisualMode mode) { emit spectrumModeChanged(static_cast<int>(mode)); });

    buildTrayMenu();
}

// The tray menu offers the commands' own actions, each enabled as it is when the menu opens.
void MainWindow::buildTrayMenu()
{
    // Clearing deletes the entries the menu owns. The command actions have CommandActions as their
    // parent and survive it, while the Show/Hide and Exit entries are made again below.
    m_trayMenu.clear();
    const Command kEntries[] = {Command::Record, Command::Pause, Command::Stop, Command::Mark, Command::SaveLast,
        Command::Settings, Command::Scheduler, Command::Browser, Command::Help};
    for (const Command command : kEntries) {
        // Picking an entry triggers the action itself without runCommand's check, which is why
        // enableTrayCommands renews the states as the menu opens.
        m_trayMenu.addAction(m_actions->action(command));
        if (command == Command::Stop || command == Command::SaveLast)
            m_trayMenu.addSeparator();
    }
    m_trayMenu.addSeparator();
    m_showHideAction = m_trayMenu.addAction(QString(), this, &MainWindow::toggleFromTray);
    m_trayMenu.addSeparator();
    m_trayMenu.addAction(tr("Exit"), this, &MainWindow::exitProgram);
    // Also gives the Show/Hide entry its first text, as it was added with an empty one.
    enableTrayCommands();
}

void MainWindow::enableTrayCommands()
{
    m_actions->update(m_recorder ? m_recorder->facts() : RecorderFacts(),
        m_playback ? m_playback->facts() : PlaybackFacts(), m_station);
    m_showHideAction->setText(windowShown() ? tr("Hide") : tr("Show"));
}

bool MainWindow::windowShown() const
{
    // Qt counts a minimised window as visible, so both conditions are needed for the tray entry to
    // offer Show in that case.
    return isVisible() && !isMinimized();
}

void MainWindow::toggleFromTray()
{
    if (windowShown())
        minimiseToTray();
    else
        bringToFront();
}

// The icon is there as long as the program runs, so that a window closed while the program runs
// on always has a way back; its picture shows what records or listens.
void MainWindow::updateTrayIconVisibility()
{
    m_tray.setVisible(!m_closed);
}

void MainWindow::setLabel(SkinnedLabel* label, const QString& text, const QColor& colour)
{
    label->setCaption(text, kLabelFont, kLabelStyleBold, colour, kLabelSize);
}

void MainWindow::showStatus(RecorderStatus status)
{
    const StatusRow& row = kStatusTable[static_cast<std::size_t>(status)];
    // The caption is set before placeFormatLine runs, because that reads the label's width to
    // place the format and the bitrate.
    setLabel(m_statusLabel, tr(row.text), statusColour(row.colour));
    placeFormatLine(m_statusLabel, m_formatLabel, m_bitrateLabel);
    m_tray.setIcon(m_skin->statusIcon(row.trayIcon));
    // The tool tip takes its status from m_shownStatus, not from this argument.
    updateTrayToolTip();
    updateTrayIconVisibility();
    emit statusShown();
}

// The state, and while recording or playing the file and its time; set only when it changes,
// once a second at most, as each change travels to the desktop's tray.
void MainWindow::updateTrayToolTip()
{
    if (!m_recorder)
        return;
    // Remembered so that checkWhetherAudioArrives, which runs at each tick, calls this again only
    // when the displayed time has moved on.
    m_trayTimeShown = m_timeDisplay->text();
    QString tip = kTitle + QStringLiteral(": ") + tr(kStatusTable[static_cast<std::size_t>(m_shownStatus)].text);
    QString file;
    // The file line is left out at rest, even when a name is still shown in the window.
    if (m_shownStatus != RecorderStatus::Ready)
        file = m_playback && m_playback->playing() ? m_playback->facts().file
            : m_recorder->writing()                ? m_recorder->currentFile()
            : m_station.active()                   ? m_station.file
                                                   : QString();
    // While recording, the tip reads for example "Aurevant: Recording", then "take.flac", then
    // "00:01:23", each on its own line.
    if (!file.isEmpty())
        tip += QLatin1Char('\n') + QFileInfo(file).fileName() + QLatin1Char('\n') + m_timeDisplay->text();
    if (m_awakeHold == AwakeHold::Held)
        tip += QLatin1Char('\n') + tr("The computer is kept awake");
    else if (m_awakeHold == AwakeHold::Refused)
        tip += QLatin1Char('\n') + tr("Could not keep the computer awake");
    if (tip != m_tray.toolTip())
        m_tray.setToolTip(tip);
}

void MainWindow::showAwakeHold(AwakeHold hold)
{
    m_awakeHold = hold;
    updateTrayToolTip();
}

void MainWindow::showFormatInfo()
{
    // One indicator stands for both ways of splitting, by sound and by time, and lights when
    // either is on.
    m_voxIndicator->setChecked(m_config.vox || m_config.splitByTime);
    m_timerIndicator->setChecked(m_config.schedulerEnabled);
    showTimerDetail();
    const int codec = validCodecIndex(m_config.codec);
    const std::uint32_t rate = m_recorder ? m_recorder->recordingFormat().samplesPerSec : 0;
    setLabel(m_formatLabel, codecInfo(codec).extension.toUpper(), Qt::white);
    setLabel(m_bitrateLabel, bitrateLabel(codec, m_config.mp3BitrateIndex, m_config.opusKbps, rate), Qt::white);
    // New format and bitrate texts may have other widths, so the line is laid out again although
    // the status has not changed.
    placeFormatLine(m_statusLabel, m_formatLabel, m_bitrateLabel);
    setLabel(m_sampleRateLabel, QString::number(rate) + QStringLiteral("Hz"), Qt::white);
    setLabel(m_channelsLabel, tr("Stereo"), Qt::white);
}

void MainWindow::showTimerDetail()
{
    // The callback may be unset; then, and while the scheduler is off, the detail is empty.
    m_timerIndicator->setDetail(m_config.schedulerEnabled && m_timerDetail ? m_timerDetail() : QString());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The detail is renewed just before the tool tip opens, so it is current although no timer
    // keeps it so. The event then goes on to the indicator, which still has to show the tip.
    if (watched == m_timerIndicator && event->type() == QEvent::ToolTip)
        showTimerDetail();
    if (watched == m_sourceLabel && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit sourceSettingsRequested();
        // The press ends here; passed on, it could reach mousePressEvent and begin dragging the
        // window.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showSource(const QString& described)
{
    const QString source = shownSource(described);
    const QFontMetrics metrics(skinLabelFont(kLabelFont, kLabelSize));
    // The room covers the whole text, "Source: " included, and the end is cut off rather than the
    // middle. The tool tip below carries the uncut name.
    setLabel(m_sourceLabel, metrics.elidedText(tr("Source: %1").arg(source), Qt::ElideRight, kSourceRoom),
        QColor(0xb4, 0xc8, 0xd2));
    m_sourceLabel->setVisible(!source.isEmpty());
    m_sourceLabel->setToolTip(tr("Source: %1\nClick to choose what to record.").arg(source));
    const QString line = source.isEmpty() ? QString() : tr("\nSource: %1").arg(source);
    m_formatLabel->setToolTip(tr("Output Format") + line);
    m_bitrateLabel->setToolTip(tr("Current Bitrate") + line);
}

void MainWindow::setFileSizeShown(bool shown)
{
    m_fileSizeLabel->setVisible(shown);
}

void MainWindow::applySkinShape()
{
    setShape(m_skin->shapePicture());
}

void MainWindow::setShape(const QImage& picture)
{
    // Kept, because fitShape needs the picture again each time notices come or go.
    m_shapePicture = picture;
    fitShape();
}

void MainWindow::minimiseToTray()
{
    // Sent before the window goes, on the way to the tray as well as to the taskbar.
    emit minimising();
    // Without a notification area (GNOME without an extension) hiding would lose the window, so
    // it goes to the taskbar instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!isMinimized())
            showMinimized();
        return;
    }
    // While set, changeEvent does not schedule another move to the tray for a state change that
    // arises from this hiding.
    m_minimising = true;
    hide();
    updateTrayIconVisibility();
    m_minimising = false;
}

void MainWindow::restoreFromTray()
{
    bringToFront();
}

void MainWindow::bringToFront()
{
    updateTrayIconVisibility();
    // Only the minimised bit is removed and the other states are kept. It is done before show,
    // which would otherwise bring the window back still minimised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Catches minimising from outside, as by the window manager, and turns it into a move to the
    // tray once the event loop runs again, so the window is not hidden in the middle of its own
    // state change. Without a tray nothing is scheduled, and the window stays in the taskbar.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !m_minimising &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &MainWindow::minimiseToTray);
}

QRect MainWindow::workArea() const
{
    // A widget may have no screen; the primary one is used then, and an empty rectangle when there
    // is none either.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    // A right click on the window's face opens the same menu as the tray icon.
    if (event->button() == Qt::RightButton) {
        m_trayMenu.popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (!placesOwnWindows()) {
        // Wayland moves windows itself.
        if (windowHandle())
            windowHandle()->startSystemMove();
        return;
    }
    // Both the pointer's and the window's position are kept from the start of the drag, as
    // mouseMoveEvent computes from these two and not from the previous step.
    m_dragging = true;
    m_grabGlobal = event->globalPosition().toPoint();
    m_grabWindow = pos();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // With the window at (100, 100) and grabbed at (150, 120), a pointer at (170, 125) proposes
    // (120, 105). Since snapping does not feed back into the start values, pulling further frees
    // the window from an edge.
    const QPoint proposed = m_grabWindow + (event->globalPosition().toPoint() - m_grabGlobal);
    move(snapToWorkArea(workArea(), proposed, size()));
}

void MainWindow::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

// R, U, S, P and L while the window has the focus, the letters of the default global shortcuts:
// the keyboard's way to the buttons (and to saving the last minutes) where those are off or
// cannot be had. Only while the button is enabled.
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    std::optional<Command> command;
    // The keypad flag is ignored, but Ctrl, Shift, Alt or Meta leaves the command empty, so
    // Shift+R does not record.
    if (!(event->modifiers() & ~Qt::KeypadModifier)) {
        switch (event->key()) {
        case Qt::Key_R:
            command = Command::Record;
            break;
        case Qt::Key_U:
            command = Command::Pause;
            break;
        case Qt::Key_P:
            command = Command::Play;
            break;
        case Qt::Key_S:
            command = Command::Stop;
            break;
        case Qt::Key_L:
            command = Command::SaveLast;
            break;
        case Qt::Key_M:
            command = Command::Mark;
            break;
        default:
            break;
        }
    }
    // A key held down runs its command once; the repeats go to the base class like any key without
    // a command. Otherwise holding U would switch the pause back and forth.
    if (!command || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    runCommand(*command);
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the skin is painted here; the strip that fitShape adds below it is the place of the
    // NoticeLine child.
    painter.drawImage(0, 0, m_skin ? m_skin->background() : QImage());
}

void MainWindow::checkWhetherAudioArrives()
{
    if (!m_recorder)
        return;
    // Compares texts rather than times, so ticks within the same displayed second do not reach the
    // tray.
    if (m_timeDisplay->text() != m_trayTimeShown)
        updateTrayToolTip();
    // Only a recording needs the time.
    if (m_recorder->writing() || m_recorder->armed() || m_recorder->waitingForServer())
        showWhetherAudioArrives(*m_recorder, m_clock.monotonicMs());
    else if (m_showingNoAudio)
        showWhetherAudioArrives(*m_recorder, 0);
}

// The sound server gone, or an output that delivers nothing: the status says so rather than
// claiming a recording, and comes back by itself with the audio.
void MainWindow::showWhetherAudioArrives(const RecordingController& recorder, qint64 now)
{
    // A paused recording expects no audio and raises no warning. With the recorder neither writing
    // nor armed this is false and now is not read, so the caller may pass 0 in that case.
    const bool recording = (recorder.writing() || recorder.armed()) && !recorder.paused();
    // Playback suppresses the warning, as the status line then speaks for the player. A missing
    // server counts at once, while silence from a running capture has to last longer than
    // kNoAudioMs.
    const bool waiting = !(m_playback && m_playback->playing()) &&
        (recorder.waitingForServer() || (recording && now - recorder.lastAudioTime() > kNoAudioMs));
    // Called at each tick, so it returns when nothing has changed. A switch between the two
    // causes, no server and no audio, counts as a change, as the tool tip names the cause.
    if (waiting == m_showingNoAudio && (!waiting || recorder.waitingForServer() == m_showingNoServer))
        return;
    m_showingNoAudio = waiting;
    m_showingNoServer = waiting && recorder.waitingForServer();
    if (waiting) {
        // Written to the label directly and not through showStatus: m_shownStatus and the tray
        // icon keep the real status, which is shown again when the audio returns.
        setLabel(m_statusLabel, tr("No audio"), statusColour(2));
        placeFormatLine(m_statusLabel, m_formatLabel, m_bitrateLabel);
        m_statusLabel->setToolTip(m_showingNoServer
                ? tr("Waiting for the sound server: none has answered yet")
                : tr("Waiting for the sound server: no audio has arrived for 2 seconds"));
        emit statusShown();
    } else {
        m_statusLabel->setToolTip(QString());
        showStatus(recorder.status());
    }
}

void MainWindow::showFileName(const QString& text, const QString& hint)
{
    // Ends a "Saved in" notice early, since the new name takes the line now.
    m_savedNotice.stop();
    m_fileText = text;
    setLabel(m_fileNameLabel, fileLine(text), Qt::white);
    m_fileNameLabel->setToolTip(hint);
}

void MainWindow::recordingFinished(const QString& path)
{
    // A track deleted for being too short went nowhere.
    if (!path.isEmpty() && QFileInfo::exists(path))
        showWhereSaved(path);
    // Sent for a deleted track too, with the path as it was given, so a receiver cannot take the
    // file's existence for granted.
    emit recordingClosed(path);
}

// For a few seconds the file line says which folder the recording went to, with the home
// folder as "~" and the middle left out where it is long; the whole path is in its hint.
void MainWindow::showWhereSaved(const QString& path)
{
    QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QString home = QDir::homePath();
    // The slash keeps a folder that merely begins alike out of this: with the home folder
    // "/home/me", "/home/me/Music" becomes "~/Music", while "/home/me2" stays whole.
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        folder = QLatin1Char('~') + folder.mid(home.size());
    const QString prefix = tr("Saved in ");
    const QFontMetrics metrics(skinLabelFont(kLabelFont, kLabelSize));
    // The prefix is never cut, so its width is taken off first: a prefix 50 pixels wide leaves 188
    // of the 238 for the folder.
    const int room = kFileLineWidth - metrics.horizontalAdvance(prefix);
    // m_fileText is left alone on purpose, as the timer started below puts that text back.
    setLabel(m_fileNameLabel, prefix + metrics.elidedText(folder, Qt::ElideMiddle, room), Qt::white);
    m_fileNameLabel->setToolTip(path);
    m_savedNotice.start(kSavedNoticeMs);
}

QString MainWindow::askSaveFileName(
    const QString& filter, const QString& defaultExtension, const QString& folder, const QString& suggestedName)
{
    // "description|pattern" pairs become Qt's "description (pattern)" lines.
    const QStringList parts = filter.split(QLatin1Char('|'));
    // "MP3 files|*.mp3" becomes "MP3 files (*.mp3)". A description that already has a bracket is
    // used as it is, and a last part without a partner is dropped.
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << (parts[i].contains(QLatin1Char('('))
                ? parts[i]
                : parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')'));
    QFileDialog dialog(this, tr("Save Recording As"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // Qt appends this to a typed name that has no extension.
    dialog.setDefaultSuffix(defaultExtension);
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    // The recorder asks about an existing file itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // An empty string tells the caller that the user cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Over the window the user works in (the settings window, a dialog), else over this one.
QWidget* MainWindow::messageParent()
{
    // A modal window blocks the others, so it comes before the active one as the message's parent.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // With this window hidden in the tray the message gets no parent and stands on its own.
    return isVisible() ? this : nullptr;
}

QString MainWindow::askOpenFileName(const QString& filter, const QString& folder)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Only the first pair of the filter is used, and Qt separates patterns with spaces:
    // "Audio|*.mp3;*.ogg" becomes "Audio (*.mp3 *.ogg)".
    const QString patterns = parts.value(1).replace(QLatin1Char(';'), QLatin1Char(' '));
    return QFileDialog::getOpenFileName(
        this, QString(), folder, parts.value(0) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
}

void MainWindow::resetPlaybackDisplay(bool clearSpectrum)
{
    m_positionSlider->setPosition(0);
    if (clearSpectrum)
        m_spectrum->clear();
}

int MainWindow::runMessageBox(Icon icon, const QString& caption, const QString& text, int buttons)
{
    // The namespace has to be written out, as the plain name would find this member function
    // instead. An empty caption is replaced by the program's name.
    return aurevant::runMessageBox(messageParent(), icon, caption.isEmpty() ? kTitle : caption, text, buttons);
}

void MainWindow::showMessage(Icon icon, const QString& caption, const QString& text)
{
    runMessageBox(icon, caption, text, QMessageBox::Ok);
}

bool MainWindow::askYesNo(Icon icon, const QString& caption, const QString& text)
{
    // Whatever else the box returns counts as No.
    return runMessageBox(icon, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::exitProgram()
{
    // close delivers its event before it returns, so closeEvent sees the flag. It is reset
    // afterwards because closing may be refused, and the window's own Exit button should then be
    // able to keep the program running again.
    m_exiting = true;
    close();
    m_exiting = false;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Asked first, as keeping the program running makes the closing question needless. The event
    // is refused and the window goes to the tray, or to the taskbar when there is none.
    if (!m_closed && !m_exiting && m_keepRunningQuery && m_keepRunningQuery()) {
        event->ignore();
        minimiseToTray();
        emit keptRunning();
        return;
    }
    // Once closed, a further close event is simply accepted, so the question is not put again and
    // closing is sent a single time.
    if (!m_closed) {
        // A refusal leaves the refresh, the tray icon and m_closed as they were, so the window
        // works on.
        if (m_closeQuery && !m_closeQuery()) {
            event->ignore();
            return;
        }
        // Set before the signal, so that a close coming from a receiver does not start this again,
        // and before updateTrayIconVisibility, which reads it to remove the icon. The refresh
        // stops first, so no timer tick of it falls into the shutdown that closing starts.
        m_closed = true;
        m_refresh->stop();
        emit closing();
        updateTrayIconVisibility();
    }
    event->accept();
}

} // namespace aurevant
