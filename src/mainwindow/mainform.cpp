/*
 * Runs the main window: it draws the skin, passes clicks, hot keys and tray actions to the
 * recording controller, and shows what the controller reports or asks. FormCreate has to succeed
 * first; it builds the controls, joins the capture source to the controller and applies the
 * settings. After that a 20 ms timer copies the controller's levels, elapsed time and file size to
 * the display. Closing goes through closeEvent, which stops a recording, saves the settings and
 * then releases the source. Modal questions run inside these paths, so flags guard against a
 * second close or minimise.
 */
#include "mainwindow/mainform.h"

#include "base/clock.h"
#include "controls/bmptimedisplay.h"
#include "controls/icebtn.h"
#include "controls/icelabel.h"
#include "controls/iceslider.h"
#include "controls/icevumeter.h"
#include "controls/trigger.h"
#include "mainwindow/hotkeymanager.h"
#include "mainwindow/skin.h"
#include "mainwindow/windowgeometry.h"
#include "settings/config.h"
#include "settings/settingsfile.h"
#include "settings/systemhelpers.h"
#include "writers/codectable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QWindow>

#include <stdexcept>

using Button = RecordingView::Button;

const QColor TMainForm::kRecordingColour{244, 91, 91};

namespace {

const QString kLabelFont = QStringLiteral("tahoma");
constexpr int kLabelSize = 8;
constexpr int kLabelStyleBold = 1;
constexpr int kRefreshMs = 20;
const QString kZeroTime = QStringLiteral("00:00:00");
const QString kTitle = QStringLiteral("Aurevant");

struct StatusRow {
    const char* text;
    int colour; // 0 normal, 1 recording, 2 attention
    int trayIcon;
};
// The status index passed to ShowStatus picks the row, so the order here must stay that of the
// controller's status numbers.
constexpr StatusRow kStatusTable[] = {
    {"Ready", 0, 0},
    {"Recording", 1, 1},
    {"Listen...", 2, 2},
    {"Pause", 2, 3},
    {"Play", 0, 0},
};

QColor statusColour(int kind)
{
    switch (kind) {
    case 1:
        return TMainForm::kRecordingColour;
    case 2:
        return QColor(Qt::yellow);
    default:
        return QColor(Qt::white);
    }
}

// Formats whole seconds, rounded down: 3,661,500 ms gives 01:01:01. A negative time, possible when
// the clock is set back, shows as zero. Hours do not wrap, so from 100 on they take three digits.
QString elapsedText(qint64 msecs)
{
    const qint64 seconds = std::max<qint64>(0, msecs / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Whether the window system lets a program place its own windows (X11 does, Wayland does not).
bool placesOwnWindows()
{
    // Every other platform name, not just Wayland's, counts as one where the window system does
    // the moving.
    return QGuiApplication::platformName() == QLatin1String("xcb") ||
        QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

// The controller gets this window in two roles, while none of the controls exist yet; FormCreate
// makes them. The timer is set up here but not started, because refreshVisuals uses the controls
// without checking for null.
TMainForm::TMainForm(Config& config, const Clock& clock, Services services)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window), m_config(config), m_clock(clock),
      m_services(std::move(services)), m_controller(std::make_unique<RecordingController>(config, *this, *this, clock))
{
    setWindowTitle(kTitle);
    setObjectName(QStringLiteral("MainForm"));
    // Qt then does not clear the window before painting, which leaves the whole area to the
    // picture drawn in paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDesignedSize);
    m_tmrvisual.setInterval(kRefreshMs);
    connect(&m_tmrvisual, &QTimer::timeout, this, &TMainForm::refreshVisuals);
}

// A window destroyed without closing (start-up ended early) saves nothing.
TMainForm::~TMainForm() = default;

// Returns false, after telling the user, when there is no capture device; the settings, hot keys
// and timer are then left untouched. The order matters: the settings are loaded before the steps
// that read them, such as the position, the hot keys, the recording level and the codec.
bool TMainForm::FormCreate()
{
    // Step 1: minimising is watched in changeEvent. Steps 2 and 3: the controller starts in mode 1
    // with an empty last file and owns the block copy.
    m_skin = std::make_unique<Skin>(devicePixelRatioF());
    // Needs the skin, which supplies the pictures of the controls.
    buildControls();

    // Step 4: the capture source lists the devices.
    m_source = m_services.createSource(*this);
    if (!m_source || m_source->adapterCount() == 0) {
        showMessage(Icon::Information, QStringLiteral("Sound card enumeration error!"),
            QStringLiteral("Can not find any sound card\r\n"
                           "Please check that the sound server (PulseAudio or PipeWire) is running"));
        return false;
    }
    // Step 5.
    m_source->setBlockHandler([this](const void* data, int size) { m_controller->event(data, size); });
    // The controller gets a plain pointer while this window keeps ownership, so FormClose has to
    // take the pointer back before it destroys the source.
    m_controller->setCaptureState(m_source.get());

    // Step 6. The schedule and naming-rule files are read by their own windows' owners.
    loadsettings(m_services.settingsFileName, m_config, *this);

    // Step 8.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(startPosition(
            m_config.windowx, m_config.windowy, screen->geometry(), screen->availableGeometry(), kDesignedSize));

    // Step 9.
    m_controller->setRecordingFormat(makePcmFormat(static_cast<std::uint32_t>(m_source->samplerate()), 2));

    // Step 11.
    m_hotkeys = std::make_unique<THotKeyManager>();
    connect(m_hotkeys.get(), &THotKeyManager::HotKeyPressed, this, &TMainForm::HotKeyManager1HotKeyPressed);
    // The keys are registered when this setting is false, and left alone when it is true.
    if (!m_config.hotkeys)
        loadhotkeys();

    // Step 14.
    setLabel(m_fname, QString(), Qt::white);
    setLabel(m_ffile, QString(), Qt::white);
    ShowStatus(RecordingController::StatusReady);
    m_timebox->setText(kZeroTime);

    // Step 15: what creating the settings window does for the main window.
    m_source->openDefault(m_controller->recformat());
    // Done before the window is first shown, since Qt hides a visible window when its flags
    // change.
    setWindowFlag(Qt::WindowStaysOnTopHint, m_config.stayontop);

    // Steps 16 to 19.
    showinfo();
    m_volumemain->setPosition(m_config.recordlevel);
    // Read back from the slider rather than the settings, so the source gets the value the slider
    // really holds.
    m_source->SetLevel(m_volumemain->position());
    setshape(m_skin->shapePicture());
    // With FLAC the size label is hidden, though refreshVisuals goes on setting its text.
    m_ffile->setVisible(validCodecIndex(m_config.codec) != kCodecFlac);

    // The icon is only prepared here; it appears when the window is hidden.
    m_tray.setToolTip(kTitle);
    m_tray.setContextMenu(&m_popup);
    // Some desktops report a double click as both reasons. The second call just brings the window
    // forward again. The context menu has its own reason and is left to Qt.
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            TrayIcon1Click();
    });
    // Started last, when everything refreshVisuals touches exists.
    m_tmrvisual.start();
    return true;
}

