/*
 * Builds the form that edits how a recording is split and keeps the configuration in step with it.
 * The constructor creates, connects and lays out the controls but does not read the configuration,
 * so load() has to run before the stored values appear. From then on the handlers write changes
 * straight into m_config; the spin fields share storeSpinFields() and the radio buttons
 * storeSplitting(). Typed text, the current-level button and load() set the threshold through
 * setThreshold(), while the slider stores its own position. load() sets off some of these handlers
 * itself, so its m_loading flag and the order of its steps decide what is stored.
 */
#include "settingswindow/splitterpage.h"

#include "settings/config.h"
#include "settings/systemhelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace aurevant {

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

// The button is made without a parent. Adding it to the group's layout later gives it one, and
// sharing that parent is what makes the three radio buttons exclude each other.
QRadioButton* boldRadioButton(const char* name, const QString& text)
{
    auto* button = new QRadioButton(text);
    button->setObjectName(QLatin1String(name));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}

QSlider* makeSlider(const char* name, int minimum, int maximum, int tickInterval)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(minimum, maximum);
    slider->setTickInterval(tickInterval);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// The width limit is measured in the field's own font from a sample as long as the longest
// threshold text plus some slack, so it follows the font size.
QLineEdit* valueText(const char* name, bool editable)
{
    auto* text = new QLineEdit;
    text->setObjectName(QLatin1String(name));
    text->setReadOnly(!editable);
    text->setMaximumWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("-90 dB____")));
    return text;
}

QSpinBox* makeSpinBox(const char* name, int minimum, int maximum)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    return spin;
}

} // namespace

