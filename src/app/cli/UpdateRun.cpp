/*
 * Turns the update options into an UpdateRequest, runs one device's update through the application
 * core, and reports what became of it. ReadUpdateOptions fills the request and returns the first
 * misuse. UpdateOnPort builds the Application over a RunRecorder that wraps either the terminal or
 * the station-event front end, copies the request into its state, runs it, and sends the run's
 * record out through finish on every return path. RunUpdateRequest hands several ports to the
 * station; otherwise it runs the one update and turns its status into an exit code.
 */
#include "app/cli/UpdateRun.h"

#include "app/cli/CliCommand.h"
#include "app/cli/CliReport.h"
#include "app/cli/StationEvents.h"
#include "app/cli/StationRun.h"
#include "app/core/Application.h"
#include "app/core/RunRecorder.h"
#include "app/core/RunReport.h"
#include "app/core/UpdateStatus.h"

#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace vexa::cli {

namespace {

// What became of the run, in words; a station's device process leaves that to the station.
void ReportOutcome(const app::Application& application, const std::string& name, const std::string& device, int result)
{
    const std::string settingsPath = application.SettingsPath();
    const char* settings = settingsPath.c_str();
    const char* log = application.LogPath().c_str();
    // A run stopped before it reached the device (its port taken, another update using the file)
    // has no claim on a settings file that is there: it may be another device's.
    const bool reachedDevice = application.Outcome().before.typeCode != 0 || application.Outcome().foundInLoader;
    const bool fileKept = reachedDevice && QFile::exists(QString::fromStdString(settingsPath));
    if (application.Outcome().foundInLoader)
        std::printf("\nThe %s was found in its firmware loader; its settings were taken from the file holding %s.\n",
                    name.c_str(),
                    application.Outcome().restoredFrom.c_str());
    // The cases are checked in order. A stop comes first, then settings not restored, then
    // settings not verified; only a run clear of all three tells the user they may disconnect.
    if (result < 0) {
        std::printf("\nThe update stopped (status %d). Diagnostic log: %s\n", result, log);
        if (fileKept)
            std::printf("The device's settings are kept in %s for the next run.\n", settings);
    } else if (application.Outcome().restoreFailed) {
        // The firmware went in, but a script must not take a device without its settings for done.
        std::printf("\nThe new firmware is installed, but the %s's settings were not all put back (status %d).\n",
                    name.c_str(), app::update_status::kSettingsNotRestored);
        if (fileKept)
            std::printf("They are kept in %s. Diagnostic log: %s\n", settings, log);
        else
            std::printf("Diagnostic log: %s\n", log);
    } else if (application.Outcome().verifyFailed) {
        // Zero differences with verifyFailed set means the read-back itself failed, so nothing
        // could be compared.
        const std::size_t differ = application.Outcome().settingsDifferences.size();
        if (differ > 0)
            std::printf("\nThe new firmware is installed, but %zu of the %s's settings read back differ from those saved "
                        "(status %d).\n", differ, name.c_str(), app::update_status::kSettingsNotVerified);
        else
            std::printf("\nThe new firmware is installed, but the %s's settings could not be read back to check them "
                        "(status %d).\n", name.c_str(), app::update_status::kSettingsNotVerified);
        if (fileKept)
            std::printf("The saved settings are kept in %s. Diagnostic log: %s\n", settings, log);
    } else {
        std::printf("\nYou may disconnect your %s now.\n", device.c_str());
    }
}

}  // namespace

// Adds the options both update commands share. deviceWord names the device in the --port help and
// demoWords names the simulated device in the --demo help.
void AddUpdateOptions(QCommandLineParser& parser, const char* deviceWord, const char* demoWords)
{
    const QString device = QString::fromLatin1(deviceWord);
    parser.addOption({"port",
                      "Serial port the " + device + " is connected to (COM3, /dev/ttyUSB0). Give it again for " +
                          "each further device: they are all updated at once (a station run).",
                      "PORT"});
    parser.addOption({"firmware", "Install this TI-Text file instead of the carried image (with --factory or --rep).",
                      "FILE"});
    parser.addOption({"factory", "Factory mode: update another device type, older firmware; replace the serial number."});
    parser.addOption({"rep", "Representative mode: force unsupported versions, go on without saved settings."});
    parser.addOption({"yes", "Answer OK to every question (otherwise asked on a terminal, Cancel without one or in "
                             "a station run)."});
    parser.addOption({"data-dir", "Folder for the diagnostic log and the settings file.", "DIR"});
    parser.addOption({"verify-settings", "After the restore, read the settings back and compare them with the file."});
    AddJsonOption(parser);
    parser.addOption({"demo", "Update a simulated " + QString::fromLatin1(demoWords) +
                                  " on a pseudo-terminal and show the result."});
    QCommandLineOption device_process("station-device", "One device of a station run (used by the station itself).");
    // Only the station starts processes with this option, so it stays out of --help.
    device_process.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(device_process);
}