// With minstartup set and a tray present, the window is never shown, only its icon. Without a tray
// it starts minimised, so it can still be reached from the taskbar.
void TMainForm::showAtStart()
{
    // Step 20.
    if (m_config.minstartup && QSystemTrayIcon::isSystemTrayAvailable())
        ApplicationEvents1Minimize();
    else if (m_config.minstartup)
        showMinimized();
    else
        show();
}

// Makes a button as a child of this window, which therefore deletes it. The whole rectangle goes
// to the skin for drawing the three pictures; only its top left corner is applied to the widget
// here.
TiceBtn* TMainForm::makeButton(const char* name, int face, const QString& icon, const QString& text,
    const QRect& geometry, const QString& hint, bool record)
{
    auto* button = new TiceBtn(this);
    button->setObjectName(QLatin1String(name));
    const Skin::ButtonPictures pictures = m_skin->button(
        static_cast<Skin::Face>(face), icon, text, geometry, record ? Skin::Tint::Record : Skin::Tint::Plain);
    button->setPic(pictures.pic);
    button->setPicUp(pictures.up);
    button->setPicDown(pictures.down);
    button->move(geometry.topLeft());
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

// Runs once from FormCreate, before the capture source exists. The controls are children of the
// window, so the plain pointers kept to them need no deleting.
void TMainForm::buildControls()
{
    constexpr int round = static_cast<int>(Skin::Face::Round);
    constexpr int flat = static_cast<int>(Skin::Face::Flat);
    constexpr int small = static_cast<int>(Skin::Face::Small);
    m_start = makeButton("Start", round, QStringLiteral("record"), QString(), {181, 173, 52, 52},
        QStringLiteral("Start record (Ctrl+Alt+R)"), true);
    m_pause = makeButton(
        "pause", round, QStringLiteral("pause"), QString(), {140, 180, 40, 40}, QStringLiteral("Pause on/off"));
    m_stop = makeButton("Stop", round, QStringLiteral("stop"), QString(), {233, 180, 40, 40},
        QStringLiteral("Stop record (Ctrl+Alt+S)"));
    m_play = makeButton("PlayButton", round, QStringLiteral("play"), QString(), {100, 180, 40, 40},
        QStringLiteral("Play (Ctrl+Alt+P)"));
    m_folder = makeButton("folderbutton", round, QStringLiteral("browser"), QString(), {273, 180, 40, 40},
        QStringLiteral("Open recording browser"));
    TiceBtn* setbutton = makeButton("setbutton", flat, QStringLiteral("settings"), QStringLiteral("Settings"),
        {10, 34, 80, 18}, QStringLiteral("Program settings "));
    TiceBtn* schedbutton = makeButton("schedbutton", flat, QStringLiteral("scheduler"), QStringLiteral("Scheduler"),
        {90, 34, 80, 18}, QStringLiteral("Open Scheduler window"));
    TiceBtn* helpbutton = makeButton(
        "helpbutton", flat, QStringLiteral("help"), QStringLiteral("Help"), {170, 34, 80, 18}, QStringLiteral("Help"));
    TiceBtn* minbutton = makeButton("minbutton", small, QStringLiteral("minimise"), QString(), {346, 9, 28, 15},
        QStringLiteral("Minimize to tray"));
    TiceBtn* exitbutton =
        makeButton("exitbutton", small, QStringLiteral("close"), QString(), {377, 9, 28, 15}, QStringLiteral("Exit"));

    // Nothing is being recorded yet, so there is nothing to pause or stop.
    m_pause->setButtonEnabled(false);
    m_stop->setButtonEnabled(false);
    connect(m_start, &TiceBtn::clicked, this, [this] { m_controller->StartClick(); });
    connect(m_pause, &TiceBtn::clicked, this, [this] { m_controller->pauseClick(); });
    connect(m_stop, &TiceBtn::clicked, this, [this] { m_controller->StopClick(); });
    // Play goes out as a signal instead of to the controller, so whoever handles playback must
    // connect to it.
    connect(m_play, &TiceBtn::clicked, this, &TMainForm::playRequested);
    connect(m_folder, &TiceBtn::clicked, this, &TMainForm::folderbuttonClick);
    connect(setbutton, &TiceBtn::clicked, this, &TMainForm::setbuttonClick);
    connect(schedbutton, &TiceBtn::clicked, this, &TMainForm::schedbuttonClick);
    connect(helpbutton, &TiceBtn::clicked, this, &TMainForm::HelpClick);
    connect(minbutton, &TiceBtn::clicked, this, &TMainForm::minbuttonClick);
    connect(exitbutton, &TiceBtn::clicked, this, &TMainForm::ExitButtonClick);

    // Labels are given the address of the skin's one background picture. Code that replaces the
    // skin would have to hand out the new address.
    const auto makeLabel = [this](const char* name, QPoint at, const QString& hint, bool visible = true) {
        auto* label = new TiceLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setImage(&m_skin->background());
        label->move(at);
        label->setToolTip(hint);
        label->setVisible(visible);
        return label;
    };
    m_fname = makeLabel("fname", {20, 101}, QString());
    m_fstatus = makeLabel("fstatus", {24, 120}, QString());
    m_ffile = makeLabel("ffile", {182, 84}, QString());
    m_dformat = makeLabel("dformat", {98, 120}, QStringLiteral("Output Format"));
    m_dbitrate = makeLabel("dbitrate", {126, 120}, QStringLiteral("Current Bitrate"));
    // This label and the next start hidden, but showinfo keeps their text up to date.
    m_dsamplerate = makeLabel("dsamplerate", {282, 8}, QStringLiteral("Curent Sample Rate"), false);
    m_dmode = makeLabel("dmode", {207, 8}, QStringLiteral("Current Mode"), false);

    // Indicators start unchecked; showinfo sets them from the settings.
    const auto makeTrigger = [this](const char* name, const QString& glyphs, const QString& hint, QPoint at) {
        auto* trigger = new TTrigger(this);
        trigger->setObjectName(QLatin1String(name));
        trigger->setCheckedGlyph(m_skin->indicator(glyphs, true));
        trigger->setUncheckedGlyph(m_skin->indicator(glyphs, false));
        trigger->setHint(hint);
        trigger->setChecked(false);
        trigger->move(at);
        return trigger;
    };
    m_dvox = makeTrigger("dvox", QStringLiteral("vox"), QStringLiteral("VOX"), {230, 116});
    m_dtimer = makeTrigger("dtimer", QStringLiteral("timer"), QStringLiteral("Timer"), {166, 116});

    m_timebox = new Tbmptimedisplay(this);
    m_timebox->setObjectName(QStringLiteral("timebox"));
    m_timebox->move(177, 60);
    m_timebox->setFontBitmap(m_skin->digitStrip());
    m_timebox->setFontWidth(14);
    m_timebox->setFontHeight(19);
    m_timebox->setText(kZeroTime);

    m_vumeter = new iceVUmeter(this);
    m_vumeter->setObjectName(QStringLiteral("VUmeter"));
    m_vumeter->setGeometry(358, 62, 28, 61);
    m_vumeter->setToolTip(QStringLiteral("VU-meter"));
    m_vumeter->setImage(&m_skin->background());

    m_volumemain = new TIceSlider(this);
    m_volumemain->setObjectName(QStringLiteral("volumemain"));
    m_volumemain->setHorizontal(false);
    m_volumemain->move(309, 63);
    m_volumemain->setImageRuler(m_skin->sliderRuler(false, {309, 63, 29, 66}));
    m_volumemain->setImageThumb(m_skin->sliderThumb(false));
    m_volumemain->setMaximum(100);
    m_volumemain->setToolTip(QStringLiteral("Recording level"));
    // Connected after the maximum is set, so setting up the slider does not reach the settings.
    connect(m_volumemain, &TIceSlider::changed, this, [this] {
        // On the record side the slider is the recording level; in play mode a later window takes it.
        if (m_controller->mode() == RecordingController::ModeRecord) {
            // Stored even without a source, which is missing while the controls are built and
            // after FormClose has released it.
            m_config.recordlevel = m_volumemain->position();
            if (m_source)
                m_source->SetLevel(m_volumemain->position());
        }
    });

    m_slider = new TIceSlider(this);
    m_slider->setObjectName(QStringLiteral("Slider"));
    m_slider->move(36, 152);
    m_slider->setImageRuler(m_skin->sliderRuler(true, {36, 152, 350, 15}));
    m_slider->setImageThumb(m_skin->sliderThumb(true));
    m_slider->setMaximum(100);
    m_slider->setToolTip(QStringLiteral("Playback position"));

    m_popup.addAction(QStringLiteral("Settings"), this, &TMainForm::setbuttonClick);
    m_popup.addAction(QStringLiteral("Scheduler"), this, &TMainForm::schedbuttonClick);
    m_popup.addAction(QStringLiteral("Records list"), this, &TMainForm::folderbuttonClick);
    m_popup.addAction(QStringLiteral("Help"), this, &TMainForm::HelpClick);
    m_popup.addSeparator();
    m_popup.addAction(QStringLiteral("Exit"), this, &TMainForm::ExitButtonClick);
}

void TMainForm::setLabel(TiceLabel* label, const QString& text, const QColor& colour)
{
    label->setcaption(text, kLabelFont, kLabelStyleBold, colour, kLabelSize);
}

// Shows one status in the label, the tray icon and the window icon. An index outside the table,
// such as -1 or 5, gives empty white text and icon 0 instead of a read past its end.
void TMainForm::ShowStatus(int index)
{
    const bool known = index >= 0 && index < static_cast<int>(std::size(kStatusTable));
    const StatusRow row = known ? kStatusTable[index] : StatusRow{"", 0, 0};
    setLabel(m_fstatus, QString::fromLatin1(row.text), statusColour(row.colour));
    m_tray.setIcon(m_skin->statusIcon(row.trayIcon));
    setWindowIcon(m_tray.icon());
}

// Brings the indicators and format labels in line with the settings, so it has to run again after
// they change. The rate comes from the controller, which must have its recording format first.
void TMainForm::showinfo()
{
    // The splitter lights the VOX indicator too, even when VOX itself is off.
    m_dvox->setChecked(m_config.vox || m_config.splitter);
    m_dtimer->setChecked(m_config.scheduler);
    const int codec = validCodecIndex(m_config.codec);
    const std::uint32_t rate = m_controller->recformat().samplesPerSec;
    setLabel(m_dbitrate, bitrateLabel(codec, m_config.mp3bitrate, rate), Qt::white);
    setLabel(m_dformat, codecInfo(codec).extension.toUpper(), Qt::white);
    setLabel(m_dsamplerate, QString::number(rate) + QStringLiteral("Hz"), Qt::white);
    // Fixed text, in keeping with the two channels FormCreate asks for.
    setLabel(m_dmode, QStringLiteral("Stereo"), Qt::white);
}

// Cuts the window to the outline of the picture. The window first takes the picture's size, so
// that mask and window share one set of coordinates.
void TMainForm::setshape(const QImage& picture)
{
    resize(picture.size());
    setMask(shapeRegion(picture));
    update();
}

void TMainForm::loadhotkeys()
{
    // A second registration of the same combinations would fail and lose the ids of the first.
    closehotkeys();
    // A command number is the position in both arrays. The id stored at position n leads a later
    // key press back to command n.
    for (int command = 0; command < kHotKeyCount; ++command)
        m_hotkeyIds[command] = m_hotkeys->AddHotKey(kHotKeys[command]);
}

void TMainForm::closehotkeys()
{
    if (m_hotkeys)
        m_hotkeys->ClearHotKeys();
    // Zero means no key, so a press still on its way after this matches no command.
    m_hotkeyIds.fill(0);
}

// Finds the command whose stored id equals the one reported and runs it. Keys that share an id
// would each run.
void TMainForm::HotKeyManager1HotKeyPressed(std::uint32_t, std::uint16_t index)
{
    for (int command = 0; command < kHotKeyCount; ++command) {
        if (index == 0 || m_hotkeyIds[command] != index)
            continue;
        switch (command) {
        case HotStart:
            // A key press does not pass through the button widget, so a disabled button would not
            // stop it. Start and Play therefore ask the controller whether the button is enabled;
            // Pause and Stop go straight to the controller.
            if (m_controller->isButtonEnabled(Button::Start))
                m_controller->StartClick();
            break;
        case HotPause:
            m_controller->pauseClick();
            break;
        case HotStop:
            m_controller->StopClick();
            break;
        case HotSettings:
            setbuttonClick();
            break;
        case HotHelp:
            HelpClick();
            break;
        case HotBrowser:
            folderbuttonClick();
            break;
        case HotPlay:
            if (m_controller->isButtonEnabled(Button::Play))
                emit playRequested();
            break;
        }
    }
}

void TMainForm::HelpClick()
{
    // Qt does not support exceptions passing through its event loop, so a failure to open the help
    // ends here as a message.
    try {
        openhelp(m_config.programdir + QStringLiteral("aurvox.html"), QString());
    } catch (const std::exception& error) {
        showMessage(Icon::Error, kTitle, QString::fromStdString(error.what()));
    }
}

void TMainForm::ApplicationEvents1Minimize()
{
    // Without a notification area (GNOME without an extension) hiding would lose the window, so
    // it goes to the taskbar instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!isMinimized())
            showMinimized();
        return;
    }
    // Set while hiding, so that a window state change caused by it does not make changeEvent ask
    // for another minimise.
    m_minimising = true;
    hide();
    m_tray.show();
    m_minimising = false;
}

