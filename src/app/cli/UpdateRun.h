#pragma once
// One update on a port in a terminal, as `update` and `update-sensor` run it: the application core
// of the chosen build, the firmware file, the modes and answers, the run, and its report.

#include "app/cli/TerminalUi.h"
#include "app/core/BuildConfig.h"
#include "app/core/UpdateSequence.h"

#include <QStringList>

#include <string>

class QCommandLineParser;

namespace vexa::cli {

struct UpdateRequest {
    const app::BuildConfig* build = &app::kBuild;
    std::string port;
    std::string firmware;
    std::string dataDir;
    app::UpdateOptions options;
    TerminalUi::Questions questions = TerminalUi::Questions::AnswerCancel;
};

// The options both commands share: --port, --firmware, --factory, --rep, --yes, --data-dir, --demo.
void AddUpdateOptions(QCommandLineParser& parser, const char* deviceWord, const char* demoWords);
// Reads them into `request`; the misuse text when they do not go together, else nullptr.
const char* ReadUpdateOptions(const QCommandLineParser& parser, UpdateRequest& request);

// The sequence's result (1, or the negative stop code).
int UpdateOnPort(const UpdateRequest& request);

}  // namespace vexa::cli
