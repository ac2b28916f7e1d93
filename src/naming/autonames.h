#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace aurevant {

// The texts a name takes as they are: a scheduled event's name and the title and artist of the
// track being recorded; empty when there is none.
struct NameTexts {
    QString event;
    QString title;
    QString artist;
};

// Expands a naming expression for the instant `when`. Tokens, found in this order, each in the
// text the ones before left: YY (year, 4 digits), MM (month name), DD (day), YS (year,
// 2 digits), MN (month number), DW (day name), HH, NN, SS (24-hour time), NUM (number, at least
// 3 digits); then EVENT (event name), TITLE and ARTIST (the track's) in one pass from the left,
// so that none of those texts is ever altered. Names come from `locale`. An empty EVENT, TITLE or
// ARTIST takes with it the brackets around it and the separators (spaces, "-", "_", ".", …) it
// would leave; the name never starts or ends with a space or a separator, and may be empty.
QString expandNameExpression(const QString& expression, const NameTexts& texts, int number, const QDateTime& when,
    const QLocale& locale = QLocale());
inline QString expandNameExpression(const QString& expression, const QString& eventName, int number,
    const QDateTime& when, const QLocale& locale = QLocale())
{
    return expandNameExpression(expression, NameTexts{eventName, {}, {}}, number, when, locale);
}

// A generated name as a file name: a "/" would move the file into another folder, so it
// becomes "_". Characters that cannot be in a file name at all are dropped, and so are spaces
// and separators at either end (a leading dot would hide the file).
QString safeFileName(const QString& name);

// Whether the expression uses the counter.
bool usesNumber(const QString& expression);

// The highest number that files in `folder` named by `expression` carry for its NUM; -1 for
// none, or when the expression has no NUM.
int highestNumberInFolder(const QString& folder, const QString& expression);

// The path itself when no file has that name; otherwise the first free one of "name (2).ext",
// "name (3).ext", … in the same folder. A file may still appear before it is created; the
// caller creates it exclusively.
QString unusedFileName(const QString& path);

} // namespace aurevant