void TMainForm::TrayIcon1Click()
{
    m_tray.hide();
    bringToFront();
}

void TMainForm::bringToFront()
{
    m_tray.hide();
    // Clears just the minimised bit, so a state such as maximised survives. The window must be
    // shown before it can be raised and given the focus.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TMainForm::minbuttonClick()
{
    ApplicationEvents1Minimize();
}

void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A minimise that came from the window system also ends in the tray. Hiding waits for the next
    // turn of the event loop, so the window is not hidden in the middle of its own state change.
    // Without a tray it stays minimised.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !m_minimising &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &TMainForm::ApplicationEvents1Minimize);
}

// Gives the usable area of the screen the window is on, or of the primary screen. An empty
// rectangle means there is no screen at all.
QRect TMainForm::workArea() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

// The right button opens the menu; the left one starts moving the window, which has no title bar
// of its own to drag.
void TMainForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_popup.popup(event->globalPosition().toPoint());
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
    m_dragging = true;
    // Both positions are in screen coordinates. They stay fixed for the whole drag.
    m_grabGlobal = event->globalPosition().toPoint();
    m_grabWindow = pos();
}

void TMainForm::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // Always worked out from the start of the drag: a window at (100, 100), grabbed at (150, 120)
    // with the pointer now at (170, 125), goes to (120, 105). Adding up small moves instead would
    // lose the pointer's offset once the window had snapped to an edge.
    const QPoint proposed = m_grabWindow + (event->globalPosition().toPoint() - m_grabGlobal);
    move(snapToWorkArea(workArea(), proposed, size()));
}

