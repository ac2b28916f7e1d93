/*
 * Edits the codec and its quality through one list, four sliders and a stack of panels, all
 * working on a settings record held by reference, which must outlive the page. load() carries the
 * record into the controls with m_loading raised. A change by the user runs the other way: the
 * slider's label slot refreshes the text, then store() copies all controls into the record and
 * emits formatChanged(). The list's index serves as codec number and as panel number, so list,
 * panels and record must keep the same order.
 */
#include "settingswindow/formatpage.h"

#include "settings/config.h"
#include "writers/codectable.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace aurevant {

namespace {

// The record counts MP3 bitrates opposite to the slider: position 10 is index 0 and position 0 is
// index 10. Reading and writing both subtract from this number, so they must change together.
constexpr int kLowestMp3Index = 10;
// Indexed by Ogg quality. Its size also sets the slider's maximum, so 11 entries give positions 0
// to 10.
constexpr std::array<int, 11> kOggKbps{64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};
constexpr int kOpusStepKbps = 8;
constexpr int kOpusTickKbps = 32;

// A page step of 1 replaces Qt's default of 10, which would cross a whole 0 to 10 slider in one
// jump. The slider has no parent until a layout takes it.
QSlider* makeSlider(const char* name, int maximum)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(0, maximum);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// One codec's settings: a group with a caption, a slider and the label under it.
QWidget* codecSettings(const QString& caption, const QString& sliderLabel, QSlider* slider, QLabel* valueLabel)
{
    auto* group = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(new QLabel(sliderLabel));
    layout->addWidget(slider);
    // Null for FLAC, whose panel has no label under the slider.
    if (valueLabel)
        layout->addWidget(valueLabel);
    layout->addStretch();
    return group;
}

} // namespace

FormatPage::FormatPage(Config& config, QWidget* parent) : QWidget(parent), m_config(config)
{
    m_codec = new QComboBox;
    m_codec->setObjectName(QStringLiteral("codec"));
    // Added in codec order, so that an item's index is the codec number that store() writes.
    for (int codec = 0; codec < kCodecCount; ++codec)
        m_codec->addItem(codecInfo(codec).listName);
    auto* codecGroup = new QGroupBox(tr("Select audio codec:"));
    (new QVBoxLayout(codecGroup))->addWidget(m_codec);

    m_mp3Quality = makeSlider("mp3Quality", kLowestMp3Index);
    // A first text until load() or a slider movement computes the real one.
    m_mp3Bitrate = new QLabel(bitrateText(128));
    m_mp3Bitrate->setObjectName(QStringLiteral("mp3Bitrate"));
    m_oggQuality = makeSlider("oggQuality", static_cast<int>(kOggKbps.size()) - 1);
    m_oggBitrate = new QLabel(bitrateText(128));
    m_oggBitrate->setObjectName(QStringLiteral("oggBitrate"));
    m_flacLevel = makeSlider("flacLevel", 8);
    m_opusBitrate = makeSlider("opusBitrate", kMaxOpusKbps);
    m_opusBitrate->setMinimum(kMinOpusKbps);
    // Steps apply to keys and clicks; dragging can still stop between them, for example at 97.
    m_opusBitrate->setSingleStep(kOpusStepKbps);
    m_opusBitrate->setPageStep(kOpusTickKbps);
    m_opusBitrate->setTickInterval(kOpusTickKbps);
    m_opusBitrateLabel = new QLabel(opusBitrateText(96));
    m_opusBitrateLabel->setObjectName(QStringLiteral("opusBitrateLabel"));
    // Qt calls slots in the order they were connected, so each label is current before store()
    // emits formatChanged().
    connect(m_mp3Quality, &QSlider::valueChanged, this, &FormatPage::showMp3Bitrate);
    connect(m_oggQuality, &QSlider::valueChanged, this, &FormatPage::showOggBitrate);
    connect(m_opusBitrate, &QSlider::valueChanged, this, &FormatPage::showOpusBitrate);

    // One page per codec, in codec order; WAV has nothing to set.
    m_codecPages = new QStackedWidget;
    m_codecPages->addWidget(codecSettings(tr("MP3 Settings"), tr("Select Output Quality"), m_mp3Quality, m_mp3Bitrate));
    m_codecPages->addWidget(codecSettings(tr("OGG Settings"), tr("Select Output Quality"), m_oggQuality, m_oggBitrate));
    // Holds WAV's place at index 2. Without it codec 3, FLAC, would show the Opus panel and codec
    // 4 none.
    m_codecPages->addWidget(new QWidget);
    m_codecPages->addWidget(codecSettings(tr("FLAC Settings"), tr("Compression level:"), m_flacLevel, nullptr));
    m_codecPages->addWidget(codecSettings(tr("Opus Settings"), tr("Bitrate:"), m_opusBitrate, m_opusBitrateLabel));
    connect(m_codec, &QComboBox::currentIndexChanged, m_codecPages, &QStackedWidget::setCurrentIndex);
    // Connected after the list is filled and the Opus range is set: both can emit change signals,
    // which would write the controls' initial values into the record.
    connect(m_codec, &QComboBox::currentIndexChanged, this, &FormatPage::store);
    for (QSlider* slider : {m_mp3Quality, m_oggQuality, m_flacLevel, m_opusBitrate})
        connect(slider, &QSlider::valueChanged, this, &FormatPage::store);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(codecGroup);
    layout->addWidget(m_codecPages);
    layout->addStretch();
}

