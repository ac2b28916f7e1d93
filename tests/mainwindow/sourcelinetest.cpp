/*
 * Checks that a MainWindow shows the source names it knows in the user's language and passes other
 * names through unchanged. A small translator is installed on the application before the window is
 * built, showSource then receives three descriptions, and the tooltip of the source label is
 * compared after each.
 */
#include "mainwindow/mainwindow.h"

#include "base/clock.h"
#include "controls/skinnedlabel.h"
#include "settings/config.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// The capture's English names of the defaults, which the bus keeps, show in the user's language
// beside the title; a device's own description stays as the sound server gives it.
TEST(SourceLine, TheDefaultsAreShownInTheUsersLanguage)
{
    class German : public QTranslator {
    public:
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* text, const char*, int) const override
        {
            // A null string tells Qt that this translator has no entry, so lookups from other
            // classes fall back to their source text.
            if (QByteArray(context) != "aurevant::MainWindow")
                return QString();
            const QByteArray source(text);
            if (source == "Default output")
                return QStringLiteral("Standardausgabe");
            if (source == "Output + %1")
                return QStringLiteral("Ausgabe + %1");
            // This translation leaves out the second line about clicking, which is why the
            // expected tooltips are one line long.
            if (source == "Source: %1\nClick to choose what to record.")
                return QStringLiteral("Quelle: %1");
            return QString();
        }
    };
    German german;
    QCoreApplication::installTranslator(&german);
    Config config;
    SystemClock clock;
    MainWindow window(config, clock);
    auto* line = window.findChild<SkinnedLabel*>(QStringLiteral("sourceLabel"));
    ASSERT_NE(line, nullptr);
    const struct {
        const char* described;
        const char* shown;
    } cases[] = {
        {"Default output", "Quelle: Standardausgabe"},
        {"Output + USB Headset", "Quelle: Ausgabe + USB Headset"},
        {"Built-in Audio Analog Stereo", "Quelle: Built-in Audio Analog Stereo"},
    };
    // In "Output + USB Headset" just the pattern around the device name is translated; the name
    // itself fills %1 as it came.
    for (const auto& c : cases) {
        window.showSource(QString::fromUtf8(c.described));
        EXPECT_EQ(line->toolTip(), QString::fromUtf8(c.shown)) << c.described;
    }
    QCoreApplication::removeTranslator(&german);
}

} // namespace
