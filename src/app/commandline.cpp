#include "app/commandline.h"

#include "settings/systemhelpers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace aurevant {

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
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString mistake = parser.errorText().isEmpty()
            ? QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst())
            : parser.errorText();
        std::fprintf(stderr, "%s\nTry '%s --help'.\n", qPrintable(mistake), qPrintable(program));
        return {2, {}};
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
                    "Help page: %s\n",
            qPrintable(program), qPrintable(helpFilePath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath())));
        return {0, {}};
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(QCoreApplication::applicationVersion()));
        return {0, {}};
    }
    CommandLine result;
    for (const QCommandLineOption* request : requests) {
        if (!parser.isSet(*request))
            continue;
        if (!result.request.isEmpty()) {
            std::fprintf(stderr, "Give one of --record, --stop, --pause and --status at a time.\nTry '%s --help'.\n",
                qPrintable(program));
            return {2, {}};
        }
        result.request = request->names().constFirst();
    }
    return result;
}

} // namespace aurevant
