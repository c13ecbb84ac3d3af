#include "app/cli/UpdateRun.h"

#include "app/core/Application.h"
#include "app/core/UpdateStatus.h"

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>

namespace vexa::cli {

void AddUpdateOptions(QCommandLineParser& parser, const char* deviceWord, const char* demoWords)
{
    const QString device = QString::fromLatin1(deviceWord);
    parser.addOption({"port", "Serial port the " + device + " is connected to (COM3, /dev/ttyUSB0).", "PORT"});
    parser.addOption({"firmware", "Install this TI-Text file instead of the carried image (with --factory or --rep).",
                      "FILE"});
    parser.addOption({"factory", "Factory mode: update another device type, older firmware; replace the serial number."});
    parser.addOption({"rep", "Representative mode: force unsupported versions, go on without saved settings."});
    parser.addOption({"yes", "Answer OK to every question (otherwise asked on a terminal, Cancel without one)."});
    parser.addOption({"data-dir", "Folder for the diagnostic log and the settings file.", "DIR"});
    parser.addOption({"verify-settings", "After the restore, read the settings back and compare them with the file."});
    parser.addOption({"demo", "Update a simulated " + QString::fromLatin1(demoWords) +
                                  " on a pseudo-terminal and show the result."});
}

const char* ReadUpdateOptions(const QCommandLineParser& parser, UpdateRequest& request)
{
    request.port = parser.value("port").toStdString();
    request.firmware = parser.value("firmware").toStdString();
    request.dataDir = parser.value("data-dir").toStdString();
    request.options.factoryMode = parser.isSet("factory");
    request.options.overrideMode = request.options.factoryMode || parser.isSet("rep");
    request.options.verifySettings = parser.isSet("verify-settings");
    request.questions = parser.isSet("yes") ? TerminalUi::Questions::AnswerOk
                        : StdinIsTerminal()  ? TerminalUi::Questions::Ask
                                             : TerminalUi::Questions::AnswerCancel;
    if (parser.isSet("factory") && parser.isSet("rep"))
        return "--factory and --rep are two modes; choose one";
    if (!request.firmware.empty() && !request.options.overrideMode)
        return "--firmware needs --factory or --rep";
    if (!parser.isSet("demo") && request.port.empty())
        return "--port PORT is required";
    return nullptr;
}

int UpdateOnPort(const UpdateRequest& request)
{
    TerminalUi ui(stdout, StdoutIsTerminal(), request.questions);
    app::Application::Setup setup;
    setup.build = *request.build;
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
    state.verifySettings = request.options.verifySettings;
    application.ChooseSensorType(request.options.sensorType);

    const std::string name = application.InstrumentName();
    const std::string device = app::InstructionName(*request.build, name);
    std::printf("Updating the %s on %s to %s.\n", name.c_str(), request.port.c_str(), application.ImageTitle().c_str());
    std::printf("Do NOT disconnect the %s until finished.\n\n", device.c_str());
    std::fflush(stdout);
    const int result = application.RunUpdate();
    ui.BreakLine();
    if (result < 0) {
        std::printf("\nThe update stopped (status %d). Diagnostic log: %s\n", result, application.LogPath().c_str());
        if (QFile::exists(QString::fromStdString(application.SettingsPath())))
            std::printf("The device's settings are kept in %s for the next run.\n", application.SettingsPath().c_str());
    } else if (application.Outcome().restoreFailed) {
        // The firmware went in, but a script must not take a device without its settings for done.
        std::printf("\nThe new firmware is installed, but the %s's settings were not all put back (status %d).\n",
                    name.c_str(), app::update_status::kSettingsNotRestored);
        if (QFile::exists(QString::fromStdString(application.SettingsPath())))
            std::printf("They are kept in %s. Diagnostic log: %s\n", application.SettingsPath().c_str(),
                        application.LogPath().c_str());
        else
            std::printf("Diagnostic log: %s\n", application.LogPath().c_str());
        return app::update_status::kSettingsNotRestored;
    } else {
        std::printf("\nYou may disconnect your %s now.\n", device.c_str());
    }
    return result;
}

}  // namespace vexa::cli
