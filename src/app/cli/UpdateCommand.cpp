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

using Questions = TerminalUi::Questions;

struct Request {
    std::string port;
    std::string firmware;
    std::string dataDir;
    app::UpdateOptions options;
    Questions questions = Questions::AnswerCancel;
};

// One update on a port. The sequence's result (1, or the negative stop code).
int UpdateOnPort(const Request& request)
{
    TerminalUi ui(stdout, StdoutIsTerminal(), request.questions);
    app::Application::Setup setup;
    setup.dataFolder = request.dataDir;
    setup.readUserSettings = false;  // the window's preferences are the window's
    app::Application application(ui, setup);
    if (application.ConstructorError() < 0) {
        application.ReportConstructionError();
        return application.ConstructorError();
    }
    if (!request.firmware.empty()) {
        if (const int rc = application.OpenFirmwareFile(request.firmware); rc < 0)
            return rc;
    }

    app::AppState& state = application.State();
    state.commPortName = request.port;
    state.factoryMode = request.options.factoryMode;
    state.overrideMode = request.options.overrideMode;
    state.replaceSerial = request.options.replaceSerial;
    state.newSerial = request.options.newSerial;
    state.keepData = request.options.keepData;

    const std::string name = application.InstrumentName();
    std::printf("Updating the %s on %s to %s.\n", name.c_str(), request.port.c_str(), application.ImageTitle().c_str());
    std::printf("Do NOT disconnect the %s until finished.\n\n", name.c_str());
    std::fflush(stdout);
    const int result = application.RunUpdate();
    ui.BreakLine();
    if (result < 0) {
        std::printf("\nThe update stopped (status %d). Diagnostic log: %s\n", result, application.LogPath().c_str());
        if (QFile::exists(QString::fromStdString(application.SettingsPath())))
            std::printf("The device's settings are kept in %s for the next run.\n", application.SettingsPath().c_str());
    } else {
        std::printf("\nYou may disconnect your %s now.\n", name.c_str());
    }
    return result;
}

#ifdef VEXA_CLI_DEMO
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
    CliLog log(dataDir);
    Vexa_protocol protocol(&log.Log());
    vexa::TypeRecord record;
    const int rc = protocol.DPConnect(port.c_str(), app::InstrumentUpdate::kBaudIndex9600, 0, &record);
    protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
    return rc > 0 ? std::string(record.versionText.data()) : "(no answer, status " + std::to_string(rc) + ")";
}

int RunDemo(Request request)
{
    QTemporaryDir work;
    if (request.dataDir.empty())
        request.dataDir = work.path().toStdString();
    std::string error;
    const std::unique_ptr<demo::DemoDevice> device = demo::DemoDevice::Start(error);
    if (device == nullptr) {
        std::printf("The demo could not start its simulated device: %s.\n", error.c_str());
        return status::kNothingListening;
    }
    request.port = device->PortPath();

    std::printf("A simulated %s is on the pseudo-terminal %s, as if on a serial port.\n\n",
                app::InstrumentName().c_str(), request.port.c_str());
    std::printf("Before the update it reports: %s\n", ReportedVersion(request.port, request.dataDir).c_str());
    PrintSettings("   and holds these settings:", *device);
    std::printf("\n$ vexabsl-cli update --port %s\n\n", request.port.c_str());
    std::fflush(stdout);

    const int result = UpdateOnPort(request);
    const std::string after = ReportedVersion(request.port, request.dataDir);
    device->Stop();  // the device's state is ours alone again

    std::printf("\nAfter the update it reports: %s\n", after.c_str());
    PrintSettings("   and holds these settings:", *device);
    std::printf("   Settings as before: %s. Stored data erased: %s. Clock set: %s.\n",
                device->SettingsAsAtStart() ? "yes" : "NO", device->DataErased() ? "yes" : "no",
                device->ClockSet() ? "yes" : "no");
    return result;
}
#endif

}  // namespace

int RunUpdate(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Updates the firmware of the instrument on a serial port, keeping its settings.");
    parser.addHelpOption();
    parser.addOption({"port", "Serial port the instrument is connected to (COM3, /dev/ttyUSB0).", "PORT"});
    parser.addOption({"firmware", "Install this TI-Text file instead of the carried image (with --factory or --rep).",
                      "FILE"});
    parser.addOption({"factory", "Factory mode: update another device type, older firmware; replace the serial number."});
    parser.addOption({"rep", "Representative mode: force unsupported versions, go on without saved settings."});
    parser.addOption({"new-serial", "Give the instrument this serial number (with --factory).", "SN"});
    parser.addOption({"keep-data", "Do not erase the instrument's stored data (with --factory)."});
    parser.addOption({"yes", "Answer OK to every question (otherwise asked on a terminal, Cancel without one)."});
    parser.addOption({"data-dir", "Folder for the diagnostic log and the settings file.", "DIR"});
    parser.addOption({"demo", "Update a simulated instrument on a pseudo-terminal and show the result."});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    Request request;
    request.port = parser.value("port").toStdString();
    request.firmware = parser.value("firmware").toStdString();
    request.dataDir = parser.value("data-dir").toStdString();
    request.options.factoryMode = parser.isSet("factory");
    request.options.overrideMode = request.options.factoryMode || parser.isSet("rep");
    request.options.replaceSerial = parser.isSet("new-serial");
    request.options.newSerial = parser.value("new-serial").toStdString();
    request.options.keepData = parser.isSet("keep-data");
    request.questions = parser.isSet("yes") ? Questions::AnswerOk
                        : StdinIsTerminal()  ? Questions::Ask
                                             : Questions::AnswerCancel;

    const char* misuse = nullptr;
    if (parser.isSet("factory") && parser.isSet("rep"))
        misuse = "--factory and --rep are two modes; choose one";
    else if (!request.firmware.empty() && !request.options.overrideMode)
        misuse = "--firmware needs --factory or --rep";
    else if ((request.options.replaceSerial || request.options.keepData) && !request.options.factoryMode)
        misuse = "--new-serial and --keep-data need --factory";
    else if (request.options.newSerial.size() > static_cast<std::size_t>(Vexa_protocol::kSerialNumberChars))
        misuse = "--new-serial takes at most 15 characters";
    else if (!parser.isSet("demo") && request.port.empty())
        misuse = "--port PORT is required";
    if (misuse != nullptr)
        return UsageError(args, misuse);

    int result = 0;
    if (parser.isSet("demo")) {
#ifdef VEXA_CLI_DEMO
        result = RunDemo(request);
#else
        std::fprintf(stderr, "vexabsl-cli update: --demo needs pseudo-terminals, which this system lacks\n");
        return kExitFailed;
#endif
    } else {
        result = UpdateOnPort(request);
    }
    return result > 0 ? kExitOk : kExitFailed;
}

}  // namespace vexa::cli
