// vexabsl-cli ports [--find-all]: the serial ports, as the main window lists them.

#include "CliCommand.h"

#include <QCommandLineParser>

#include <cstdio>

namespace vexa::cli {

int runPorts(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Lists the serial ports: name, a tab, description.");
    parser.addHelpOption();
    parser.addOption({"find-all", "Also probe the standard serial ports that are not installed as such."});
    parser.process(args);
    std::fprintf(stderr, "vexabsl-cli ports: not available yet\n");
    return 1;
}

}  // namespace vexa::cli