void TMainForm::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void TMainForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Before FormCreate there is no skin, and the null picture draws nothing.
    painter.drawImage(0, 0, m_skin ? m_skin->background() : QImage());
}

// Called every 20 ms, so it has to stay cheap. The time is updated only while recording without a
// pause and otherwise keeps its last text; the file size is updated during a pause as well.
void TMainForm::refreshVisuals()
{
    const RecordingController& c = *m_controller;
    if (c.writing() && !c.paused() && c.mode() == RecordingController::ModeRecord)
        m_timebox->setText(elapsedText(m_clock.now().toMSecsSinceEpoch() - c.recstart()));
    if (c.writing())
        setLabel(m_ffile, c.filesizetext(), Qt::white);

    // A dark meter that stays dark is not redrawn, so a quiet program costs nothing here.
    const bool quiet =
        c.peakleft() <= 0 && c.peakright() <= 0 && m_vumeter->displayedLeft() <= 0 && m_vumeter->displayedRight() <= 0;
    // Both the incoming and the displayed levels must be down: with a peak of 0 and a bar still at
    // 5 the meter needs more updates to fall. A changed threshold or VOX setting gets through even
    // in silence.
    if (quiet && m_lastVuVox == m_config.threshold && m_lastVuActive == m_config.vox)
        return;
    m_vumeter->setLeftpos(c.peakleft());
    m_vumeter->setRightpos(c.peakright());
    m_vumeter->setVoxactive(m_config.vox);
    m_vumeter->setVox(m_config.threshold);
    m_lastVuVox = m_config.threshold;
    m_lastVuActive = m_config.vox;
}

