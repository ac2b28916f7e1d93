#pragma once

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QSlider;
class QStackedWidget;

namespace aurevant {

struct Config;

// The "Format" page of the settings window: the codec and its quality, each written to the
// settings record as it is changed. Lives in the user-interface thread.
class FormatPage : public QWidget {
    Q_OBJECT
public:
    explicit FormatPage(Config& config, QWidget* parent = nullptr);

    // Shows the settings with their labels.
    void load();
    // The MP3 label names the bitrate that the encoder uses at this recording rate.
    void setRecordingRate(std::uint32_t sampleRate);

    static QString bitrateText(int kbps);
    // The label under the Opus slider: "96 kbit/s".
    static QString opusBitrateText(int kbps);
    // Ogg Vorbis's nominal bitrate in kbit/s for quality 0 to 10.
    static int oggKbps(int quality);

signals:
    // The codec or its quality was changed (stored in the settings record already).
    void formatChanged();

private:
    void store();
    void showMp3Bitrate();
    void showOggBitrate();
    void showOpusBitrate();

    Config& m_config;
    std::uint32_t m_sampleRate = 44100;
    // The controls are set one by one from the record, which must not take their halfway state.
    bool m_loading = false;
    QComboBox* m_codec = nullptr;
    QStackedWidget* m_codecPages = nullptr;
    QSlider* m_mp3Quality = nullptr;
    QLabel* m_mp3Bitrate = nullptr;
    QSlider* m_oggQuality = nullptr;
    QLabel* m_oggBitrate = nullptr;
    QSlider* m_flacLevel = nullptr;
    QSlider* m_opusBitrate = nullptr;
    QLabel* m_opusBitrateLabel = nullptr;
};

} // namespace aurevant
