// vexabsl-cli check-version [--silent]: asks the maker's server whether a newer firmware than the
// carried one exists, and prints what the window would show.

#include "app/cli/CliCommand.h"
#include "app/cli/TerminalUi.h"
#include "app/cli/TerminalWebUi.h"
#include "app/core/BuildConfig.h"
#include "devicetypes/DeviceTypes.h"
#include "web/VersionCheck.h"

#include <QCommandLineParser>

#include <cstdio>
#include <optional>

namespace vexa::cli {

int RunCheckVersion(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Asks Halvern's version check service whether a newer firmware is available, and shows what the window "
        "would. The last line is \"Latest version: N\" (N in hundredths; 0 when the check failed).");
    parser.addHelpOption();
    parser.addOption({"silent", "Only what the automatic check at start-up would show."});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    const app::BuildConfig& build = app::kBuild;
    TerminalWebUi ui(stdout, StdinIsTerminal() && StdoutIsTerminal());
    const int latest = web::CheckNewerVersion(ui, build.carriedVersion,
                                              build.versionFinderPath,
                                              parser.isSet("silent"), QString::fromStdString(app::WindowCaption(build)));
    std::printf("Latest version: %d\n", latest);
    return latest > 0 ? kExitOk : kExitFailed;
}

}  // namespace vexa::cli
