/*
 * Lets the user choose what is recorded and keeps that choice in the settings record. The radio
 * buttons decide which fields show, fillNames() fills them from the record and the last list of
 * options, and store() reads the controls back into a SourceChoice, signalling only when it is
 * complete and differs. The options come from a provider run on a pool thread: refresh() asks,
 * showOptions() takes the answer, and a timer repeats this while applications can be chosen.
 * m_filling is raised while code changes the controls, so their handlers do not store half-filled
 * states.
 */
#include "settingswindow/sourcepage.h"

#include "settings/config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace aurevant {

namespace {

// Ties a kind to its radio button: the button's object name and its label, still untranslated.
struct KindText {
    SourceChoice::Kind kind;
    const char* objectName;
    const char* text;
};

// The order is that of the buttons on the page. Row i belongs to m_kinds[i], which load() and
// chosenKind() rely on, so m_kinds must have room for every row.
constexpr KindText kKindTexts[] = {
    {SourceChoice::Kind::Output, "sourceOutput", QT_TRANSLATE_NOOP("aurevant::SourcePage", "What the computer &plays")},
    {SourceChoice::Kind::Input, "sourceInput",
        QT_TRANSLATE_NOOP("aurevant::SourcePage", "A &microphone or other input")},
    {SourceChoice::Kind::OutputAndInput, "sourceMix",
        QT_TRANSLATE_NOOP("aurevant::SourcePage", "What the computer plays &and the microphone (calls)")},
    {SourceChoice::Kind::Application, "sourceApplication",
        QT_TRANSLATE_NOOP("aurevant::SourcePage", "One a&pplication")},
    {SourceChoice::Kind::Stream, "sourceStream",
        QT_TRANSLATE_NOOP("aurevant::SourcePage", "An internet &radio station (its address)")},
};

// Which list a kind chooses from: outputs, inputs (for an input alone or mixed) or applications.
SourceChoice::Kind listedKind(SourceChoice::Kind kind)
{
    // Since a mix takes its microphone from the inputs, an input chosen alone remains chosen when
    // the user goes over to the mix, and the other way round.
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
        // A change of kind toggles two buttons, one off and one on; only the one switched on
        // counts. The names must be refilled before storing, or an output's device would be stored
        // as the device of an input.
        connect(m_kinds[i], &QRadioButton::toggled, this, [this](bool on) {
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

    m_addressLabel = new QLabel(tr("Station's a&ddress:"));
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("sourceAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://"));
    m_addressLabel->setBuddy(m_address);
    m_addressProblem = new QLabel;
    m_addressProblem->setObjectName(QStringLiteral("sourceAddressProblem"));
    m_addressProblem->setWordWrap(true);
    connect(m_address, &QLineEdit::textEdited, this, [this] {
        if (!m_filling)
            store();
    });

    m_mix = new QGroupBox(tr("Computer and microphone"));
    m_mixOutput = new QComboBox;
    m_mixOutput->setObjectName(QStringLiteral("mixOutput"));
    m_mixOutput->setEditable(true);
    m_mixOutput->setToolTip(tr("The whole output, or one application (playing now, or its name) recorded with the "
                               "microphone"));
    // Choosing an entry can fire both this handler and the next one, while typing a name changes
    // only the text, so both are needed. The repeated call ends in store() at the comparison with
    // the record.
    connect(m_mixOutput, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            store();
    });
    connect(m_mixOutput, &QComboBox::editTextChanged, this, [this] {
        if (!m_filling)
            store();
    });
    m_tracks = new QCheckBox(tr("Also keep each source in a &file of its own"));
    m_tracks->setObjectName(QStringLiteral("sourceTracks"));
    m_tracks->setToolTip(tr("Beside the mixed file, \"NAME (computer)\" and \"NAME (microphone)\" in the same "
                            "format, of the same length, starting together"));
    m_echo = new QCheckBox(tr("Remove the computer's sound from the microphone (&echo)"));
    m_echo->setObjectName(QStringLiteral("sourceEcho"));
    m_noise = new QCheckBox(tr("Reduce &noise in the microphone"));
    m_noise->setObjectName(QStringLiteral("sourceNoise"));
    for (QCheckBox* box : {m_tracks, m_echo, m_noise}) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!m_filling)
                store();
        });
    }
    m_balance = new QSlider(Qt::Horizontal);
    m_balance->setObjectName(QStringLiteral("sourceBalance"));
    m_balance->setRange(-kBalanceLimit, kBalanceLimit);
    m_balance->setPageStep(10);
    m_balance->setToolTip(tr("Left: the computer only; right: the microphone only; the middle: both at full "
                             "level. The mixed file only."));
    m_balanceText = new QLabel;
    // The number beside the slider follows even while the page is being filled. The balance is
    // written here and not through store(), so dragging emits balanceChanged() and not
    // sourceChanged().
    connect(m_balance, &QSlider::valueChanged, this, [this](int balance) {
        m_balanceText->setText(QString::number(balance));
        if (m_filling || balance == m_config.source.balance)
            return;
        m_config.source.balance = balance;
        emit balanceChanged();
    });
    auto* balanceRow = new QHBoxLayout;
    balanceRow->addWidget(new QLabel(tr("Computer")));
    balanceRow->addWidget(m_balance, 1);
    balanceRow->addWidget(new QLabel(tr("Microphone")));
    balanceRow->addWidget(m_balanceText);
    auto* mixLayout = new QFormLayout(m_mix);
    mixLayout->addRow(tr("Co&mputer's side:"), m_mixOutput);
    mixLayout->addRow(tr("&Balance:"), balanceRow);
    mixLayout->addRow(m_tracks);
    mixLayout->addRow(m_echo);
    mixLayout->addRow(m_noise);
    // A row that holds a layout gets a label without a buddy, so the label's Alt key would lead
    // nowhere unless the slider is set here.
    qobject_cast<QLabel*>(mixLayout->labelForField(balanceRow))->setBuddy(m_balance);

    auto* replay = new QGroupBox(tr("Replay"));
    m_replayMinutes = new QSpinBox;
    m_replayMinutes->setObjectName(QStringLiteral("replayMinutes"));
    m_replayMinutes->setRange(0, kMaxReplayMinutes);
    // The special text stands in for the lowest value, prefix and suffix included: 0 reads "Off",
    // 5 reads "Keep the last 5 minutes".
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
    layout->addWidget(m_addressLabel);
    layout->addWidget(m_address);
    layout->addWidget(m_addressProblem);
    layout->addWidget(m_mix);
    layout->addWidget(replay);
    layout->addStretch();

    // The timer is only prepared here; fillNames() and showEvent() start it, for the kinds that
    // list applications.
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &SourcePage::refresh);
}

