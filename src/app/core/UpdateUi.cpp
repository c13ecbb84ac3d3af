/*
 * Names the dialog kinds and wraps the UI's boxes so that every message the user sees also lands
 * in the log under one tag. A null log only skips the log line.
 */
#include "app/core/UpdateUi.h"

#include "serial/VexaLog.h"

namespace vexa::app {

const char* DialogKindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning:
        return "Warning";
    case DialogKind::Error:
        return "Error";
    case DialogKind::Information:
        return "Information";
    case DialogKind::Confirmation:
        return "Confirmation";
    case DialogKind::Custom:
        break;
    }
    // Custom, and any value outside the enum, falls through to "Message".
    return "Message";
}

namespace {
constexpr const char* kToldUser = "ErrorOK Told User:";
}

void TellUser(UpdateUi& ui, VexaLog* log, const std::string& text, const std::string& title, DialogKind kind)
{
    ui.ErrorDialog(text, title, kind);
    if (log != nullptr)
        log->LogMessage(VexaLog::kFailure, kToldUser, "%s", text.c_str());
}

Answer AskUser(UpdateUi& ui, VexaLog* log, const std::string& text, const std::string& title)
{
    const Answer answer = ui.QuestionBox(text, title);
    if (log != nullptr)
        log->LogMessage(VexaLog::kFailure, kToldUser, "%s [%s]", text.c_str(), answer == Answer::Ok ? "OK" : "Cancel");
    return answer;
}

}  // namespace vexa::app