void FormatPage::load()
{
    // Setting a control emits the same signals as a user's change. Without the flag, the first one
    // would make store() overwrite settings not yet shown with the old slider positions.
    m_loading = true;
    m_codec->setCurrentIndex(validCodecIndex(m_config.codec));
    // An unchanged index emits no signal, so the panel is chosen here as well.
    m_codecPages->setCurrentIndex(m_codec->currentIndex());
    // Index 3 puts the slider at 7; store() turns 7 back into 3.
    m_mp3Quality->setValue(kLowestMp3Index - m_config.mp3BitrateIndex);
    m_oggQuality->setValue(m_config.oggQuality);
    m_flacLevel->setValue(m_config.flacLevel);
    m_opusBitrate->setValue(m_config.opusKbps);
    // A stored value equal to a slider's position changes nothing, so the labels are set here too.
    showMp3Bitrate();
    showOggBitrate();
    showOpusBitrate();
    m_loading = false;
}

void FormatPage::store()
{
    if (m_loading)
        return;
    m_config.opusKbps = m_opusBitrate->value();
    m_config.flacLevel = m_flacLevel->value();
    m_config.oggQuality = m_oggQuality->value();
    m_config.mp3BitrateIndex = kLowestMp3Index - m_mp3Quality->value();
    m_config.codec = m_codec->currentIndex();
    // Emitted after the last assignment, so receivers find the complete new state in the record.
    emit formatChanged();
}

// Touches the MP3 label alone, as the other labels do not depend on the sample rate. No setting
// changes.
void FormatPage::setRecordingRate(std::uint32_t sampleRate)
{
    m_sampleRate = sampleRate;
    showMp3Bitrate();
}

QString FormatPage::bitrateText(int kbps)
{
    return tr("Bitrate: ~ %1Kbit").arg(kbps);
}

QString FormatPage::opusBitrateText(int kbps)
{
    return tr("%1 kbit/s").arg(kbps);
}

// Clamped before indexing: quality 4 gives 128, while -1 gives 64 and 12 gives 500.
int FormatPage::oggKbps(int quality)
{
    return kOggKbps[static_cast<std::size_t>(std::clamp(quality, 0, static_cast<int>(kOggKbps.size()) - 1))];
}

void FormatPage::showMp3Bitrate()
{
    m_mp3Bitrate->setText(bitrateText(mp3Kbps(kLowestMp3Index - m_mp3Quality->value(), m_sampleRate)));
}

void FormatPage::showOggBitrate()
{
    m_oggBitrate->setText(bitrateText(oggKbps(m_oggQuality->value())));
}

void FormatPage::showOpusBitrate()
{
    m_opusBitrateLabel->setText(opusBitrateText(m_opusBitrate->value()));
}

} // namespace aurevant
