#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace aurevant {

struct Config;

// The "Splitter" page of the settings window: no split, VOX or split by time, the VOX threshold,
// silence and pre-roll, and the shortest track kept. The radio buttons, sliders and check box
// write their settings at once; the four spin fields on `store` (the window's "&Close"). Lives in
// the user-interface thread.
class SplitterPage : public QWidget {
    Q_OBJECT
public:
    explicit SplitterPage(Config& config, QWidget* parent = nullptr);

    // Shows the settings with their texts.
    void load();
    void store();

    // Minutes and seconds as a split length in seconds: at least 1, at most what an int holds.
    static int splitSeconds(int minutes, int seconds);

signals:
    // VOX or the split by time was switched.
    void splittingChanged();

private:
    void storeSplitting();
    void showThreshold();
    void showSilence();

    Config& m_config;
    QRadioButton* m_noSplit = nullptr;
    QRadioButton* m_vox = nullptr;
    QRadioButton* m_splitByTime = nullptr;
    QSlider* m_threshold = nullptr;
    QLineEdit* m_thresholdText = nullptr;
    QSlider* m_silence = nullptr;
    QLineEdit* m_silenceText = nullptr;
    QCheckBox* m_deleteShortTracks = nullptr;
    QSpinBox* m_shortestTrack = nullptr;
    QSpinBox* m_preRoll = nullptr;
    QSpinBox* m_splitMinutes = nullptr;
    QSpinBox* m_splitSeconds = nullptr;
};

} // namespace aurevant
