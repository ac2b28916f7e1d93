#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace aurevant {

struct Config;

// The "Splitter" page of the settings window: no split, VOX or split by time, the VOX threshold,
// silence, pre-roll and post-roll, and the shortest track kept. The radio buttons, sliders, the
// threshold's dB field, check boxes and spin fields write their settings at once. The threshold is
// stored as a sample level and moved in dB; the post-roll goes up to the silence time. Lives in the
// user-interface thread.
class SplitterPage : public QWidget {
    Q_OBJECT
public:
    explicit SplitterPage(Config& config, QWidget* parent = nullptr);

    // Shows the settings with their texts.
    void load();

    // Minutes and seconds as a split length in seconds: at least 1, at most what an int holds.
    static int splitSeconds(int minutes, int seconds);

    // The threshold slider's range in dB.
    static constexpr int kLowestThresholdDecibels = -90;
    // The threshold typed in dB ("-40", "-40 dB", "-40,5"), brought into the slider's range;
    // nothing when the text is not a number.
    static std::optional<double> thresholdDecibels(const QString& text);

    // Where "Use current level" reads the peak being heard now (0..32767); called on this
    // thread. Without one the button is disabled.
    void setCurrentLevelSource(std::function<int()> currentLevel);

signals:
    // VOX or the split by time was switched.
    void splittingChanged();

private:
    void storeSpinFields();
    void storeSplitting();
    // Stores a threshold level and puts the slider at its dB without storing the slider's own.
    void setThreshold(int level);
    void takeTypedThreshold();
    void showThreshold();
    void showSilence();
    void limitPostRoll();

    Config& m_config;
    // The fields are set one by one from the record, which must not take their halfway state.
    bool m_loading = false;
    QRadioButton* m_noSplit = nullptr;
    QRadioButton* m_vox = nullptr;
    QRadioButton* m_splitByTime = nullptr;
    QSlider* m_threshold = nullptr;
    QLineEdit* m_thresholdText = nullptr;
    QPushButton* m_useCurrentLevel = nullptr;
    std::function<int()> m_currentLevel;
    QSlider* m_silence = nullptr;
    QLineEdit* m_silenceText = nullptr;
    QCheckBox* m_deleteShortTracks = nullptr;
    QSpinBox* m_shortestTrack = nullptr;
    QSpinBox* m_preRoll = nullptr;
    QSpinBox* m_postRoll = nullptr;
    QCheckBox* m_splitAtTrackChanges = nullptr;
    QCheckBox* m_chapters = nullptr;
    QCheckBox* m_chapterPassages = nullptr;
    QSpinBox* m_splitMinutes = nullptr;
    QSpinBox* m_splitSeconds = nullptr;
};

} // namespace aurevant
