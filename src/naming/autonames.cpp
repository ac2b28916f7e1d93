/*
 * Turns a naming expression into a file name and reads the counter back out of names made earlier.
 * splitExpression cuts the expression into literal and token pieces; expandNameExpression fills
 * the tokens and joins the pieces, while namePattern turns the same pieces into a regular
 * expression for highestNumberInFolder. Both directions rest on that one split and on isSeparator,
 * so a change to how tokens are filled or trimmed has to be matched in namePattern, or existing
 * files are no longer counted. Only highestNumberInFolder and unusedFileName look at the disk.
 */
#include "naming/autonames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace aurevant {

namespace {

// None marks literal text, the only kind of piece that is still searched for tokens or trimmed of
// separators.
enum class Token { YY, MM, DD, YS, MN, DW, HH, NN, SS, NUM, EVENT, TITLE, ARTIST, None };

// The date, time and number tokens in the order they are replaced, each in the text the ones
// before left.
constexpr std::pair<const char*, Token> kFixedTokens[] = {
    {"YY", Token::YY},
    {"MM", Token::MM},
    {"DD", Token::DD},
    {"YS", Token::YS},
    {"MN", Token::MN},
    {"DW", Token::DW},
    {"HH", Token::HH},
    {"NN", Token::NN},
    {"SS", Token::SS},
    {"NUM", Token::NUM},
};
// Then these, in one scan from the left, so that none of their texts is ever altered.
constexpr std::pair<const char*, Token> kTextTokens[] = {
    {"EVENT", Token::EVENT},
    {"TITLE", Token::TITLE},
    {"ARTIST", Token::ARTIST},
};

// A piece of an expression: text of its own, or a token.
struct Piece {
    Token token = Token::None;
    // Stays empty for a token until expandNameExpression fills it; namePattern works from the
    // token alone.
    QString text;
};

// Cuts each literal piece at every occurrence of `name` and passes the tokens found earlier
// through untouched, so the order of the calls decides who wins. "Take_NUM" becomes the literal
// "Take_" and a NUM token; no empty literal is stored between two tokens that touch.
void splitOn(std::vector<Piece>& pieces, const QString& name, Token token)
{
    std::vector<Piece> result;
    for (Piece& piece : pieces) {
        if (piece.token != Token::None) {
            result.push_back(std::move(piece));
            continue;
        }
        qsizetype from = 0;
        for (qsizetype at = piece.text.indexOf(name, 0, Qt::CaseSensitive); at >= 0;
             at = piece.text.indexOf(name, from, Qt::CaseSensitive)) {
            if (at > from)
                result.push_back({Token::None, piece.text.sliced(from, at - from)});
            result.push_back({token, {}});
            // Continuing behind the match keeps matches from overlapping: "YYY" gives one YY and a
            // literal "Y".
            from = at + name.size();
        }
        if (from < piece.text.size())
            result.push_back({Token::None, piece.text.sliced(from)});
    }
    pieces = std::move(result);
}

// Works in two stages: the fixed tokens one after the other over the whole expression, then the
// text tokens in a single walk through what is still literal. Matching is case-sensitive, so
// "Title" stays ordinary text.
std::vector<Piece> splitExpression(const QString& expression)
{
    std::vector<Piece> pieces{{Token::None, expression}};
    for (const auto& [name, token] : kFixedTokens)
        splitOn(pieces, QLatin1String(name), token);
    std::vector<Piece> result;
    for (Piece& piece : pieces) {
        if (piece.token != Token::None) {
            result.push_back(std::move(piece));
            continue;
        }
        QString literal;
        for (qsizetype at = 0; at < piece.text.size();) {
            Token found = Token::None;
            qsizetype length = 0;
            for (const auto& [name, token] : kTextTokens) {
                if (QStringView(piece.text).sliced(at).startsWith(QLatin1String(name), Qt::CaseSensitive)) {
                    found = token;
                    length = static_cast<qsizetype>(qstrlen(name));
                    break;
                }
            }
            if (found == Token::None) {
                literal += piece.text.at(at++);
                continue;
            }
            // The literal gathered so far goes in ahead of the token to keep the order; the
            // exchange also empties it for the text that follows.
            if (!literal.isEmpty())
                result.push_back({Token::None, std::exchange(literal, QString())});
            result.push_back({found, {}});
            at += length;
        }
        if (!literal.isEmpty())
            result.push_back({Token::None, literal});
    }
    return result;
}

// The one definition of a separator: the join trims by it, and namePattern makes the same
// characters optional. The dot is among them, which is how safeFileName loses a leading one.
bool isSeparator(QChar c)
{
    static const QString separators = QStringLiteral("-_.,;:|~+\u2013\u2014\u00b7");
    return c.isSpace() || separators.contains(c);
}

// A null character for anything that is not an opening bracket, so that the comparison in the join
// fails for ordinary text.
QChar closingBracket(QChar opening)
{
    switch (opening.unicode()) {
    case u'(':
        return QLatin1Char(')');
    case u'[':
        return QLatin1Char(']');
    case u'{':
        return QLatin1Char('}');
    default:
        return {};
    }
}

QString withoutTrailingSeparators(QString text)
{
    while (!text.isEmpty() && isSeparator(text.back()))
        text.chop(1);
    return text;
}

QString withoutLeadingSeparators(const QString& text)
{
    qsizetype from = 0;
    while (from < text.size() && isSeparator(text.at(from)))
        ++from;
    return text.sliced(from);
}

QString trimmedOfSeparators(const QString& text)
{
    return withoutLeadingSeparators(withoutTrailingSeparators(text));
}

// An empty text token takes with it what only stood beside it: brackets around it, and the
// separators that would otherwise meet or hang at an end (the ones before it, or after it when
// nothing comes before).
QString joinLeavingNoStraySeparators(std::vector<Piece> pieces, const std::vector<bool>& empty)
{
    // Runs from the left, so each empty token sees the text before it as already tidied. "ARTIST -
    // TITLE" with only the title "Song" drops the " - " after the artist and gives "Song"; with
    // only the artist "Band" it drops the one before the title and gives "Band".
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!empty[i])
            continue;
        Piece* before = i > 0 && pieces[i - 1].token == Token::None ? &pieces[i - 1] : nullptr;
        Piece* after = i + 1 < pieces.size() && pieces[i + 1].token == Token::None ? &pieces[i + 1] : nullptr;
        if (before && after) {
            const QString left = before->text.trimmed();
            const QString right = after->text.trimmed();
            // Only a matching pair directly around the token goes, spaces inside it allowed. For
            // "YY (TITLE) NUM" without a title, " (" and ") " each shrink to a space, the first is
            // then trimmed below, and "2024 007" is left.
            if (!left.isEmpty() && !right.isEmpty() && closingBracket(left.back()) == right.front()) {
                before->text = withoutTrailingSeparators(before->text);
                before->text.chop(1);
                after->text = withoutLeadingSeparators(after->text).sliced(1);
            }
        }
        // Rebuilt for each empty token because earlier rounds may have shortened the pieces. Text
        // made of separators alone counts as nothing before the token.
        QString previous;
        for (std::size_t j = 0; j < i; ++j)
            previous += pieces[j].text;
        if (!trimmedOfSeparators(previous).isEmpty()) {
            if (before)
                before->text = withoutTrailingSeparators(before->text);
        } else if (after) {
            after->text = withoutLeadingSeparators(after->text);
        }
    }
    QString result;
    for (const Piece& piece : pieces)
        result += piece.text;
    return trimmedOfSeparators(result);
}

} // namespace