void SourcePage::load()
{
    // Each setter below may emit a change signal. Without the flag the first one would store a
    // mixture of new and old control values over the record being shown.
    m_filling = true;
    for (std::size_t i = 0; i < std::size(kKindTexts); ++i)
        m_kinds[i]->setChecked(kKindTexts[i].kind == m_config.source.kind);
    m_replayMinutes->setValue(m_config.replayMinutes);
    m_tracks->setChecked(m_config.source.separateTracks);
    m_echo->setChecked(m_config.source.removeEcho);
    m_noise->setChecked(m_config.source.reduceNoise);
    m_balance->setValue(m_config.source.balance);
    // The slider emits nothing when the value is the one it already has, such as 0 on the first
    // load, so the number is also set directly.
    m_balanceText->setText(QString::number(m_config.source.balance));
    m_address->setText(m_config.source.kind == SourceChoice::Kind::Stream ? m_config.source.url : QString());
    m_addressProblem->clear();
    m_filling = false;
    // Runs after the kind is set, because it reads the checked button, and after the flag is
    // lowered, because it raises and lowers the flag itself.
    fillNames();
    refresh();
}

void SourcePage::refresh()
{
    if (!m_provider)
        return;
    // Each question gets a number so that late answers can be told apart: if question 5 is asked
    // before the answer to 4 arrives, 4 no longer equals m_asked and that answer is dropped.
    const int question = ++m_asked;
    QPointer<SourcePage> page(this);
    // The provider is copied into the task, so the pool thread does not read the page's member
    // while it may be replaced.
    QThreadPool::globalInstance()->start([page, question, provider = m_provider] {
        std::vector<SourceOption> options = provider();
        // Brings the answer back to the page's own thread, where widgets may be touched and
        // m_asked may be read.
        QMetaObject::invokeMethod(page, [page, question, options = std::move(options)] {
            if (page && question == page->m_asked)
                page->showOptions(options);
        });
    });
}