void TMainForm::setButtonEnabled(Button button, bool enabled)
{
    // Stays null for a value the switch does not list, which is then ignored.
    TiceBtn* target = nullptr;
    switch (button) {
    case Button::Start:
        target = m_start;
        break;
    case Button::Stop:
        target = m_stop;
        break;
    case Button::Pause:
        target = m_pause;
        break;
    case Button::Play:
        target = m_play;
        break;
    case Button::Folder:
        target = m_folder;
        break;
    }
    if (target)
        target->setButtonEnabled(enabled);
}

void TMainForm::showFileName(const QString& text, const QString& hint)
{
    setLabel(m_fname, text, Qt::white);
    m_fname->setToolTip(hint);
}

void TMainForm::setTimeText(const QString& text)
{
    m_timebox->setText(text);
}

void TMainForm::setRecordLevelSlider(int position)
{
    m_volumemain->setPosition(position);
}

// Returns an empty string when the user cancels, so callers must take that as no choice.
QString TMainForm::askSaveFileName(const QString& filter, const QString& defaultExtension, const QString& folder)
{
    // "description|pattern" pairs become Qt's "description (pattern)" lines.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // "Wave|*.wav" becomes "Wave (*.wav)". A description that already has a bracket is kept as it
    // is, since Qt reads the pattern from there. A last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << (parts[i].contains(QLatin1Char('('))
                ? parts[i]
                : parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')'));
    QFileDialog dialog(this, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // Qt adds this extension when the name typed has none.
    dialog.setDefaultSuffix(defaultExtension);
    // The recorder asks about an existing file itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TMainForm::showMessage(Icon icon, const QString& caption, const QString& text)
{
    const QMessageBox::Icon boxIcon = icon == Icon::Error ? QMessageBox::Critical
        : icon == Icon::Warning                           ? QMessageBox::Warning
                                                          : QMessageBox::Information;
    // While the window is hidden in the tray the box gets no parent and stands on its own.
    QMessageBox box(boxIcon, caption.isEmpty() ? kTitle : caption,
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QMessageBox::Ok,
        isVisible() ? this : nullptr);
    // Runs an event loop of its own until the box is closed, so timers and hot keys can call into
    // this window in the meantime.
    box.exec();
}

bool TMainForm::askYesNo(Icon icon, const QString& caption, const QString& text)
{
    const QMessageBox::Icon boxIcon = icon == Icon::Error ? QMessageBox::Critical
        : icon == Icon::Warning                           ? QMessageBox::Warning
                                                          : QMessageBox::Information;
    QMessageBox box(boxIcon, caption.isEmpty() ? kTitle : caption,
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QMessageBox::Yes | QMessageBox::No,
        isVisible() ? this : nullptr);
    // Closing the box without choosing counts as No.
    return box.exec() == QMessageBox::Yes;
}

// Tells whether the window may close, and stops the recorder before it says yes. A recorder that
// is armed but not yet writing counts as busy. With the question switched off it stops without
// asking.
bool TMainForm::FormCloseQuery()
{
    if (!m_controller->writing() && !m_controller->armed())
        return true;
    if (m_config.ask && !askYesNo(Icon::Information, kTitle, QStringLiteral("Do you want to stop recording and exit?")))
        return false;
    m_controller->fullstop();
    return true;
}

void TMainForm::closeWithoutQuestion()
{
    // Set before close(), which calls closeEvent before it returns.
    m_forceClose = true;
    close();
}

// Called when the desktop session ends. The user is asked only if a recording is running or armed,
// the question is switched on and the session manager allows a dialog; in the other cases the
// window closes at once, so the file is finished before the session goes.
void TMainForm::commitData(QSessionManager& manager)
{
    if (m_closed)
        return;
    if (m_config.ask && (m_controller->writing() || m_controller->armed())) {
        if (!manager.allowsInteraction()) {
            closeWithoutQuestion();
            return;
        }
        const bool allowed = FormCloseQuery();
        // Gives the right to show dialogs back to the session manager, so other programs can ask
        // their own questions. A refusal then cancels the logout.
        manager.release();
        if (!allowed) {
            manager.cancel();
            return;
        }
    }
    closeWithoutQuestion();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Quitting can send the window another close event. Accepting it here keeps FormClose from
    // running twice.
    if (m_closed) {
        event->accept();
        return;
    }
    if (m_forceClose) {
        // No question on this path, but a recording is still stopped before the source goes.
        if (m_controller->writing() || m_controller->armed())
            m_controller->fullstop();
    } else if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // The program is ended explicitly here instead of relying on the last window having closed.
    QCoreApplication::quit();
}

void TMainForm::FormClose()
{
    // Set first, because the message about a failed save runs an event loop in which another close
    // may arrive.
    m_closed = true;
    m_tmrvisual.stop();
    // Read at closing time, so the next start can put the window back where it was.
    m_config.windowx = x();
    m_config.windowy = y();
    try {
        savesettings(m_services.settingsFileName, m_config);
    } catch (const SettingsSaveError& error) {
        // A failed save is reported but does not hold up closing; the steps below still run.
        showMessage(Icon::Error, kTitle, error.message());
    }
    closehotkeys();
    m_tray.hide();
    // Stops capture; a block waiting for this thread is dropped.
    m_controller->setCaptureState(nullptr);
    // Safe to destroy only now that the controller has given up its pointer.
    m_source.reset();
}
