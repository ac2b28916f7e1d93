/*
 * Lets the user choose what is recorded and how many minutes are kept for replay, storing each
 * valid change at once. The radio buttons decide the kind, `fillNames` rebuilds the name list for
 * it from the last answer and the record, and `store` reads both back. `refresh` asks the provider
 * on a pool thread, and the answer returns to the page's own thread in `showOptions`. `m_filling`
 * marks changes made by the code, so that the widgets' signals do not store them.
 */
#include "settingswindow/sourcepage.h"

#include "settings/config.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace aurevant {

namespace {

struct KindText {
    // The table's order is the order of the buttons, and entry i belongs to `m_kinds[i]`. That
    // array has four places, so a new kind needs a longer one.
    SourceChoice::Kind kind;
    const char* objectName;
    const char* text;
};

constexpr KindText kKindTexts[] = {
    {SourceChoice::Kind::Output, "sourceOutput", QT_TRANSLATE_NOOP("aurevant::SourcePage", "What the computer &plays")},
    {SourceChoice::Kind::Input, "sourceInput",
        QT_TRANSLATE_NOOP("aurevant::SourcePage", "A &microphone or other input")},
    {SourceChoice::Kind::OutputAndInput, "sourceMix",
        QT_TRANSLATE_NOOP("aurevant::SourcePage", "What the computer plays &and the microphone (calls)")},
    {SourceChoice::Kind::Application, "sourceApplication",
        QT_TRANSLATE_NOOP("aurevant::SourcePage", "One a&pplication")},
};

// Which list a kind chooses from: outputs, inputs (for an input alone or mixed) or applications.
SourceChoice::Kind listedKind(SourceChoice::Kind kind)
{
    return kind == SourceChoice::Kind::OutputAndInput ? SourceChoice::Kind::Input : kind;
}

} // namespace

SourcePage::SourcePage(Config& config, QWidget* parent) : QWidget(parent), m_config(config)
{
    auto* kinds = new QGroupBox(tr("Record"));
    auto* kindsLayout = new QVBoxLayout(kinds);
    for (std::size_t i = 0; i < std::size(kKindTexts); ++i) {
        m_kinds[i] = new QRadioButton(tr(kKindTexts[i].text));
        m_kinds[i]->setObjectName(QLatin1String(kKindTexts[i].objectName));
        kindsLayout->addWidget(m_kinds[i]);
        connect(m_kinds[i], &QRadioButton::toggled, this, [this](bool on) {
            // A switch toggles two buttons; only the one turned on acts. The names are refilled
            // before storing because `store` reads the list, which still holds the old kind's
            // entries.
            if (!on || m_filling)
                return;
            fillNames();
            store();
        });
    }
    m_nameLabel = new QLabel;
    m_names = new QComboBox;
    m_names->setObjectName(QStringLiteral("sourceName"));
    m_names->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_names->setMinimumContentsLength(30);
    // The "&" letter in the label moves the focus to the list only through this link.
    m_nameLabel->setBuddy(m_names);
    connect(m_names, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            store();
    });
    // An application's name may be typed before it plays.
    connect(m_names, &QComboBox::editTextChanged, this, [this] {
        if (!m_filling && chosenKind() == SourceChoice::Kind::Application)
            store();
    });

    auto* replay = new QGroupBox(tr("Replay"));
    m_replayMinutes = new QSpinBox;
    m_replayMinutes->setObjectName(QStringLiteral("replayMinutes"));
    m_replayMinutes->setRange(0, kMaxReplayMinutes);
    // Shown in place of the minimum, so 0 minutes reads "Off".
    m_replayMinutes->setSpecialValueText(tr("Off"));
    m_replayMinutes->setPrefix(tr("Keep the last "));
    m_replayMinutes->setSuffix(tr(" minutes"));
    m_replayMinutes->setToolTip(tr("Keeps what the source plays in memory, so that \"Save the last minutes\" "
                                   "can save it afterwards, even when nothing was recorded"));
    connect(m_replayMinutes, &QSpinBox::valueChanged, this, [this](int minutes) {
        if (m_filling || minutes == m_config.replayMinutes)
            return;
        m_config.replayMinutes = minutes;
        emit replayChanged();
    });
    auto* replayLayout = new QVBoxLayout(replay);
    replayLayout->addWidget(m_replayMinutes);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kinds);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_names);
    layout->addWidget(replay);
    layout->addStretch();

    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &SourcePage::refresh);
}

void SourcePage::load()
{
    // Checking a button emits `toggled`, which would store a half-loaded page over the record. The
    // flag is cleared before `fillNames`, which sets and clears it itself.
    m_filling = true;
    for (std::size_t i = 0; i < std::size(kKindTexts); ++i)
        m_kinds[i]->setChecked(kKindTexts[i].kind == m_config.source.kind);
    m_replayMinutes->setValue(m_config.replayMinutes);
    m_filling = false;
    // Shows what the last answer listed, without waiting for the new one.
    fillNames();
    refresh();
}

