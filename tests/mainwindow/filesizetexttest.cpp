#include "mainwindow/visualrefresh.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

TEST(FileSizeText, KilobytesUpToOneMegabyteThenMegabytes)
{
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "File Size: 0 Kb"}, {1048576, "File Size: 1024 Kb"}, {1048577, "File Size: 1 Mb"},
        {1572864, "File Size: 1.5 Mb"}, {10485760, "File Size: 10 Mb"},
        {3221225472LL, "File Size: 3.07e+03 Mb"}, // past 2 GiB the count must not wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileSizeText(c.bytes).toStdString(), c.text);

    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(fileSizeText(1572864).toStdString(), "File Size: 1,5 Mb");
    QLocale::setDefault(previous);
}

} // namespace
