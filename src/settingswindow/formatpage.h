#pragma once

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QSlider;
class QStackedWidget;

namespace aurevant {

struct Config;

// The "Format" page of the settings window: the codec and its quality. Nothing reaches the
// settings record before `store` (the window's "&Close"). Lives in the user-interface thread.
class FormatPage : public QWidget {
    Q_OBJECT
public:
    explicit FormatPage(Config& config, QWidget* parent = nullptr);

    // Shows the settings with their labels.
    void load();
    void store();
    // The MP3 label names the bitrate that the encoder uses at this recording rate.
    void setRecordingRate(std::uint32_t sampleRate);

    static QString bitrateText(int kbps);
    // The label under the Opus slider: "96 kbit/s".
    static QString opusBitrateText(int kbps);
    // Ogg Vorbis's nominal bitrate in kbit/s for quality 0 to 10.
    static int oggKbps(int quality);

private:
    void showMp3Bitrate();
    void showOggBitrate();
    void showOpusBitrate();

    Config& m_config;
    std::uint32_t m_sampleRate = 44100;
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
