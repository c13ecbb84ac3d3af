#include "app/cli/CliCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace vexa::cli {

namespace {

// Qt's help starts "Usage: <the program's path> [options]"; users call "vexabsl-cli <command>".
QString HelpText(const QCommandLineParser& parser, const QString& commandLine)
{
    QString help = parser.helpText();
    const QStringList processArgs = QCoreApplication::arguments();
    const QString program = processArgs.isEmpty() ? QString() : processArgs.constFirst();
    const QString usage = QStringLiteral("Usage: ");
    if (help.startsWith(usage + program))
        help.replace(usage.size(), program.size(), commandLine);
    return help;
}

}  // namespace

std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QStringList& args)
{
    if (!parser.parse(args))
        return UsageError(args, parser.errorText().toStdString());
    if (parser.isSet("help")) {
        std::fputs(HelpText(parser, args.value(0)).toLocal8Bit().constData(), stdout);
        return kExitOk;
    }
    return std::nullopt;
}

int UsageError(const QStringList& args, const std::string& text)
{
    const QByteArray command = args.value(0).toLocal8Bit();
    std::fprintf(stderr, "%s: %s\n'%s --help' lists its options.\n", command.constData(), text.c_str(),
                 command.constData());
    return kExitUsage;
}

}  // namespace vexa::cli