void SourcePage::refresh()
{
    if (!m_provider)
        return;
    // Answers may arrive out of order. If questions 4 and 5 are both open, `m_asked` is 5 and the
    // answer to 4 is dropped whenever it comes.
    const int question = ++m_asked;
    QPointer<SourcePage> page(this);
    QThreadPool::globalInstance()->start([page, question, provider = m_provider] {
        std::vector<SourceOption> options = provider();
        // Posts the answer to the page's thread, so that `m_asked` and the widgets are touched
        // only there. The provider may block without holding up the window.
        QMetaObject::invokeMethod(page, [page, question, options = std::move(options)] {
            if (page && question == page->m_asked)
                page->showOptions(options);
        });
    });
}

void SourcePage::showOptions(const std::vector<SourceOption>& options)
{
    // The timer asks every two seconds; an answer equal to the last, in the same order, must not
    // clear and refill the list each time.
    if (options.size() == m_options.size() &&
        std::equal(options.begin(), options.end(), m_options.begin(), [](const SourceOption& a, const SourceOption& b) {
            return a.kind == b.kind && a.name == b.name && a.description == b.description;
        }))
        return;
    m_options = options;
    // The user may be typing an application's name.
    if (!m_names->hasFocus())
        fillNames();
}

SourceChoice::Kind SourcePage::chosenKind() const
{
    for (std::size_t i = 0; i < std::size(kKindTexts); ++i) {
        if (m_kinds[i]->isChecked())
            return kKindTexts[i].kind;
    }
    // Reached while no button is checked, as before the first `load`.
    return SourceChoice::Kind::Output;
}

void SourcePage::fillNames()
{
    // Clearing, adding and selecting all emit signals; unmuted, they would store passing
    // selections.
    m_filling = true;
    // Taken from the buttons, not the record: after a click the record still holds the previous
    // kind until `store` runs.
    const SourceChoice::Kind kind = chosenKind();
    const bool application = kind == SourceChoice::Kind::Application;
    const SourceChoice::Kind listed = listedKind(kind);
    m_nameLabel->setText(application               ? tr("Appli&cation (playing now, or its name):")
            : listed == SourceChoice::Kind::Output ? tr("&Output:")
                                                   : tr("&Input:"));
    m_names->clear();
    m_names->setEditable(application);
    // A device stored for another list means nothing in this one.
    const bool sameList = listedKind(m_config.source.kind) == listed;
    const QString stored = !sameList ? QString() : application ? m_config.source.application : m_config.source.device;
    if (!application)
        m_names->addItem(tr("Default"), QString());
    for (const SourceOption& option : m_options) {
        if (option.kind != listed)
            continue;
        // An application "player" described as "Music Player" reads "player (Music Player)", while
        // a device shows its description alone. The item's data is the plain name in both cases,
        // and that is what gets stored.
        const QString text = application && !option.description.isEmpty() && option.description != option.name
            ? QStringLiteral("%1 (%2)").arg(option.name, option.description)
            : application ? option.name
                          : option.description;
        m_names->addItem(text, option.name);
    }
    // The stored one stays choosable while the server does not list it (not playing, unplugged).
    if (!stored.isEmpty() && m_names->findData(stored) < 0)
        m_names->addItem(stored, stored);
    const int current = m_names->findData(stored);
    // Nothing found gives -1, which becomes entry 0: "Default" for a device, the first listed one
    // for an application. An empty application list stays without a selection.
    m_names->setCurrentIndex(std::max(current, 0));
    // Puts the plain name into the field instead of the longer entry text. `store` then finds no
    // entry with that text and takes the text itself, which is the same name.
    if (application && !stored.isEmpty())
        m_names->setEditText(stored);
    m_refreshTimer.stop();
    // While the page is hidden the timer stays off; `showEvent` starts it.
    if (application && isVisible())
        m_refreshTimer.start();
    m_filling = false;
}

void SourcePage::store()
{
    // Only the field that fits the kind is filled. Switching from an application to a device
    // therefore drops the application's name from the record.
    SourceChoice choice;
    choice.kind = chosenKind();
    if (choice.kind == SourceChoice::Kind::Application) {
        // Text equal to a listed entry gives that entry's plain name; anything else counts as a
        // typed name.
        const int index = m_names->findText(m_names->currentText());
        choice.application = (index >= 0 ? m_names->itemData(index).toString() : m_names->currentText()).trimmed();
    } else {
        choice.device = m_names->currentData().toString();
    }
    // An application needs a name; until one is given the setting stays as it was.
    if (choice.kind == SourceChoice::Kind::Application && choice.application.isEmpty())
        return;
    // Picking an application can emit both the index and the text signal; the second finds nothing
    // new and stays silent.
    if (choice == m_config.source)
        return;
    m_config.source = choice;
    emit sourceChanged();
}

void SourcePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The list may have aged while the page was hidden and the timer stopped.
    refresh();
    if (chosenKind() == SourceChoice::Kind::Application)
        m_refreshTimer.start();
}

void SourcePage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_refreshTimer.stop();
}

} // namespace aurevant
