#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

CommandLine readCommandLine(const QStringList& arguments)
{
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("aurevant"))).fileName();
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString mistake = parser.errorText().isEmpty()
            ? QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst())
            : parser.errorText();
        std::fprintf(stderr, "%s\nTry '%s --help'.\n", qPrintable(mistake), qPrintable(program));
        return {2};
    }
    if (parser.isSet(help)) {
        std::printf("Usage: %s [options]\n"
                    "Records what the computer plays.\n\n"
                    "Options:\n"
                    "  -h, --help     Shows this help.\n"
                    "  -v, --version  Shows the version.\n",
            qPrintable(program));
        return {0};
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(QCoreApplication::applicationVersion()));
        return {0};
    }
    return {};
}
