#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace aurevant {

class Clock;
class UserMessages;
struct Config;

// The modal "Naming Rules" window: the naming expression, chosen from those used before or
// written anew, the first number of NUM, and an example name that follows the typing. "&Ok" checks and stores into the
// settings record and the list of expressions; Esc leaves both as they were. Lives in the
// user-interface thread, for one showing.
class NamingRulesWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kDefaultExpression = "YY-MM-DD-HH-NN-SS";
    // The counter is added to the start number for each file, so the start number keeps far
    // below the largest int.
    static constexpr int kMaxStartNumber = 999999999;

    NamingRulesWindow(Config& config, QStringList& expressions, const Clock& clock, UserMessages& messages,
        QWidget* parent = nullptr);

    void loadDefault();
    void showExample();
    // Stores and closes, or says what is wrong and stays open.
    void accept() override;

private:
    std::optional<int> startNumber() const;

    Config& m_config;
    QStringList& m_expressions;
    const Clock& m_clock;
    UserMessages& m_messages;
    QComboBox* m_expression = nullptr;
    QLineEdit* m_startNumber = nullptr;
    QLabel* m_example = nullptr;
};

} // namespace aurevant
