// vexabsl-cli check-version [--silent]: asks the maker's server whether a newer firmware than the
// carried one exists, and prints what the window would show.

#include "app/cli/CliCommand.h"
#include "app/cli/CliReport.h"
#include "app/cli/SensorTypeArgument.h"
#include "app/cli/TerminalUi.h"
#include "app/cli/TerminalWebUi.h"
#include "app/core/BuildConfig.h"
#include "app/core/SensorTypeMenu.h"
#include "web/VersionCheck.h"

#include <QCommandLineParser>

#include <cstdio>
#include <optional>

namespace vexa::cli {

// Parses the options, picks the build whose carried version is compared, the version page and the
// product caption, runs the check through a terminal UI, then prints and records the result. The
// exit code is kExitOk only when a positive latest version came back.
int RunCheckVersion(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Asks Halvern's version check service whether a newer firmware is available, and shows what the window "
        "would. The last line is \"Latest version: N\" (N in hundredths; 0 when the check failed).");
    parser.addHelpOption();
    parser.addOption({"silent", "Only what the automatic check at start-up would show."});
    parser.addOption({"sensor-type",
                      "Check the digital-sensor firmware for this sensor type (a code, a letter or a name, as the "
                      "sensor window's menu chooses it) instead of the Hygrel 8 LZR's.",
                      "TYPE"});
    AddJsonOption(parser);
    // When ParseCommandLine yields an exit code, the command ends with it.
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    // A pointer, so that --sensor-type can switch to the sensor build; without it the main build's
    // page and caption are used.
    const app::BuildConfig* build = &app::kBuild;
    QString path = QString::fromLatin1(build->versionFinderPath);
    std::string product = app::WindowCaption(*build);
    if (parser.isSet("sensor-type")) {
        const std::optional<int> type = ParseSensorType(parser.value("sensor-type").toStdString());
        if (!type)
            return UsageError(args, "--sensor-type takes a code, a letter or a sensor name");
        // As the sensor window: the page is the chosen type's menu item's; a type without one has none.
        build = &app::kSensorBuild;
        const app::SensorTypeItem* item = app::SensorTypeItemFor(*type);
        // A type without a menu item leaves the path empty; a note is printed and the check still
        // runs with that empty path.
        path = item != nullptr ? QString::fromLatin1(item->versionFinderPath.data(),
                                                     static_cast<qsizetype>(item->versionFinderPath.size()))
                               : QString();
        product = app::SensorTypeDisplayName(*type) + " Firmware Updater";
        if (path.isEmpty())
            std::printf("Halvern's server has no version page for %s.\n", app::SensorTypeDisplayName(*type).c_str());
    }
    CliReport report(parser, "check-version");
    // Interactive only when both stdin and stdout are terminals.
    TerminalWebUi ui(stdout, StdinIsTerminal() && StdoutIsTerminal());
    const int latest = web::CheckNewerVersion(ui, build->carriedVersion, path, parser.isSet("silent"),
                                              QString::fromStdString(product));
    // Printed in every case, 0 on a failed check, so scripts can read the last line.
    std::printf("Latest version: %d\n", latest);
    QJsonObject& record = report.Record();
    record["product"] = QString::fromStdString(product);
    record["versionPage"] = path.isEmpty() ? QJsonValue() : QJsonValue(path);
    record["carriedVersion"] = build->carriedVersion;
    // Any value of 0 or below counts as failure: latestVersion becomes null, while status keeps
    // the raw value.
    record["latestVersion"] = latest > 0 ? QJsonValue(latest) : QJsonValue();
    record["status"] = latest;
    // E.g. with 356 carried, 380 gives "newer available" and 356 or lower gives "up to date".
    record["outcome"] = latest <= 0                      ? "failed"
                        : latest > build->carriedVersion ? "newer available"
                                                         : "up to date";
    // A newer version available is still a success; only a failed check fails the exit.
    return report.Finish(latest > 0 ? kExitOk : kExitFailed);
}

}  // namespace vexa::cli