const char* ReadUpdateOptions(const QCommandLineParser& parser, UpdateRequest& request)
{
    // Ports are kept in the order given; the first one is also the request's single port.
    for (const QString& port : parser.values("port"))
        request.ports.push_back(port.toStdString());
    request.port = request.ports.empty() ? std::string() : request.ports.front();
    request.firmware = parser.value("firmware").toStdString();
    request.dataDir = parser.value("data-dir").toStdString();
    request.jsonPath = parser.value("json").toStdString();
    request.stationDevice = parser.isSet("station-device");
    request.options.factoryMode = parser.isSet("factory");
    request.options.overrideMode = request.options.factoryMode || parser.isSet("rep");
    // --yes wins over everything. Ask is chosen only when stdin is a terminal and this is no
    // station run. Two ports without --yes therefore answer Cancel even at a terminal, since
    // several processes cannot share one prompt.
    const bool station = request.ports.size() > 1 || request.stationDevice;
    request.questions = parser.isSet("yes")               ? TerminalUi::Questions::AnswerOk
                        : StdinIsTerminal() && !station ? TerminalUi::Questions::Ask
                                                          : TerminalUi::Questions::AnswerCancel;
    request.options.verifySettings = parser.isSet("verify-settings");
    // The request is already filled when a misuse is returned; callers must check the result
    // before using it.
    if (parser.isSet("factory") && parser.isSet("rep"))
        return "--factory and --rep are two modes; choose one";
    if (!request.firmware.empty() && !request.options.overrideMode)
        return "--firmware needs --factory or --rep";
    // An empty port given as --port "" counts as missing, just like no --port at all.
    if (!parser.isSet("demo") && (request.port.empty() ||
                                  std::any_of(request.ports.begin(), request.ports.end(),
                                              [](const std::string& p) { return p.empty(); })))
        return "--port PORT is required";
    // --demo with one --port passes this check; the demo then replaces that port with its
    // pseudo-terminal.
    if (parser.isSet("demo") && request.ports.size() > 1)
        return "--demo updates one simulated device; give no --port";
    for (std::size_t i = 0; i < request.ports.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // Ports are compared by their PortTag, so two spellings that give the same tag count
            // as the same device.
            if (app::PortTag(request.ports[i]) == app::PortTag(request.ports[j]))
                return "each --port names another device; a port is given twice";
        }
    }
    return nullptr;
}

int UpdateOnPort(const UpdateRequest& request)
{
    // Both front ends are built, but only the one picked below receives the run's events.
    TerminalUi terminal(stdout, StdoutIsTerminal(), request.questions);
    StationEventsUi events(stdout, request.questions == TerminalUi::Questions::AnswerOk);
    app::UpdateUi& frontEnd = request.stationDevice ? static_cast<app::UpdateUi&>(events) : terminal;
    app::RunRecorder recorder(frontEnd);

    app::Application::Setup setup;
    setup.build = *request.build;
    setup.dataFolder = request.dataDir;
    setup.readUserSettings = false;  // the window's preferences are the window's
    if (request.stationDevice) {
        // Each device process gets a settings tag and a log file named after its port, so
        // processes sharing a data folder keep separate files.
        setup.settingsTag = app::PortTag(request.port);
        setup.logFileName = StationLogName(*request.build, request.port);
    }
    app::Application application(recorder, setup);
    // The record goes out however the run ends: a station must never be left guessing.
    const auto finish = [&](int result) {
        recorder.Finish();
        const QJsonObject record = app::UpdateRecord(application, recorder, request.port, result);
        if (request.stationDevice) {
            events.End(record);
        } else if (!request.jsonPath.empty()) {
            // RunStatus combines the sequence's result with the outcome. The --json file's exit
            // status and the return value therefore agree with what ReportOutcome printed, such as
            // settings not restored.
            const int exitStatus = app::RunStatus(result, application.Outcome()) > 0 ? kExitOk : kExitFailed;
            WriteCliReport(request.jsonPath, request.command, exitStatus, QJsonArray{record});
        }
        return app::RunStatus(result, application.Outcome());
    };
    // If the application failed to build, its error is reported and sent through finish without
    // touching the device.
    if (application.ConstructorError() < 0) {
        application.ReportConstructionError();
        return finish(application.ConstructorError());
    }
    if (!request.firmware.empty()) {
        // A firmware file that cannot be opened stops the run before the device is contacted, and
        // still sends its record.
        if (const int rc = application.OpenFirmwareFile(request.firmware); rc < 0)
            return finish(rc);
    }

    // The state must be set before RunUpdate reads it; ChooseSensorType comes last because it is
    // applied to the application as already configured.
    app::AppState& state = application.State();
    state.commPortName = request.port;
    state.factoryMode = request.options.factoryMode;
    state.overrideMode = request.options.overrideMode;
    state.replaceSerial = request.options.replaceSerial;
    state.newSerial = request.options.newSerial;
    state.keepData = request.options.keepData;
    state.verifySettings = request.options.verifySettings;
    application.ChooseSensorType(request.options.sensorType);

    const std::string name = application.InstrumentName();
    const std::string device = app::InstructionName(*request.build, name);
    // A station device prints nothing of its own: its stdout carries only the events the station
    // reads.
    if (!request.stationDevice) {
        std::printf("Updating the %s on %s to %s.\n", name.c_str(), request.port.c_str(), application.ImageTitle().c_str());
        std::printf("Do NOT disconnect the %s until finished.\n\n", device.c_str());
        std::fflush(stdout);
    }
    const int result = application.RunUpdate();
    if (!request.stationDevice) {
        // Ends the bar line so the outcome text starts on a fresh line.
        terminal.BreakLine();
        ReportOutcome(application, name, device, result);
    }
    return finish(result);
}

int RunUpdateRequest(const UpdateRequest& request, const QCommandLineParser& parser)
{
    // A station's device process has exactly one port, so it takes the single-update path below.
    if (request.ports.size() > 1)
        return RunStation(request, parser);
    // UpdateOnPort already returns the combined status, so a positive value means the device was
    // updated with its settings put back.
    return UpdateOnPort(request) > 0 ? kExitOk : kExitFailed;
}

}  // namespace vexa::cli
