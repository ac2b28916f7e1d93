#pragma once

#include <QString>

namespace aurevant {

// Message boxes as the core asks for them. The main window shows them with QMessageBox;
// tests record them and give the answers.
class UserMessages {
public:
    enum class Icon { Information, Warning, Error, Question };

    virtual ~UserMessages() = default;
    // A box with an OK button only.
    virtual void showMessage(Icon icon, const QString& caption, const QString& text) = 0;
    // A box with Yes and No; true for Yes.
    virtual bool askYesNo(Icon icon, const QString& caption, const QString& text) = 0;
    // A message about a state that may end by itself (a lost sound server): where notices are
    // kept, a later one of the same topic replaces it and withdrawNotice takes it away.
    virtual void showNotice(Icon icon, const QString& caption, const QString& text, const QString& topic)
    {
        (void)topic;
        showMessage(icon, caption, text);
    }
    virtual void withdrawNotice(const QString& topic) { (void)topic; }
};

// Messages nobody is to see (quiet retries, readers that only want a file's content); every
// question is answered No.
class SilentMessages final : public UserMessages {
public:
    void showMessage(Icon, const QString&, const QString&) override { }
    bool askYesNo(Icon, const QString&, const QString&) override { return false; }
};

} // namespace aurevant