void SourcePage::showOptions(const std::vector<SourceOption>& options)
{
    // An unchanged list is left alone; otherwise the timer would rebuild the combo boxes on each
    // round, even while one is open.
    if (options.size() == m_options.size() &&
        std::equal(options.begin(), options.end(), m_options.begin(), [](const SourceOption& a, const SourceOption& b) {
            return a.kind == b.kind && a.name == b.name && a.description == b.description;
        }))
        return;
    // Kept even when the field has the focus, so the next fillNames() works with the newest list.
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
    // Reached while no button is checked, as before the first load().
    return SourceChoice::Kind::Output;
}

void SourcePage::fillNames()
{
    m_filling = true;
    const SourceChoice::Kind kind = chosenKind();
    const bool application = kind == SourceChoice::Kind::Application;
    const bool station = kind == SourceChoice::Kind::Stream;
    m_nameLabel->setVisible(!station);
    m_names->setVisible(!station);
    m_addressLabel->setVisible(station);
    m_address->setVisible(station);
    // The complaint takes up space only when there is one and the station's field is showing.
    m_addressProblem->setVisible(station && !m_addressProblem->text().isEmpty());
    const SourceChoice::Kind listed = listedKind(kind);
    m_nameLabel->setText(application               ? tr("Appli&cation (playing now, or its name):")
            : listed == SourceChoice::Kind::Output ? tr("&Output:")
                                                   : tr("&Input:"));
    m_names->clear();
    // Only an application may be typed by name; devices have to be picked from the list.
    m_names->setEditable(application);
    // A device stored for another list means nothing in this one.
    const bool sameList = listedKind(m_config.source.kind) == listed;
    // With an output's device in the record and the inputs now listed, this is empty, and the
    // search below then finds "Default", whose data is empty too.
    const QString stored = !sameList ? QString() : application ? m_config.source.application : m_config.source.device;
    if (!application)
        m_names->addItem(tr("Default"), QString());
    for (const SourceOption& option : m_options) {
        if (option.kind != listed)
            continue;
        // An application shows as "name (description)" when the description adds something, a
        // device by its description alone. The item's data holds the bare name in both cases, and
        // that is what store() saves.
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
    // When nothing matches, the first entry is taken. For an application that is the first one
    // listed, or no entry at all if the list is empty.
    m_names->setCurrentIndex(std::max(current, 0));
    // Puts the bare name in the field in place of the longer "name (description)" text of the
    // item.
    if (application && !stored.isEmpty())
        m_names->setEditText(stored);
    fillMixOutputs();
    // Stopped first, so a change to a kind without applications ends the repeated questions. A
    // hidden page does not start the timer here; showEvent() does that.
    m_refreshTimer.stop();
    if ((application || kind == SourceChoice::Kind::OutputAndInput) && isVisible())
        m_refreshTimer.start();
    m_filling = false;
}

void SourcePage::fillMixOutputs()
{
    const bool mix = chosenKind() == SourceChoice::Kind::OutputAndInput;
    m_mix->setVisible(mix);
    // Rebuilding the box would wipe out the name the user is typing in it.
    if (!mix || m_mixOutput->hasFocus())
        return;
    // The caller has already raised the flag, so its former value is put back at the end and not
    // simply false.
    const bool filling = std::exchange(m_filling, true);
    // The application field serves two kinds. A name stored for recording one application alone is
    // not taken over as the computer's side of a mix, which then starts with the whole output.
    const QString stored =
        m_config.source.kind == SourceChoice::Kind::OutputAndInput ? m_config.source.application : QString();
    m_mixOutput->clear();
    m_mixOutput->addItem(tr("What the computer plays"), QString());
    for (const SourceOption& option : m_options) {
        if (option.kind == SourceChoice::Kind::Application)
            m_mixOutput->addItem(option.name, option.name);
    }
    if (!stored.isEmpty() && m_mixOutput->findData(stored) < 0)
        m_mixOutput->addItem(stored, stored);
    m_mixOutput->setCurrentIndex(std::max(m_mixOutput->findData(stored), 0));
    m_filling = filling;
}

void SourcePage::store()
{
    SourceChoice choice;
    choice.kind = chosenKind();
    if (choice.kind == SourceChoice::Kind::Stream) {
        choice.url = m_address->text().trimmed();
    } else if (choice.kind == SourceChoice::Kind::Application) {
        // Text equal to an item's label is turned into that item's name: "player (Some song)" is
        // stored as "player". Any other text counts as a typed name and is stored as it stands,
        // without outer spaces.
        const int index = m_names->findText(m_names->currentText());
        choice.application = (index >= 0 ? m_names->itemData(index).toString() : m_names->currentText()).trimmed();
    } else {
        choice.device = m_names->currentData().toString();
    }
    if (choice.kind == SourceChoice::Kind::OutputAndInput) {
        const int index = m_mixOutput->findText(m_mixOutput->currentText());
        choice.application =
            (index >= 0 ? m_mixOutput->itemData(index).toString() : m_mixOutput->currentText()).trimmed();
    }
    // The three boxes are read for every kind, hidden or not, so their settings survive a change
    // to another source and back.
    choice.separateTracks = m_tracks->isChecked();
    choice.removeEcho = m_echo->isChecked();
    choice.reduceNoise = m_noise->isChecked();
    // Taken from the record, since the slider writes it there itself; a default here would reset
    // the balance with the next change of source.
    choice.balance = m_config.source.balance;
    // An application needs a name; until one is given the setting stays as it was.
    if (choice.kind == SourceChoice::Kind::Application && choice.application.isEmpty())
        return;
    // So does a station until its address is one that can be recorded.
    if (choice.kind == SourceChoice::Kind::Stream) {
        const bool good = isStreamAddress(choice.url);
        // An empty field gets no complaint, as the user may not have begun typing. For an address
        // that is not accepted the method returns below, and the source in the record stays the
        // last good one.
        m_addressProblem->setText(good || choice.url.isEmpty()
                ? QString()
                : tr("A station's address begins with http:// or https:// and is at most %1 bytes long.")
                      .arg(kStreamAddressMaxBytes));
        m_addressProblem->setVisible(!m_addressProblem->text().isEmpty());
        if (!good)
            return;
    }
    // Besides saving needless signals, this absorbs the double calls from the combo boxes' two
    // handlers.
    if (choice == m_config.source)
        return;
    m_config.source = choice;
    emit sourceChanged();
}

void SourcePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asks at once, since the list may have changed while the page was hidden and the timer stood
    // still.
    refresh();
    if (chosenKind() == SourceChoice::Kind::Application || chosenKind() == SourceChoice::Kind::OutputAndInput)
        m_refreshTimer.start();
}

void SourcePage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The provider is not asked again and again for a page that nobody sees.
    m_refreshTimer.stop();
}

} // namespace aurevant
