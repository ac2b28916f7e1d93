#include "mainwindow/visualrefresh.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// The units of the recording browser: kB up to a megabyte, then MB and GB of three figures.
TEST(FileSizeText, KilobytesUpToOneMegabyteThenThreeFigures)
{
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "File Size: 0 kB"}, {339200, "File Size: 339 kB"}, {999999, "File Size: 999 kB"},
        {1000000, "File Size: 1.00 MB"}, {1572864, "File Size: 1.57 MB"}, {15728640, "File Size: 15.7 MB"},
        {157286400, "File Size: 157 MB"}, {3221225472LL, "File Size: 3.22 GB"}, // past 2 GiB the count must not wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileSizeText(c.bytes).toStdString(), c.text);

    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(fileSizeText(1572864).toStdString(), "File Size: 1,57 MB");
    QLocale::setDefault(previous);
}

} // namespace