QString expandNameExpression(
    const QString& expression, const NameTexts& texts, int number, const QDateTime& when, const QLocale& locale)
{
    const QDate date = when.date();
    const QTime time = when.time();
    const auto twoDigits = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };

    // Padded to three digits and never cut: 7 gives "007", 1000 stays "1000". namePattern expects
    // at least three digits for the same reason.
    QString counter = QString::number(number);
    while (counter.size() < 3)
        counter.prepend(QLatin1Char('0'));

    std::vector<Piece> pieces = splitExpression(expression);
    std::vector<bool> empty(pieces.size(), false);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        switch (piece.token) {
        case Token::None:
            break;
        case Token::YY:
            piece.text = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            break;
        case Token::MM:
            piece.text = locale.monthName(date.month(), QLocale::ShortFormat);
            break;
        case Token::DD:
            piece.text = twoDigits(date.day());
            break;
        case Token::YS:
            piece.text = twoDigits(date.year() % 100);
            break;
        case Token::MN:
            piece.text = twoDigits(date.month());
            break;
        case Token::DW:
            piece.text = locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            break;
        case Token::HH:
            piece.text = twoDigits(time.hour());
            break;
        case Token::NN:
            piece.text = twoDigits(time.minute());
            break;
        case Token::SS:
            piece.text = twoDigits(time.second());
            break;
        case Token::NUM:
            piece.text = counter;
            break;
        case Token::EVENT:
            piece.text = texts.event;
            break;
        case Token::TITLE:
            piece.text = texts.title;
            break;
        case Token::ARTIST:
            piece.text = texts.artist;
            break;
        }
        // Literals are never flagged; the flag makes the join tidy up around a token that came out
        // empty.
        empty[i] = piece.token != Token::None && piece.text.isEmpty();
    }
    return joinLeavingNoStraySeparators(std::move(pieces), empty);
}

