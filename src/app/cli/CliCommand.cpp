#include "app/cli/CliCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    if (parser.optionNames().contains("data-dir")) {
        if (const std::optional<std::string> why = DataDirMisuse(parser.value("data-dir")))
            return UsageError(args, *why);
    }
    // A run report must have somewhere to go before the run begins, not after a device is done.
    if (parser.optionNames().contains("json")) {
        const QFileInfo report(parser.value("json"));
        if (report.isDir())
            return UsageError(args, "--json FILE: " + parser.value("json").toStdString() + " is a folder");
        if (!QFileInfo(report.absolutePath()).isDir())
            return UsageError(args, "--json FILE: the folder for FILE does not exist");
    }
    return std::nullopt;
}

std::optional<std::string> DataDirMisuse(const QString& dir)
{
    // The settings file is the only copy of a device's settings once its flash is erased: it goes
    // where the user said or nowhere, never quietly into another folder.
    const std::string shown = dir.toStdString();
    if (dir.isEmpty())
        return std::nullopt;  // the user's own data folder, as without the option
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir())
        return "--data-dir " + shown + " is a file, not a folder";
    if (!info.exists() && !QDir().mkpath(dir))
        return "--data-dir " + shown + " does not exist and cannot be made";
    if (!QFileInfo(dir).isWritable())
        return "--data-dir " + shown + " is read-only: the diagnostic log and the settings file cannot be kept there";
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
