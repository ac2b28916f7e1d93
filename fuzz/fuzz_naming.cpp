// Any text as a naming expression and an event name: the expansion, and the file name made of it,
// which must never leave the folder.
#include "naming/autonames.h"

#include <QDateTime>
#include <QLocale>

#include <cstdlib>

using namespace aurevant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = text.indexOf(QChar(u'\n'));
    const QString expression = split < 0 ? text : text.left(split);
    const QString eventName = split < 0 ? QString() : text.mid(split + 1);
    const QDateTime when(QDate(2026, 12, 15), QTime(20, 5, 9));
    const QString name = safeFileName(expandNameExpression(expression, eventName, 100, when, QLocale::c()));
    if (name.contains(QChar(u'/')) || name.contains(QChar(u'\0')))
        std::abort();
    return 0;
}
