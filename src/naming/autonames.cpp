/*
 * Builds file names from an expression and finds a path not yet taken. Expansion runs in two
 * stages: date, time and counter tokens are replaced one after another over the whole text, then
 * the event and track texts go in by a single scan. The other functions are independent helpers
 * that work on plain strings, and only unusedFileName looks at the disk.
 */
#include "naming/autonames.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace aurevant {

namespace {

// Replaces the tokens in one scan from the left: what a replacement puts in is never scanned again.
QString replaceInOnePass(const QString& text, std::initializer_list<std::pair<QString, const QString&>> replacements)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [token, value] : replacements) {
            // The first listed token that matches at this position wins. The position then moves
            // past the token in the source text, so a title that reads "ARTIST" is copied as it
            // is.
            if (QStringView(text).sliced(at).startsWith(token, Qt::CaseSensitive)) {
                result += value;
                at += token.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result += text.at(at++);
    }
    return result;
}

} // namespace

QString expandNameExpression(
    const QString& expression, const NameTexts& texts, int number, const QDateTime& when, const QLocale& locale)
{
    const QDate date = when.date();
    const QTime time = when.time();
    const auto twoDigits = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };

    QString counter = QString::number(number);
    // Pads to three digits without cutting longer numbers: 7 becomes "007", 1234 stays.
    while (counter.size() < 3)
        counter.prepend(QLatin1Char('0'));

    // The order settles overlaps: in "YYS" the YY is taken first, leaving the year and an S, and
    // YS finds nothing.
    const std::pair<QString, QString> replacements[] = {
        {QStringLiteral("YY"), QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'))},
        {QStringLiteral("MM"), locale.monthName(date.month(), QLocale::ShortFormat)},
        {QStringLiteral("DD"), twoDigits(date.day())},
        {QStringLiteral("YS"), twoDigits(date.year() % 100)},
        {QStringLiteral("MN"), twoDigits(date.month())},
        {QStringLiteral("DW"), locale.dayName(date.dayOfWeek(), QLocale::ShortFormat)},
        {QStringLiteral("HH"), twoDigits(time.hour())},
        {QStringLiteral("NN"), twoDigits(time.minute())},
        {QStringLiteral("SS"), twoDigits(time.second())},
        {QStringLiteral("NUM"), counter},
    };

    QString result = expression;
    // Tokens are replaced wherever their letters stand, even inside a word: "CLASS" becomes "CLA"
    // and the seconds. EVENT, TITLE and ARTIST contain none of these tokens, so they reach the
    // second stage whole.
    for (const auto& [token, value] : replacements)
        result.replace(token, value, Qt::CaseSensitive);
    return replaceInOnePass(result,
        {{QStringLiteral("EVENT"), texts.event}, {QStringLiteral("TITLE"), texts.title},
            {QStringLiteral("ARTIST"), texts.artist}});
}

QString safeFileName(const QString& name)
{
    QString result = name;
    result.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A null character would end the path early in system calls.
    result.remove(QChar(u'\0'));
    return result;
}

bool usesNumber(const QString& expression)
{
    // Matches the same way as the expansion, so "NUMBER" counts as well.
    return expression.contains(QStringLiteral("NUM"), Qt::CaseSensitive);
}

QString unusedFileName(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    // Only the last suffix is split off: "a.b.mp3" leads to "a.b (2).mp3".
    const QString stem = info.dir().filePath(info.completeBaseName());
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Counting has no upper limit and asks the file system once per candidate.
    for (int copy = 2;; ++copy) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(copy).arg(extension);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace aurevant
