// vexabsl-cli update: the whole instrument update in a terminal, through the same sequence and run
// driver as the window. With --demo it first puts a simulated Hygrel 8 LZR running 2.13 on a
// pseudo-terminal and shows what the update did to it.

#include "app/core/Application.h"
#include "app/core/BuildConfig.h"
#include "app/cli/CliCommand.h"
#include "serial/StatusCodes.h"
#include "app/cli/CliLog.h"
#include "app/core/DataFolder.h"
#include "app/core/InstrumentUpdate.h"
#include "app/core/RunDriver.h"
#include "app/cli/TerminalUi.h"
#include "app/cli/UpdateRun.h"
#include "loader/VexaBSLHost.h"
#include "instrument/Vexa_protocol.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#ifdef VEXA_CLI_DEMO
#include "sim/demo/DemoDevice.h"
#endif

namespace vexa::cli {

namespace {

#ifdef VEXA_CLI_DEMO
// Prints each line of the device's settings text indented five spaces. A final newline ends the
// loop without printing an empty line, and text without newlines prints as one line.
void PrintSettings(const char* heading, const demo::DemoDevice& device)
{
    std::printf("%s\n", heading);
    std::string lines = device.SettingsText();
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t end = lines.find('\n', start);
        std::printf("     %s\n", lines.substr(start, end - start).c_str());
        start = end == std::string::npos ? lines.size() : end + 1;
    }
}

// The version the device reports, asked as the updater asks it.
std::string ReportedVersion(const std::string& port, const std::string& dataDir)
{
    // Opens a log of its own in the data folder and connects at 9600 baud as the updater does. A
    // positive status means the record holds the version text; otherwise the status number is
    // shown in its place.
    CliLog log(dataDir);
    Vexa_protocol protocol(&log.Log());
    vexa::TypeRecord record;
    const int rc = protocol.DPConnect(port.c_str(), app::InstrumentUpdate::kBaudIndex9600, 0, &record);
    protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
    return rc > 0 ? std::string(record.versionText.data()) : "(no answer, status " + std::to_string(rc) + ")";
}

int RunDemo(UpdateRequest request)
{
    // The temporary folder is removed when RunDemo returns, so a demo run without --data-dir
    // leaves no log or settings file behind.
    QTemporaryDir work;
    if (request.dataDir.empty())
        request.dataDir = work.path().toStdString();
    std::string error;
    // Start returns null on failure and leaves the reason in error.
    const std::unique_ptr<demo::DemoDevice> device = demo::DemoDevice::Start(error);
    if (device == nullptr) {
        std::printf("The demo could not start its simulated device: %s.\n", error.c_str());
        return status::kNothingListening;
    }
    // The update runs on the pseudo-terminal's path exactly as it would on a serial port.
    request.port = device->PortPath();

    std::printf("A simulated %s is on the pseudo-terminal %s, as if on a serial port.\n\n",
                app::InstrumentName().c_str(), request.port.c_str());
    std::printf("Before the update it reports: %s\n", ReportedVersion(request.port, request.dataDir).c_str());
    PrintSettings("   and holds these settings:", *device);
    std::printf("\n$ vexabsl-cli update --port %s\n\n", request.port.c_str());
    std::fflush(stdout);

    const int result = UpdateOnPort(request);
    // The version is read after the update but before Stop, while the simulated device still
    // answers.
    const std::string after = ReportedVersion(request.port, request.dataDir);
    device->Stop();  // the device's state is ours alone again

    std::printf("\nAfter the update it reports: %s\n", after.c_str());
    PrintSettings("   and holds these settings:", *device);
    // Three checks of the simulation's state: the settings match those at the start, the stored
    // data was erased, and the clock was set.
    std::printf("   Settings as before: %s. Stored data erased: %s. Clock set: %s.\n",
                device->SettingsAsAtStart() ? "yes" : "NO", device->DataErased() ? "yes" : "no",
                device->ClockSet() ? "yes" : "no");
    return result;
}
#endif

}  // namespace

// Parses the update command line and checks how the options combine. The first misuse found is the
// one reported, then the run is either the demo or the request's real run.
int RunUpdate(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Updates the firmware of the instrument on a serial port, keeping its settings.");
    parser.addHelpOption();
    AddUpdateOptions(parser, "instrument", "Hygrel 8 LZR");
    parser.addOption({"new-serial", "Give the instrument this serial number (with --factory).", "SN"});
    parser.addOption({"keep-data", "Do not erase the instrument's stored data (with --factory)."});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    UpdateRequest request;
    const char* misuse = ReadUpdateOptions(parser, request);
    request.options.replaceSerial = parser.isSet("new-serial");
    request.options.newSerial = parser.value("new-serial").toStdString();
    request.options.keepData = parser.isSet("keep-data");
    request.command = "update";
    // --new-serial gives one device a serial number, so it is refused when a station run lists
    // several ports.
    if (misuse == nullptr && request.options.replaceSerial && request.ports.size() > 1)
        misuse = "--new-serial names one device; give one --port";
    // Because of the else-if, the length check runs only once --factory is present: "--new-serial
    // ABC" without --factory reports only the missing --factory.
    if (misuse == nullptr && (request.options.replaceSerial || request.options.keepData) && !request.options.factoryMode)
        misuse = "--new-serial and --keep-data need --factory";
    else if (misuse == nullptr &&
             request.options.newSerial.size() > static_cast<std::size_t>(Vexa_protocol::kSerialNumberChars))
        misuse = "--new-serial takes at most 15 characters";
    if (misuse != nullptr)
        return UsageError(args, misuse);

    if (parser.isSet("demo")) {
#ifdef VEXA_CLI_DEMO
        // The demo's sequence result, 1 on success or a negative stop code, becomes the command's
        // exit status.
        return RunDemo(request) > 0 ? kExitOk : kExitFailed;
#else
        std::fprintf(stderr, "vexabsl-cli update: --demo needs pseudo-terminals, which this system lacks\n");
        return kExitFailed;
#endif
    }
    // One port runs here in this process; several go to the station.
    return RunUpdateRequest(request, parser);
}

}  // namespace vexa::cli
