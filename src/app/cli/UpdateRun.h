#pragma once
// One update on a port in a terminal, as `update` and `update-sensor` run it: the application core
// of the chosen build, the firmware file, the modes and answers, the run, and its report.

#include "app/cli/TerminalUi.h"
#include "app/core/BuildConfig.h"
#include "app/core/UpdateSequence.h"

#include <QStringList>

#include <string>
#include <vector>

class QCommandLineParser;

namespace vexa::cli {

struct UpdateRequest {
    const app::BuildConfig* build = &app::kBuild;
    std::string command;              // "update" or "update-sensor"
    std::string port;                 // the device's port (the first --port)
    std::vector<std::string> ports;   // every --port: more than one is a station run
    std::string firmware;
    std::string dataDir;
    std::string jsonPath;             // --json: the run report's file
    bool stationDevice = false;       // this process updates one device of a station run
    app::UpdateOptions options;
    TerminalUi::Questions questions = TerminalUi::Questions::AnswerCancel;
};

// The options both commands share: --port (repeatable), --firmware, --factory, --rep, --yes,
// --data-dir, --json, --demo.
void AddUpdateOptions(QCommandLineParser& parser, const char* deviceWord, const char* demoWords);
// Reads them into `request`; the misuse text when they do not go together, else nullptr.
const char* ReadUpdateOptions(const QCommandLineParser& parser, UpdateRequest& request);

// One device's update. The sequence's result (1, or the negative stop code). The run's record goes
// to `record` when given, to the --json file of a single run, and to the station as the device
// process's last event.
int UpdateOnPort(const UpdateRequest& request);

// The command's end: a station run for several ports, else the one update. The exit status.
int RunUpdateRequest(const UpdateRequest& request, const QCommandLineParser& parser);

}  // namespace vexa::cli
