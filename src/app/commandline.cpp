#include "app/commandline.h"

#include "settings/systemhelpers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace aurevant {

namespace {

CommandLine ending(int exitStatus)
{
    CommandLine result;
    result.exitStatus = exitStatus;
    return result;
}

} // namespace

CommandLine readCommandLine(const QStringList& arguments)
{
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("aurevant"))).fileName();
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
    const QCommandLineOption* const requests[] = {&record, &stop, &pause, &status};
    for (const QCommandLineOption* request : requests)
        parser.addOption(*request);
    const QCommandLineOption source(QStringLiteral("source"), QStringLiteral("What to record from."), QStringLiteral("CHOICE"));
    const QCommandLineOption listSources(QStringLiteral("list-sources"), QStringLiteral("Lists the sources."));
    parser.addOption(source);
    parser.addOption(listSources);
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString mistake = parser.errorText().isEmpty()
            ? QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst())
            : parser.errorText();
        std::fprintf(stderr, "%s\nTry '%s --help'.\n", qPrintable(mistake), qPrintable(program));
        return ending(2);
    }
    if (parser.isSet(help)) {
        std::printf("Usage: %s [options]\n"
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
                    "                   app:NAME         what that application plays (its name or program)\n"
                    "  --list-sources Lists the outputs, inputs and applications to choose from, one a line:\n"
                    "                 kind, name and description, separated by tabs.\n\n"
                    "A CHOICE that names no known output or input ends with exit status 2.\n\n"
                    "Help page: %s\n",
            qPrintable(program), qPrintable(helpFilePath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath())));
        return ending(0);
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(QCoreApplication::applicationVersion()));
        return ending(0);
    }
    CommandLine result;
    if (parser.isSet(listSources)) {
        if (parser.optionNames().size() > 1) {
            std::fprintf(stderr, "--list-sources goes alone.\nTry '%s --help'.\n", qPrintable(program));
            return ending(2);
        }
        result.listSources = true;
        return result;
    }
    if (parser.isSet(source)) {
        if (!parser.isSet(record)) {
            std::fprintf(stderr, "--source goes with --record.\nTry '%s --help'.\n", qPrintable(program));
            return ending(2);
        }
        result.source = parseSourceSpec(parser.value(source));
        if (!result.source) {
            std::fprintf(stderr,
                "Unknown source: %s\nA source is output, output:SINK, input, input:SOURCE, mix, mix:SOURCE or "
                "app:NAME.\n",
                qPrintable(parser.value(source)));
            return ending(2);
        }
    }
    for (const QCommandLineOption* request : requests) {
        if (!parser.isSet(*request))
            continue;
        if (!result.request.isEmpty()) {
            std::fprintf(stderr, "Give one of --record, --stop, --pause and --status at a time.\nTry '%s --help'.\n",
                qPrintable(program));
            return ending(2);
        }
        result.request = request->names().constFirst();
    }
    return result;
}

} // namespace aurevant
