#include "settingswindow/splitterpage.h"

#include "settings/config.h"
#include "settings/systemhelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace aurevant {

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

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

QLineEdit* readOnlyText(const char* name)
{
    auto* text = new QLineEdit;
    text->setObjectName(QLatin1String(name));
    text->setReadOnly(true);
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
    m_noSplit = boldRadioButton("noSplit", QStringLiteral("Do not split"));
    m_vox = boldRadioButton("vox", QStringLiteral("Split tracks by silent pauses"));
    m_splitByTime = boldRadioButton("splitByTime", QStringLiteral("Split tracks by time"));
    for (QRadioButton* button : {m_noSplit, m_vox, m_splitByTime})
        connect(button, &QRadioButton::clicked, this, &SplitterPage::storeSplitting);

    m_threshold = makeSlider("threshold", 1, 32768, 1500);
    m_thresholdText = readOnlyText("thresholdText");
    m_silence = makeSlider("silence", 0, 60, 3);
    m_silenceText = readOnlyText("silenceText");
    connect(m_threshold, &QSlider::valueChanged, this, [this](int position) {
        m_config.threshold = position;
        showThreshold();
    });
    connect(m_silence, &QSlider::valueChanged, this, [this](int position) {
        m_config.silenceSeconds = position;
        showSilence();
    });

    m_deleteShortTracks = new QCheckBox(QStringLiteral("Delete files shorter than (seconds):"));
    m_deleteShortTracks->setObjectName(QStringLiteral("deleteShortTracks"));
    m_shortestTrack = makeSpinBox("shortestTrack", 1, 100);
    connect(m_deleteShortTracks, &QCheckBox::clicked, this, [this](bool on) {
        m_config.deleteShortTracks = on;
        m_shortestTrack->setEnabled(on);
    });

    m_preRoll = makeSpinBox("preRoll", 0, 2000);
    m_preRoll->setSingleStep(100);
    m_preRoll->setToolTip(QStringLiteral("How much of what was heard before the sound began starts the file"));

    // Minutes up to what an int of seconds holds; `splitSeconds` clamps the sum.
    m_splitMinutes = makeSpinBox("splitMinutes", 0, kIntMax / 60);
    m_splitSeconds = makeSpinBox("splitSeconds", 0, 59);

    auto* group = new QGroupBox(QStringLiteral("Splitter Settings"));
    auto* grid = new QGridLayout(group);
    int row = 0;
    grid->addWidget(m_noSplit, row++, 0, 1, 3);
    grid->addWidget(m_vox, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Silence level (dB):")), row, 0);
    grid->addWidget(m_threshold, row, 1);
    grid->addWidget(m_thresholdText, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Seconds of silence:")), row, 0);
    grid->addWidget(m_silence, row, 1);
    grid->addWidget(m_silenceText, row++, 2);
    auto* preRoll = new QHBoxLayout;
    preRoll->addWidget(new QLabel(QStringLiteral("Pre-roll (ms):")));
    preRoll->addWidget(m_preRoll);
    preRoll->addStretch();
    grid->addLayout(preRoll, row++, 0, 1, 3);
    auto* shortest = new QHBoxLayout;
    shortest->addWidget(m_deleteShortTracks);
    shortest->addWidget(m_shortestTrack);
    shortest->addStretch();
    grid->addLayout(shortest, row++, 0, 1, 3);
    grid->addWidget(m_splitByTime, row++, 0, 1, 3);
    auto* length = new QHBoxLayout;
    length->addWidget(new QLabel(QStringLiteral("Split recordings by :")));
    length->addWidget(m_splitMinutes);
    length->addWidget(new QLabel(QStringLiteral("min.")));
    length->addWidget(m_splitSeconds);
    length->addWidget(new QLabel(QStringLiteral("sec.")));
    length->addStretch();
    grid->addLayout(length, row++, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    layout->addStretch();
}

void SplitterPage::load()
{
    m_deleteShortTracks->setChecked(m_config.deleteShortTracks);
    m_shortestTrack->setValue(m_config.shortestTrackSeconds);
    m_shortestTrack->setEnabled(m_config.deleteShortTracks);
    m_preRoll->setValue(m_config.preRollMs);
    // The buttons exclude each other: with both set in the file, the split by time holds.
    m_vox->setChecked(m_config.vox);
    m_splitByTime->setChecked(m_config.splitByTime);
    m_noSplit->setChecked(!m_config.vox && !m_config.splitByTime);
    m_config.vox = m_vox->isChecked();
    m_threshold->setValue(m_config.threshold);
    m_silence->setValue(m_config.silenceSeconds);
    // A stored value equal to a slider's position changes nothing, so the texts are set here too.
    showThreshold();
    showSilence();
    m_splitMinutes->setValue(m_config.splitSeconds / 60);
    m_splitSeconds->setValue(m_config.splitSeconds % 60);
}

void SplitterPage::store()
{
    m_config.splitSeconds = splitSeconds(m_splitMinutes->value(), m_splitSeconds->value());
    m_config.shortestTrackSeconds = m_shortestTrack->value();
    m_config.preRollMs = m_preRoll->value();
}

int SplitterPage::splitSeconds(int minutes, int seconds)
{
    const std::int64_t total = static_cast<std::int64_t>(minutes) * 60 + seconds;
    return static_cast<int>(std::clamp<std::int64_t>(total, 1, kIntMax));
}

void SplitterPage::storeSplitting()
{
    m_config.vox = m_vox->isChecked();
    m_config.splitByTime = m_splitByTime->isChecked();
    emit splittingChanged();
}

void SplitterPage::showThreshold()
{
    m_thresholdText->setText(QString::number(levelToDecibels(m_threshold->value())) + QStringLiteral(" dB"));
}

void SplitterPage::showSilence()
{
    m_silenceText->setText(QString::number(m_silence->value()) + QStringLiteral(" sec"));
}

} // namespace aurevant