SplitterPage::SplitterPage(Config& config, QWidget* parent) : QWidget(parent), m_config(config)
{
    setObjectName(QStringLiteral("splitterPage"));
    m_noSplit = boldRadioButton("noSplit", tr("Do not split"));
    m_vox = boldRadioButton("vox", tr("Split tracks by silent pauses"));
    m_splitByTime = boldRadioButton("splitByTime", tr("Split tracks by time"));
    // `clicked` comes from the user and not from setChecked(), so load() can set the buttons
    // without storing anything or emitting splittingChanged().
    for (QRadioButton* button : {m_noSplit, m_vox, m_splitByTime})
        connect(button, &QRadioButton::clicked, this, &SplitterPage::storeSplitting);

    m_threshold = makeSlider("threshold", kLowestThresholdDecibels, 0, 10);
    m_thresholdText = valueText("thresholdText", true);
    m_thresholdText->setToolTip(tr("Type the level in dB, from -90 to 0"));
    m_useCurrentLevel = new QPushButton(tr("Use current level"));
    m_useCurrentLevel->setObjectName(QStringLiteral("useCurrentLevel"));
    // In a dialog an auto-default button is pressed by Enter. Here that would replace a threshold
    // just typed into the field with the level being heard.
    m_useCurrentLevel->setAutoDefault(false);
    m_useCurrentLevel->setToolTip(tr("Sets the silence level to the level heard now"));
    m_useCurrentLevel->setEnabled(false);
    m_silence = makeSlider("silence", 0, 60, 3);
    m_silenceText = valueText("silenceText", false);
    // Runs when the slider itself is moved. setThreshold() blocks this signal, because a whole
    // number of dB written back from here would replace the more exact level it has just stored.
    connect(m_threshold, &QSlider::valueChanged, this, [this](int decibels) {
        m_config.threshold = decibelsToLevel(decibels);
        showThreshold();
    });
    connect(m_thresholdText, &QLineEdit::editingFinished, this, &SplitterPage::takeTypedThreshold);
    connect(m_useCurrentLevel, &QPushButton::clicked, this, [this] {
        if (m_currentLevel)
            setThreshold(m_currentLevel());
    });
    // Lowering the silence can also lower the post-roll: its maximum shrinks, the spin box cuts
    // its value and signals, and storeSpinFields() stores the result. With a post-roll of 1500 ms,
    // going down to 1 second leaves 1000 ms.
    connect(m_silence, &QSlider::valueChanged, this, [this](int position) {
        m_config.silenceSeconds = position;
        showSilence();
        limitPostRoll();
    });

    m_deleteShortTracks = new QCheckBox(tr("Delete files shorter than (seconds):"));
    m_deleteShortTracks->setObjectName(QStringLiteral("deleteShortTracks"));
    m_shortestTrack = makeSpinBox("shortestTrack", 1, 100);
    connect(m_deleteShortTracks, &QCheckBox::clicked, this, [this](bool on) {
        m_config.deleteShortTracks = on;
        m_shortestTrack->setEnabled(on);
    });

    m_splitAtTrackChanges = new QCheckBox(tr("Split at track changes"));
    m_splitAtTrackChanges->setObjectName(QStringLiteral("splitAtTrackChanges"));
    m_splitAtTrackChanges->setToolTip(tr("When the player being recorded goes on to another track, a new file "
                                         "begins, named and tagged with the track's title, artist and album"));
    connect(m_splitAtTrackChanges, &QCheckBox::clicked, this, [this](bool on) { m_config.splitAtTrackChanges = on; });
    m_chapters = new QCheckBox(tr("Chapters instead of new files"));
    m_chapters->setObjectName(QStringLiteral("chapters"));
    m_chapters->setToolTip(tr("Marks (M) and track changes become chapters of one file, which players list "
                              "and skip to"));
    m_chapterPassages = new QCheckBox(tr("VOX passages too"));
    m_chapterPassages->setObjectName(QStringLiteral("chapterPassages"));
    m_chapterPassages->setToolTip(tr("Each sound-activated passage becomes a chapter of the same file"));
    // Switching chapters off disables the passages box but leaves its tick and its stored setting
    // alone, so the choice is back when chapters are switched on again.
    connect(m_chapters, &QCheckBox::clicked, this, [this](bool on) {
        m_config.chapters = on;
        m_chapterPassages->setEnabled(on);
    });
    connect(m_chapterPassages, &QCheckBox::clicked, this, [this](bool on) { m_config.chapterPassages = on; });

    m_preRoll = makeSpinBox("preRoll", 0, 2000);
    m_preRoll->setSingleStep(100);
    m_preRoll->setToolTip(tr("How much of what was heard before the sound began starts the file"));
    // The widest limit the silence slider allows, 60 * 1000 = 60000 ms. limitPostRoll() narrows it
    // to the silence actually chosen.
    m_postRoll = makeSpinBox("postRoll", 0, m_silence->maximum() * 1000);
    m_postRoll->setSingleStep(100);
    m_postRoll->setToolTip(tr("How much of the silence that ends a passage ends the file"));

    // Minutes up to what an int of seconds holds; `splitSeconds` clamps the sum.
    m_splitMinutes = makeSpinBox("splitMinutes", 0, kIntMax / 60);
    m_splitSeconds = makeSpinBox("splitSeconds", 0, 59);
    // Connected after the ranges are set: giving m_shortestTrack its minimum of 1 moves its value
    // from 0, and that signal must not write the fields of an unloaded page into the
    // configuration.
    for (QSpinBox* spin : {m_shortestTrack, m_preRoll, m_postRoll, m_splitMinutes, m_splitSeconds})
        connect(spin, &QSpinBox::valueChanged, this, &SplitterPage::storeSpinFields);

    auto* group = new QGroupBox(tr("Splitter Settings"));
    auto* grid = new QGridLayout(group);
    // `row` is advanced by the last widget added to a grid row, so a new widget at the end of a
    // row has to take over the increment.
    int row = 0;
    grid->addWidget(m_noSplit, row++, 0, 1, 4);
    grid->addWidget(m_vox, row++, 0, 1, 4);
    grid->addWidget(new QLabel(tr("Silence level (dB):")), row, 0);
    grid->addWidget(m_threshold, row, 1);
    grid->addWidget(m_thresholdText, row, 2);
    grid->addWidget(m_useCurrentLevel, row++, 3);
    grid->addWidget(new QLabel(tr("Seconds of silence:")), row, 0);
    grid->addWidget(m_silence, row, 1);
    grid->addWidget(m_silenceText, row++, 2);
    auto* preRoll = new QHBoxLayout;
    preRoll->addWidget(new QLabel(tr("Pre-roll (ms):")));
    preRoll->addWidget(m_preRoll);
    preRoll->addSpacing(12);
    preRoll->addWidget(new QLabel(tr("Post-roll (ms):")));
    preRoll->addWidget(m_postRoll);
    preRoll->addStretch();
    grid->addLayout(preRoll, row++, 0, 1, 4);
    auto* shortest = new QHBoxLayout;
    shortest->addWidget(m_deleteShortTracks);
    shortest->addWidget(m_shortestTrack);
    shortest->addStretch();
    grid->addLayout(shortest, row++, 0, 1, 4);
    grid->addWidget(m_splitByTime, row++, 0, 1, 4);
    auto* length = new QHBoxLayout;
    length->addWidget(new QLabel(tr("Split recordings by :")));
    length->addWidget(m_splitMinutes);
    length->addWidget(new QLabel(tr("min.")));
    length->addWidget(m_splitSeconds);
    length->addWidget(new QLabel(tr("sec.")));
    length->addStretch();
    grid->addLayout(length, row++, 0, 1, 4);
    auto* tracks = new QHBoxLayout;
    tracks->addWidget(m_splitAtTrackChanges);
    tracks->addSpacing(12);
    tracks->addWidget(m_chapters);
    tracks->addWidget(m_chapterPassages);
    tracks->addStretch();
    grid->addLayout(tracks, row++, 0, 1, 4);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    layout->addStretch();
}

