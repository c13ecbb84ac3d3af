// vexabsl-cli ports [--find-all]: the serial ports, as the main window lists them.

#include "app/cli/CliCommand.h"
#include "app/cli/CliLog.h"
#include "serial/CommPortEnum.h"
#include "serial/VexaSerial.h"

#include <QCommandLineParser>

#include <optional>

#include <array>
#include <cstdio>

namespace vexa::cli {

namespace {
// Sizes the fixed array handed to CommPortEnum; the same number goes in as the room it may fill.
constexpr int kPortListCapacity = 16;  // as many as the main window lists
}

int RunPorts(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Lists the serial ports: name, a tab, description.");
    parser.addHelpOption();
    parser.addOption({"find-all", "Also probe the standard serial ports that no driver lists."});
    parser.addOption({"data-dir", "Folder for the diagnostic log.", "DIR"});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    CliLog log(parser.value("data-dir").toStdString());
    // The enumerator keeps a pointer to the CLI log's logger, so it is declared after log and is
    // destroyed before it.
    const VexaSerial enumerator(&log.Log());
    std::array<CommPortEntry, kPortListCapacity> list;
    // Goes in as the array's room and is read back as the number of entries filled; the printing
    // loop relies on it not exceeding 16.
    int count = kPortListCapacity;
    const int rc = CommPortEnum(&enumerator, list.data(), &count, parser.isSet("find-all"));
    // Only a negative status is a failure; zero or more goes on to the listing.
    if (rc < 0) {
        std::printf("Could not list the serial ports (status %d).\n", rc);
        return 1;
    }
    // One port per line, with its name and description split by a tab.
    for (int i = 0; i < count; ++i)
        std::printf("%s\t%s\n", list[static_cast<std::size_t>(i)].name.c_str(),
                    list[static_cast<std::size_t>(i)].description.c_str());
    // An empty list still exits 0; the notice goes to stderr so standard output stays empty.
    if (count == 0)
        std::fprintf(stderr, "No serial ports found.\n");
    return 0;
}

}  // namespace vexa::cli
