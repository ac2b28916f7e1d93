#pragma once

#include "base/sourcechoice.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QRadioButton;
class QSpinBox;

namespace aurevant {

struct Config;

// The "Source" page of the settings window: what the computer plays, an input, both together,
// one application, or an internet radio station, with the device, application or address, and how many minutes of it
// are kept to be saved afterwards. What the server offers is asked for away from this thread (the provider may wait for
// the server), and again every few seconds while the page shows the applications, which come and go. For the mix:
// whether the output's side is the whole output or one application, each source in a file of its own, the echo taken
// out of the microphone, and the balance of the two. A change is stored at once and told by `sourceChanged` (the
// balance by `balanceChanged`, which needs no new capture). Lives in the user-interface thread.
class SourcePage : public QWidget {
    Q_OBJECT
public:
    using OptionsProvider = std::function<std::vector<SourceOption>()>;
    static constexpr int kRefreshMs = 2000;

    explicit SourcePage(Config& config, QWidget* parent = nullptr);

    // Called on a pool thread; nothing is listed without one.
    void setOptionsProvider(OptionsProvider provider) { m_provider = std::move(provider); }
    // Shows the setting, and asks for what the server offers now.
    void load();
    // Asks for what the server offers now; the lists follow when it answers.
    void refresh();

signals:
    void sourceChanged();
    // The mix's balance changed (Config::source.balance).
    void balanceChanged();
    // The minutes of the source kept for "Save the last minutes" changed.
    void replayChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showOptions(const std::vector<SourceOption>& options);
    void fillNames();
    void fillMixOutputs();
    void store();
    SourceChoice::Kind chosenKind() const;

    Config& m_config;
    OptionsProvider m_provider;
    std::vector<SourceOption> m_options;
    QRadioButton* m_kinds[5] = {};
    QLabel* m_nameLabel = nullptr;
    QComboBox* m_names = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_addressProblem = nullptr; // why the address typed is not stored
    QSpinBox* m_replayMinutes = nullptr;
    QGroupBox* m_mix = nullptr;
    QComboBox* m_mixOutput = nullptr; // the whole output, or one application
    QCheckBox* m_tracks = nullptr;
    QCheckBox* m_echo = nullptr;
    QCheckBox* m_noise = nullptr;
    QSlider* m_balance = nullptr;
    QLabel* m_balanceText = nullptr;
    QTimer m_refreshTimer;
    bool m_filling = false;
    int m_asked = 0; // answers to older questions are dropped
};

} // namespace aurevant
