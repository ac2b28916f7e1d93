#include "base/messages.h"
#include "settings/config.h"
#include "settings/settingsfile.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Until the main window exists, messages go to the terminal.
class ConsoleMessages final : public UserMessages {
public:
    void showMessage(Icon, const QString& caption, const QString& text) override
    {
        QTextStream(stderr) << (caption.isEmpty() ? QString() : caption + QStringLiteral(": ")) << text << '\n';
    }
    bool askYesNo(Icon icon, const QString& caption, const QString& text) override
    {
        showMessage(icon, caption, text);
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ConsoleMessages messages;
    Config config;
    loadsettings(QStringLiteral("quorin.xml"), config, messages);
    try {
        savesettings(QStringLiteral("quorin.xml"), config);
    } catch (const SettingsSaveError& error) {
        messages.showMessage(UserMessages::Icon::Error, QString(), error.message());
        return 1;
    }
    return 0;
}
