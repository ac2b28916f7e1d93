/*
 * Turns the argument list into a CommandLine value that tells main whether to end, list sources,
 * start, or send a request to a running instance. The checks run in a fixed order: parse errors,
 * help, version, the options that must stand alone, the source, and last the commands. A mistake
 * prints its reason to standard error and returns at once with status 2, so later steps can rely
 * on what earlier ones established. The commands share one field, result.request: a command that
 * finds it already filled conflicts with an earlier one.
 */
#include "app/commandline.h"

#include "app/sourcecommands.h"
#include "app/translation.h"
#include "settings/systemhelpers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace aurevant {

namespace {

// A result that ends the program with this status. The other fields keep their defaults, so
// whatever was gathered before a mistake is dropped, and the caller has to return it at once.
CommandLine ending(int exitStatus)
{
    CommandLine result;
    result.exitStatus = exitStatus;
    return result;
}

// The option names, the request words and the source choices stay English: scripts give them.
QString text(const Translation* translation, const char* english)
{
    // The context "CommandLine" must match the one in the QT_TRANSLATE_NOOP marks, or the lookup
    // misses the translated text. Without a translation the English is read as UTF-8, because the
    // help holds a character outside ASCII.
    return translation ? translation->translate("CommandLine", english) : QString::fromUtf8(english);
}

// Prints the mistake and then a second line that points to --help. Mistakes in a source or a title
// are printed without this hint, since their messages already state the rule.
void printMistake(const QString& mistake, const QString& program, const Translation* translation)
{
    std::fprintf(stderr, "%s\n%s\n", qPrintable(mistake),
        qPrintable(text(translation, QT_TRANSLATE_NOOP("CommandLine", "Try '%1 --help'.")).arg(program)));
}

} // namespace

QString markTitleReason(const QString& title, const Translation* translation)
{
    // Tabs and line feeds are control characters, so both are refused, as are the Unicode line and
    // paragraph separators. An empty title passes.
    const bool plainLine = std::none_of(title.cbegin(), title.cend(), [](QChar letter) {
        return letter.category() == QChar::Other_Control || letter.category() == QChar::Separator_Line ||
            letter.category() == QChar::Separator_Paragraph;
    });
    if (!plainLine)
        return text(translation, QT_TRANSLATE_NOOP("CommandLine", "A mark's title is one line of plain text."));
    // Counted in code points, not in QChar units: 200 emoji take 400 units and still fit. At no
    // more than 4 bytes each in UTF-8, the longest title makes a request of 5 + 800 = 805 bytes,
    // below kMaxRequestBytes; raising the limit has to respect that.
    if (title.toUcs4().size() > kMaxMarkTitleLength)
        return text(translation, QT_TRANSLATE_NOOP("CommandLine", "A mark's title is at most %1 characters."))
            .arg(kMaxMarkTitleLength);
    return {};
}

