/*
 * Builds the settings window out of six pages and a navigation list, and links them to the rest of
 * the program. Each page gets the shared settings record, and the window passes the pages' change
 * signals on as its own. The pages are filled by loadSettings(), not by the constructor, so
 * listeners connect first and call it afterwards. Closing goes through done(), which emits
 * settingsStored(). The update check runs beside all this: checkForUpdates() starts it,
 * reportUpdate() receives the outcome, and m_manualCheck carries between them whether the user
 * asked for it.
 */
#include "settingswindow/settingswindow.h"

#include "base/messages.h"
#include "base/programinfo.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"
#include "settingswindow/aboutpage.h"
#include "settingswindow/formatpage.h"
#include "settingswindow/generalpage.h"
#include "settingswindow/shortcutspage.h"
#include "settingswindow/sourcepage.h"
#include "settingswindow/splitterpage.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace aurevant {

namespace {

// One of the skin's black glyphs in the text colour, drawn large enough for a 2× screen.
QIcon glyphIcon(const QString& name, const QColor& colour)
{
    constexpr int kSize = 48;
    QPixmap pixmap(kSize, kSize);
    // A new pixmap's contents are undefined, and the tinting below depends on the alpha around the
    // glyph being zero.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(QStringLiteral(":/skin/%1.svg").arg(name)).render(&painter);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill over the whole
    // rectangle colours the glyph alone and leaves its soft edges intact.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    // The painter has to let go of the pixmap before the icon is made from it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

SettingsWindow::SettingsWindow(Config& config, QStringList& nameExpressions, const Clock& clock, UserMessages& messages,
    DesktopActions desktop, QWidget* parent)
    : QDialog(parent), m_config(config), m_messages(messages), m_desktop(std::move(desktop))
{
    setWindowTitle(tr("Settings"));
    setObjectName(QStringLiteral("settingsWindow"));

    // The pages are handed m_desktop, because the parameter was moved from in the initializer list
    // and holds nothing dependable any more.
    m_general = new GeneralPage(config, nameExpressions, clock, messages, m_desktop);
    m_format = new FormatPage(config);
    m_source = new SourcePage(config);
    m_splitter = new SplitterPage(config);
    m_shortcuts = new ShortcutsPage(config);
    m_about = new AboutPage(m_desktop.openUrl);
    connect(m_general, &GeneralPage::stayOnTopChanged, this, &SettingsWindow::stayOnTopChanged);
    connect(m_shortcuts, &ShortcutsPage::hotkeysDisabledChanged, this, &SettingsWindow::hotkeysDisabledChanged);
    connect(m_shortcuts, &ShortcutsPage::shortcutsChanged, this, &SettingsWindow::shortcutsChanged);
    // Ok in the naming rules has the settings saved at once, while this window stays open.
    connect(m_general, &GeneralPage::namingRulesStored, this, &SettingsWindow::settingsStored);
    connect(m_format, &FormatPage::formatChanged, this, &SettingsWindow::formatChanged);
    connect(m_splitter, &SplitterPage::splittingChanged, this, &SettingsWindow::splittingChanged);
    connect(m_source, &SourcePage::sourceChanged, this, &SettingsWindow::sourceChanged);
    connect(m_source, &SourcePage::replayChanged, this, &SettingsWindow::replayChanged);
    connect(m_source, &SourcePage::balanceChanged, this, &SettingsWindow::balanceChanged);
    connect(m_about, &AboutPage::updateCheckRequested, this, [this] { checkForUpdates(true); });
    connect(&m_updateCheck, &UpdateCheck::finished, this, &SettingsWindow::reportUpdate);

    m_navigation = new QListWidget;
    m_navigation->setObjectName(QStringLiteral("navigation"));
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("pages"));
    // The order must match the Page enum, since showPage() uses the enum's value as the row:
    // Page::Splitter is 3 and selects the fourth entry. The names are only marked for translation
    // here; tr() in the loop below translates them.
    const struct {
        const char* name;
        const char* icon;
        QWidget* page;
    } pages[] = {{QT_TR_NOOP("General"), "icon-settings", m_general}, {QT_TR_NOOP("Format"), "icon-record", m_format},
        {QT_TR_NOOP("Source"), "icon-play", m_source}, {QT_TR_NOOP("Splitter"), "icon-pause", m_splitter},
        {QT_TR_NOOP("Shortcuts"), "icon-stop", m_shortcuts}, {QT_TR_NOOP("About"), "icon-help", m_about}};
    const QColor glyphColour = palette().color(QPalette::Text);
    // The list and the stack are filled in the same pass, so a row number is also the index of its
    // page. The stack takes ownership of the pages, which were created without a parent.
    for (const auto& page : pages) {
        m_navigation->addItem(new QListWidgetItem(glyphIcon(QLatin1String(page.icon), glyphColour), tr(page.name)));
        m_pages->addWidget(page.page);
    }
    m_navigation->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_navigation->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(m_navigation, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    m_navigation->setCurrentRow(0);

    auto* closeButton = new QPushButton(tr("&Close"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Push buttons in a dialog are auto-default, so without this Enter pressed in a page's field
    // could close the window.
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* body = new QHBoxLayout;
    body->addWidget(m_navigation);
    body->addWidget(m_pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    // The keyboard starts at the list of pages.
    m_navigation->setFocus();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::loadSettings()
{
    m_general->load();
    m_format->load();
    m_source->load();
    m_splitter->load();
    m_shortcuts->load();
    // Only states that are switched on are told; a false value emits nothing. A listener connected
    // after this call misses them.
    if (m_config.stayOnTop)
        emit stayOnTopChanged(true);
    if (m_config.hotkeysDisabled)
        emit hotkeysDisabledChanged(true);
}

void SettingsWindow::setShortcutMechanism(const QString& text)
{
    m_shortcuts->setMechanism(text);
}

void SettingsWindow::setRecordingRate(std::uint32_t sampleRate)
{
    m_format->setRecordingRate(sampleRate);
}

void SettingsWindow::showSourceSetting()
{
    // Reloads the whole page from the record. SourcePage::load() holds back the page's own
    // handlers, so this does not come back as sourceChanged().
    m_source->load();
}

void SettingsWindow::setSourceOptionsProvider(std::function<std::vector<SourceOption>()> provider)
{
    m_source->setOptionsProvider(std::move(provider));
}

void SettingsWindow::setCurrentLevelSource(std::function<int()> currentLevel)
{
    m_splitter->setCurrentLevelSource(std::move(currentLevel));
}

void SettingsWindow::showPage(Page page)
{
    m_navigation->setCurrentRow(static_cast<int>(page));
    showAndRaise();
}

void SettingsWindow::showAndRaise()
{
    // show() does nothing for a window that is already visible, so raising and activating bring an
    // open one to the front.
    show();
    raise();
    activateWindow();
}

// "&Close", Esc and the title bar's box all end here.
void SettingsWindow::done(int result)
{
    QDialog::done(result);
    // Comes after the base class has hidden the window, and whatever the result is, since the
    // controls have already written the record and there is nothing to cancel.
    emit settingsStored();
}

void SettingsWindow::checkForUpdates(bool manual)
{
    // A manual request while the quiet one runs makes that one speak.
    m_manualCheck = m_manualCheck || manual;
    // The running check is not restarted; it only takes over the raised flag. Say a quiet check is
    // under way and the user asks for one: the flag turns true, and the single answer is then
    // reported even if nothing is newer.
    if (m_updateCheck.running())
        return;
    m_manualCheck = manual;
    m_updateCheck.start(QUrl(m_config.updateAddress), programVersion());
}

void SettingsWindow::reportUpdate(UpdateCheck::Outcome outcome, const QString& offeredVersion)
{
    // The flag is copied and cleared before a message is shown, so a manual request made while the
    // message is open is not wiped afterwards.
    const bool manual = m_manualCheck;
    m_manualCheck = false;
    switch (outcome) {
    case UpdateCheck::Outcome::Newer:
        // Shown for quiet checks as well. Both arguments go into one arg() call, which replaces
        // them in a single pass, so a percent sign in the offered version cannot disturb the
        // second place.
        if (m_messages.askYesNo(UserMessages::Icon::Information, tr("Aurevant"),
                tr("There's a new version %1 of this program\n%2\nDo you want to download it now?")
                    .arg(offeredVersion, programHomepage())))
            m_desktop.openUrl(QUrl(programDownloadPage()));
        break;
    case UpdateCheck::Outcome::NotNewer:
        if (manual)
            m_messages.showMessage(UserMessages::Icon::Information, tr("Aurevant"),
                tr("You already have the latest version %1 of this program").arg(programVersion()));
        break;
    case UpdateCheck::Outcome::Failed:
        if (manual)
            m_messages.showMessage(UserMessages::Icon::Warning, tr("Aurevant"),
                tr("The check for updates failed: the update server gave no usable answer."));
        break;
    }
}

} // namespace aurevant