// The slash is replaced before the ends are trimmed, so an underscore it leaves there goes too:
// "/AC/DC." becomes "AC_DC". A name of nothing but separators comes out empty.
QString safeFileName(const QString& name)
{
    QString result = name;
    result.replace(QLatin1Char('/'), QLatin1Char('_'));
    result.remove(QChar(u'\0'));
    // A leading dot would hide the file; a separator at either end is left over from nothing.
    return trimmedOfSeparators(result);
}

// Asks the real split instead of searching for "NUM", since an earlier token may take some of its
// letters: in "NUMM" the MM is found first and no counter is left.
bool usesNumber(const QString& expression)
{
    const std::vector<Piece> pieces = splitExpression(expression);
    return std::any_of(pieces.cbegin(), pieces.cend(), [](const Piece& piece) { return piece.token == Token::NUM; });
}

namespace {

// The names `expression` makes, whatever their date, time and texts; the first NUM captured.
// A text token matches any text, so a name of another kind that fits the rest matches too.
QRegularExpression namePattern(const QString& expression)
{
    const std::vector<Piece> pieces = splitExpression(expression);
    const auto freeText = [&](std::size_t i) {
        return i < pieces.size() &&
            (pieces[i].token == Token::EVENT || pieces[i].token == Token::TITLE || pieces[i].token == Token::ARTIST);
    };
    QString pattern = QStringLiteral("^");
    bool numbered = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        switch (piece.token) {
        case Token::None: {
            // Beside a text that may be empty, or at an end, separators and brackets may be gone.
            const bool mayShrink = freeText(i + 1) || (i > 0 && freeText(i - 1)) || i == 0 || i + 1 == pieces.size();
            // Each character is escaped by itself so that a "?" can follow just the ones the join
            // may have removed; the other characters stay required.
            for (const QChar c : piece.text) {
                pattern += QRegularExpression::escape(QString(c));
                if (mayShrink && (isSeparator(c) || QStringLiteral("()[]{}").contains(c)))
                    pattern += QLatin1Char('?');
            }
            break;
        }
        case Token::YY:
            pattern += QStringLiteral("\\d{4}");
            break;
        case Token::DD:
        case Token::YS:
        case Token::MN:
        case Token::HH:
        case Token::NN:
        case Token::SS:
            pattern += QStringLiteral("\\d{2}");
            break;
        // Month and day names vary in length and language, so any text of at least one character
        // is accepted.
        case Token::MM:
        case Token::DW:
            pattern += QStringLiteral(".+?");
            break;
        case Token::NUM:
            // Only the first NUM captures, which keeps it as group 1 for highestNumberInFolder; a
            // repeated NUM just has to be digits.
            pattern += numbered ? QStringLiteral("\\d{3,}") : QStringLiteral("(\\d{3,})");
            numbered = true;
            break;
        case Token::EVENT:
        case Token::TITLE:
        case Token::ARTIST:
            pattern += QStringLiteral(".*?");
            break;
        }
    }
    // Later parts of a split and the copies unusedFileName makes belong to the same number.
    pattern += QStringLiteral("(?:_part\\d+)?(?: \\(\\d+\\))?$");
    // The dot has to match line breaks as well, as a text token may hold them.
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

// With "Take_NUM", the files "Take_007 (2).wav" and "Take_012_part3.wav" count as 7 and 12, so the
// result is 12. Subfolders are not searched.
int highestNumberInFolder(const QString& folder, const QString& expression)
{
    if (!usesNumber(expression))
        return -1;
    const QRegularExpression pattern = namePattern(expression);
    int highest = -1;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(file.completeBaseName());
        if (!match.hasMatch())
            continue;
        // A run of digits too large for an int fails to convert and is passed over.
        bool ok = false;
        const int number = match.captured(1).toInt(&ok);
        if (ok)
            highest = std::max(highest, number);
    }
    return highest;
}

QString unusedFileName(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    // Only the last suffix is set apart, so the number goes before it: "a.b.flac" becomes "a.b
    // (2).flac".
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName());
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Counts from 2 because the existing file is the first; the loop ends only at a free name.
    for (int copy = 2;; ++copy) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(copy).arg(extension);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace aurevant