CommandLine readCommandLine(const QStringList& arguments, const Translation* translation)
{
    // An empty argument list falls back to a fixed name. Only the file name is kept, so
    // "/usr/bin/aurevant" shows as "aurevant" in the messages.
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("aurevant"))).fileName();
    // Used through parse(), which just reports what it found; process() would end the program by
    // itself and needs an application object, which main has not created yet. The descriptions
    // given to the options below are not printed, so a new option also needs its line in the help
    // text.
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption record(QStringLiteral("record"), QStringLiteral("Starts a recording."));
    const QCommandLineOption stop(QStringLiteral("stop"), QStringLiteral("Stops the recording."));
    const QCommandLineOption pause(QStringLiteral("pause"), QStringLiteral("Pauses or resumes."));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("Shows the state."));
    // The options whose own name is the request word. The loop further down relies on this list to
    // find which one was given and to refuse two at once.
    const QCommandLineOption* const requests[] = {&record, &stop, &pause, &status};
    for (const QCommandLineOption* request : requests)
        parser.addOption(*request);
    // The value name makes the parser demand a value, so a bare --save-last at the end already
    // fails in parse().
    const QCommandLineOption saveLast(
        QStringLiteral("save-last"), QStringLiteral("Saves the last seconds."), QStringLiteral("SECONDS"));
    parser.addOption(saveLast);
    // Declared without a value, because QCommandLineParser has no optional values: with one,
    // --mark alone would be an error. The title arrives as a positional argument instead.
    const QCommandLineOption mark(QStringLiteral("mark"), QStringLiteral("Marks the recording here."));
    parser.addOption(mark);
    const QCommandLineOption source(
        QStringLiteral("source"), QStringLiteral("What to record from."), QStringLiteral("CHOICE"));
    const QCommandLineOption listSources(QStringLiteral("list-sources"), QStringLiteral("Lists the sources."));
    parser.addOption(source);
    parser.addOption(listSources);
    const QCommandLineOption scheduled(QStringLiteral("scheduled"), QStringLiteral("Starts hidden for the schedule."));
    parser.addOption(scheduled);
    // --mark takes the one argument there may be: its title.
    const bool parsed = parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    const qsizetype allowed = parsed && parser.isSet(mark) ? 1 : 0;
    if (!parsed || positional.size() > allowed) {
        // An empty errorText means that parsing worked and there are too many positional
        // arguments, so index `allowed` exists and is the first one too many. For "--mark My
        // title", allowed is 1 and the message names "title"; a title of several words needs
        // quotes.
        const QString mistake = parser.errorText().isEmpty()
            ? text(translation, QT_TRANSLATE_NOOP("CommandLine", "Unexpected argument: %1")).arg(positional.at(allowed))
            : parser.errorText();
        printMistake(mistake, program, translation);
        return ending(2);
    }
    // Comes after the parse check, so --help beside an unknown option still ends with status 2.
    // Beside valid options it wins over all of them.
    if (parser.isSet(help)) {
        // Both values go into one arg() call, so a percent sign in the program's name is not taken
        // for a placeholder. The program's folder comes from /proc/self/exe because
        // QCoreApplication::applicationDirPath() needs an application object.
        const QString usage =
            text(translation,
                QT_TRANSLATE_NOOP("CommandLine",
                    "Usage: %1 [options]\n"
                    "Records what the computer plays.\n\n"
                    "Options:\n"
                    "  -h, --help     Shows this help.\n"
                    "  -v, --version  Shows the version.\n\n"
                    "Commands for the running Aurevant (the same as its buttons):\n"
                    "  --record       Starts a recording; starts Aurevant first if it is not running.\n"
                    "  --stop         Stops the recording and waits until the file is finished.\n"
                    "  --pause        Pauses the recording, or resumes it.\n"
                    "  --status       Shows the state, the file being written and its length.\n\n"
                    "  --record --source CHOICE\n"
                    "                 Records from CHOICE and keeps it as the setting. CHOICE is one of:\n"
                    "                   output           what the default output plays\n"
                    "                   output:SINK      what that output plays\n"
                    "                   input            the default input (a microphone)\n"
                    "                   input:SOURCE     that input\n"
                    "                   mix              the default output and the default input together\n"
                    "                   mix:SOURCE       the default output and that input together\n"
                    "                   mix+app:NAME     that application and the default input together\n"
                    "                   mix:SOURCE+app:NAME\n"
                    "                                    that application and that input together\n"
                    "                   app:NAME         what that application plays (its name or program)\n"
                    "                   url:ADDRESS      that internet radio station as it sends (http:// or\n"
                    "                                    https://, at most 2048 bytes)\n"
                    "  --list-sources Lists the outputs, inputs and applications to choose from, one a line:\n"
                    "                 kind, name and description, separated by tabs.\n\n"
                    "A CHOICE that names no known output or input ends with exit status 2.\n\n"
                    "Help page: %2\n"))
                .arg(program, helpFilePath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()));
        std::fputs(qPrintable(usage), stdout);
        std::fputs(
            qPrintable(text(translation,
                QT_TRANSLATE_NOOP("CommandLine",
                    "\nSaving what just played:\n"
                    "  --save-last SECONDS\n"
                    "                 Saves the last SECONDS of what the replay buffer keeps (Settings, Source:\n"
                    "                 \"Keep the last … minutes\") as a file named like a recording, and waits\n"
                    "                 until it is finished. More than is kept saves what is kept.\n"))),
            stdout);
        // The limit is filled in from the same constant that markTitleReason checks, so the help
        // and the check cannot drift apart.
        std::fputs(
            qPrintable(text(translation,
                QT_TRANSLATE_NOOP("CommandLine",
                    "\nMarking the recording:\n"
                    "  --mark [TITLE] Sets a mark in the file being written, at what plays now: with chapters on,\n"
                    "                 a chapter titled TITLE (numbered without one); otherwise the recording goes\n"
                    "                 on in a new file. TITLE is one line of at most %1 characters.\n"))
                           .arg(kMaxMarkTitleLength)),
            stdout);
        std::fputs(qPrintable(text(translation,
                       QT_TRANSLATE_NOOP("CommandLine",
                           "\nStarting for the schedule:\n"
                           "  --scheduled    Starts hidden, in the tray, and records the scheduled events as they\n"
                           "                 come. The timer Aurevant keeps for its next event starts it so; when\n"
                           "                 Aurevant runs already, it does nothing.\n"))),
            stdout);
        return ending(0);
    }
    if (parser.isSet(version)) {
        // Both values are static and can be read before an application object exists, but main has
        // to set them before this call.
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(QCoreApplication::applicationVersion()));
        return ending(0);
    }
    CommandLine result;
    if (parser.isSet(listSources)) {
        // optionNames() lists each option as often as it was given, so even a repeated
        // --list-sources counts as two and is refused.
        if (parser.optionNames().size() > 1) {
            printMistake(text(translation, QT_TRANSLATE_NOOP("CommandLine", "--list-sources goes alone.")), program,
                translation);
            return ending(2);
        }
        result.listSources = true;
        return result;
    }
    if (parser.isSet(scheduled)) {
        if (parser.optionNames().size() > 1) {
            printMistake(
                text(translation, QT_TRANSLATE_NOOP("CommandLine", "--scheduled goes alone.")), program, translation);
            return ending(2);
        }
        result.scheduled = true;
        return result;
    }
    if (parser.isSet(source)) {
        if (!parser.isSet(record)) {
            printMistake(text(translation, QT_TRANSLATE_NOOP("CommandLine", "--source goes with --record.")), program,
                translation);
            return ending(2);
        }
        result.source = parseSourceSpec(parser.value(source));
        // Both failures leave the source empty. The overlong name has to be tested first, or it
        // would be reported as an unknown source.
        if (!result.source && sourceSpecNameTooLong(parser.value(source))) {
            std::fprintf(stderr, "%s\n", qPrintable(longSourceNameReason(translation)));
            return ending(2);
        }
        if (!result.source) {
            std::fprintf(stderr, "%s\n",
                qPrintable(text(translation,
                    QT_TRANSLATE_NOOP("CommandLine",
                        "Unknown source: %1\nA source is output, output:SINK, input, input:SOURCE, mix, mix:SOURCE, "
                        "mix+app:NAME, mix:SOURCE+app:NAME, app:NAME or url:ADDRESS (http:// or https://, at most 2048 "
                        "bytes)."))
                               .arg(parser.value(source))));
            return ending(2);
        }
    }
    // Follows the order of the list, not that of the command line. Giving the same option twice
    // passes, since isSet() is simply true; two different ones meet in the test below.
    for (const QCommandLineOption* request : requests) {
        if (!parser.isSet(*request))
            continue;
        if (!result.request.isEmpty()) {
            printMistake(
                text(translation,
                    QT_TRANSLATE_NOOP("CommandLine", "Give one of --record, --stop, --pause and --status at a time.")),
                program, translation);
            return ending(2);
        }
        result.request = request->names().constFirst();
    }
    if (parser.isSet(saveLast)) {
        if (!result.request.isEmpty() || parser.isSet(source)) {
            printMistake(text(translation,
                             QT_TRANSLATE_NOOP("CommandLine",
                                 "Give one of --record, --stop, --pause, --status and --save-last at a time.")),
                program, translation);
            return ending(2);
        }
        bool ok = false;
        const int seconds = parser.value(saveLast).toInt(&ok);
        // toInt() clears ok for text, fractions and numbers beyond int, so "1.5" and "3000000000"
        // are refused here along with 0 and negative values.
        if (!ok || seconds <= 0) {
            printMistake(
                text(translation, QT_TRANSLATE_NOOP("CommandLine", "--save-last takes whole seconds above 0.")),
                program, translation);
            return ending(2);
        }
        // Built from the parsed number, not from the typed text: "090" becomes "savelast 90".
        result.request = QStringLiteral("savelast %1").arg(seconds);
    }
    if (parser.isSet(mark)) {
        // Has to follow the --save-last block, which fills result.request; that is how
        // "--save-last 30 --mark" is caught here.
        if (!result.request.isEmpty() || parser.isSet(source)) {
            printMistake(text(translation,
                             QT_TRANSLATE_NOOP("CommandLine",
                                 "Give one of --record, --stop, --pause, --status, --save-last and --mark at a time.")),
                program, translation);
            return ending(2);
        }
        // Empty when no title was given, so --mark and --mark "" ask for the same thing.
        const QString title = positional.value(0);
        // Checked before the request is built: the request travels as a single line, which a line
        // break in the title would cut short.
        if (const QString reason = markTitleReason(title, translation); !reason.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            return ending(2);
        }
        result.request = title.isEmpty() ? QStringLiteral("mark") : QStringLiteral("mark ") + title;
    }
    // Without any option this is still the default value: no exit status and an empty request,
    // which lets main go on to start the program.
    return result;
}

} // namespace aurevant