void SplitterPage::load()
{
    // setValue() signals as typing does, and storeSpinFields() writes the five spin fields
    // together. Without the flag, the first field to change would overwrite stored values that
    // have not been shown yet.
    m_loading = true;
    m_deleteShortTracks->setChecked(m_config.deleteShortTracks);
    m_shortestTrack->setValue(m_config.shortestTrackSeconds);
    m_shortestTrack->setEnabled(m_config.deleteShortTracks);
    m_preRoll->setValue(m_config.preRollMs);
    m_splitAtTrackChanges->setChecked(m_config.splitAtTrackChanges);
    m_chapters->setChecked(m_config.chapters);
    m_chapterPassages->setChecked(m_config.chapterPassages);
    m_chapterPassages->setEnabled(m_config.chapters);
    // The buttons exclude each other: with both set in the file, the split by time holds.
    m_vox->setChecked(m_config.vox);
    m_splitByTime->setChecked(m_config.splitByTime);
    m_noSplit->setChecked(!m_config.vox && !m_config.splitByTime);
    // Read back after the split by time has had its turn: if both were set, checking that button
    // has unchecked this one, and the configuration must agree with what is shown.
    m_config.vox = m_vox->isChecked();
    setThreshold(m_config.threshold);
    // If this moves the slider, its handler stores the position, which is held to 0..60: a stored
    // 90 becomes 60.
    m_silence->setValue(m_config.silenceSeconds);
    // A stored value equal to a slider's position changes nothing, so the texts are set here too.
    showThreshold();
    showSilence();
    // The maximum has to be in place before the value. A limit left from a shorter silence would
    // cut the stored post-roll; with 2 seconds of silence up to 2000 ms can be shown.
    limitPostRoll();
    m_postRoll->setValue(m_config.postRollMs);
    // A length of 125 seconds is shown as 2 min. 5 sec.; storeSpinFields() puts the two together
    // again.
    m_splitMinutes->setValue(m_config.splitSeconds / 60);
    m_splitSeconds->setValue(m_config.splitSeconds % 60);
    m_loading = false;
}

void SplitterPage::storeSpinFields()
{
    if (m_loading)
        return;
    m_config.splitSeconds = splitSeconds(m_splitMinutes->value(), m_splitSeconds->value());
    m_config.shortestTrackSeconds = m_shortestTrack->value();
    m_config.preRollMs = m_preRoll->value();
    m_config.postRollMs = m_postRoll->value();
}

int SplitterPage::splitSeconds(int minutes, int seconds)
{
    // Added up in 64 bits because the largest fields exceed an int: 35791394 minutes and 59
    // seconds make 2147483699, which is clamped to 2147483647. Zero minutes and zero seconds give
    // 1.
    const std::int64_t total = static_cast<std::int64_t>(minutes) * 60 + seconds;
    return static_cast<int>(std::clamp<std::int64_t>(total, 1, kIntMax));
}

std::optional<double> SplitterPage::thresholdDecibels(const QString& text)
{
    // The unit is cut off first and the rest trimmed again, so "-40 dB" and "-40dB" both leave
    // "-40". A number outside the range is clamped and not refused: "-120" gives -90 and "6" gives
    // 0.
    QString number = text.trimmed();
    if (number.endsWith(QLatin1String("dB"), Qt::CaseInsensitive))
        number.chop(2);
    // Whatever the locale: a decimal comma, a typographic minus.
    number = number.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).replace(QChar(0x2212), QLatin1Char('-'));
    bool ok = false;
    const double decibels = QLocale::c().toDouble(number, &ok);
    // The conversion also accepts words for infinity and not-a-number. Infinity would be clamped
    // to a plausible level and not-a-number would pass through the clamp, so both are turned away
    // here.
    if (!ok || !std::isfinite(decibels))
        return std::nullopt;
    return std::clamp(decibels, double(kLowestThresholdDecibels), 0.0);
}

void SplitterPage::setCurrentLevelSource(std::function<int()> currentLevel)
{
    m_currentLevel = std::move(currentLevel);
    m_useCurrentLevel->setEnabled(static_cast<bool>(m_currentLevel));
}

void SplitterPage::setThreshold(int level)
{
    // At least 1, since a level of 0 has no finite value in dB. A current level of 0, heard in
    // silence, is therefore stored as 1.
    m_config.threshold = std::clamp(level, 1, 32768);
    {
        const QSignalBlocker blocker(m_threshold);
        m_threshold->setValue(levelToDecibels(m_config.threshold));
    }
    showThreshold();
}

void SplitterPage::takeTypedThreshold()
{
    // Text that is not a number leaves the setting as it was, and the field goes back to showing
    // the stored threshold.
    if (const std::optional<double> decibels = thresholdDecibels(m_thresholdText->text()))
        setThreshold(decibelsToLevel(*decibels));
    else
        showThreshold();
}

void SplitterPage::storeSplitting()
{
    // With both flags false there is no split, so m_noSplit needs no setting of its own. They are
    // stored before the signal, so a receiver already reads the new choice.
    m_config.vox = m_vox->isChecked();
    m_config.splitByTime = m_splitByTime->isChecked();
    emit splittingChanged();
}

void SplitterPage::showThreshold()
{
    m_thresholdText->setText(QString::number(levelToDecibels(m_config.threshold)) + QStringLiteral(" dB"));
}

void SplitterPage::showSilence()
{
    m_silenceText->setText(tr("%1 sec").arg(m_silence->value()));
}

void SplitterPage::limitPostRoll()
{
    m_postRoll->setMaximum(m_silence->value() * 1000);
}

} // namespace aurevant
