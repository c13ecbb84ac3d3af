// vexabsl-cli: the update engine without a window, for scripted and headless work and field
// diagnostics.

#include "app/cli/CliCommand.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

using vexa::cli::Command;

constexpr Command kCommands[] = {
    {"ports", "ports [--find-all]                 list the serial ports", vexa::cli::RunPorts},
    {"loader", "loader --port PORT [--baud 57600]  connect to a device's firmware loader, print its version",
     vexa::cli::RunLoader},
    {"dump", "dump OUT [--firmware FILE] [--sensor]  write the held firmware image (or FILE's) as a listing", vexa::cli::RunDump},
    {"logger", "logger --port PORT [--radio NAME] [--read MASK]  read a logger's settings", vexa::cli::RunLogger},
    {"identify", "identify --port PORT               connect to an instrument or logger, print its type record", vexa::cli::RunIdentify},
    {"settings", "settings --port PORT --out FILE    capture a device's settings into a settings file", vexa::cli::RunSettings},
    {"update", "update --port PORT [--firmware FILE] [--factory | --rep] [--new-serial SN] [--keep-data] [--yes] | --demo  update an instrument's firmware", vexa::cli::RunUpdate},
    {"update-sensor", "update-sensor --port PORT [--sensor-type CODE|LETTER|NAME] [--firmware FILE] [--factory | --rep] [--yes] [--data-dir DIR] | --demo  update a digital sensor behind a Readix or NIMBO comm device", vexa::cli::RunUpdateSensor},
    {"doctor", "doctor [--port PORT]               why a port cannot be used, and how to fix it", vexa::cli::RunDoctor},
    {"check-version", "check-version [--silent] [--sensor-type TYPE]  ask Halvern's server for a newer firmware version", vexa::cli::RunCheckVersion},
    {"feedback", "feedback --name NAME (--text TEXT | --text-file FILE) [--file FILE] [...]  send feedback to Halvern", vexa::cli::RunFeedback},
};

void Usage(std::FILE* out)
{
    std::fprintf(out, "Usage: vexabsl-cli COMMAND [OPTIONS]\n\nCommands:\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  %s\n", c.synopsis);
    std::fprintf(out, "\n'vexabsl-cli COMMAND --help' describes a command's options.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vexabsl-cli");
    QCoreApplication::setOrganizationName("Halvern Devices, Inc");

    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        Usage(args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? vexa::cli::kExitUsage : vexa::cli::kExitOk;
    }
    for (const Command& c : kCommands) {
        if (args[1] == QLatin1String(c.name)) {
            QStringList rest = args.mid(2);
            rest.prepend(QString("vexabsl-cli %1").arg(c.name));
            return c.run(rest);
        }
    }
    std::fprintf(stderr, "vexabsl-cli: unknown command '%s'\n\n", argv[1]);
    Usage(stderr);
    return vexa::cli::kExitUsage;
}
