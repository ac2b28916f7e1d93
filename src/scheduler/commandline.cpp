/*
 * Splits a command line into words in one pass, with shell-like quoting but no expansion of
 * variables or wildcards. Quoted and unquoted pieces that touch build up the same word, so ab"c
 * d"'e' gives the single word abc de; an unquoted blank or the end of the text completes it. An
 * unclosed quote discards all words and sets the error text, so the caller must pass a valid
 * pointer for it.
 */
#include "scheduler/commandline.h"

#include <QCoreApplication>

namespace aurevant {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool escapableInDoubleQuotes(QChar c)
{
    return c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
        c == QLatin1Char('\n');
}

} // namespace

std::optional<QStringList> splitCommandLine(const QString& commandLine, QString* error)
{
    QStringList words;
    QString word;
    bool inWord = false; // quotes alone make a word, even an empty one
    const qsizetype size = commandLine.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = commandLine[i];
        if (isBlank(c)) {
            // A run of blanks adds no empty words, because the flag is already cleared after the
            // first one.
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('\\')) {
            // A backslash before a line end joins the lines; at the very end it stays itself.
            if (i + 1 == size) {
                word += c;
                // The index moves onto the escaped character here, so a blank or quote after a
                // backslash is taken literally.
                inWord = true;
            } else if (commandLine[++i] != QLatin1Char('\n')) {
                word += commandLine[i];
                inWord = true;
            }
        } else if (c == QLatin1Char('\'')) {
            inWord = true;
            const qsizetype end = commandLine.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) {
                *error = QCoreApplication::translate("TaskCommandLine", "a single quote is not closed");
                return std::nullopt;
            }
            word += commandLine.mid(i + 1, end - i - 1);
            // Leaves the index on the closing quote; the loop's own increment steps past it.
            i = end;
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            bool closed = false;
            for (++i; i < size; ++i) {
                const QChar q = commandLine[i];
                if (q == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                // Before any other character the backslash stays: "a\$b" gives a$b, but "a\xb"
                // keeps its backslash.
                if (q == QLatin1Char('\\') && i + 1 < size && escapableInDoubleQuotes(commandLine[i + 1])) {
                    if (commandLine[++i] != QLatin1Char('\n'))
                        word += commandLine[i];
                } else {
                    word += q;
                }
            }
            if (!closed) {
                *error = QCoreApplication::translate("TaskCommandLine", "a double quote is not closed");
                return std::nullopt;
            }
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

} // namespace aurevant
