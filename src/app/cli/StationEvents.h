#pragma once
// How a station run's device process tells the station what its update does: one JSON object per
// line on its standard output ({"event": "step" | "progress" | "message" | "question" | "end", ...}).
// The station reads them to draw the device's line and to build the summary; the "end" event
// carries the device's run record.

#include "app/core/UpdateUi.h"

#include <QJsonObject>

#include <cstdio>
#include <string>

namespace vexa::cli {

// The device process's UI: no terminal of its own, and nobody to ask. Every question is answered
// by the options given (OK with --yes, otherwise Cancel) and reported with its answer.
class StationEventsUi final : public app::UpdateUi {
public:
    StationEventsUi(std::FILE* out, bool answerOk) : out_(out), answerOk_(answerOk) {}

    void ShowStep(const std::string& text) override;
    void ShowProgress(int position) override;
    void ErrorDialog(const std::string& text, const std::string& title, app::DialogKind kind) override;
    app::Answer QuestionBox(const std::string& text, const std::string& title) override;
    void ShowInstruction(const std::string&) override {}
    void HideStep() override {}
    void LetMessagesThrough() override {}
    void InformationBeep() override {}
    void BusyCursor(bool) override {}

    // The last event: the run's record.
    void End(const QJsonObject& record);

private:
    void Send(const QJsonObject& event);

    std::FILE* out_;
    bool answerOk_;
    int position_ = -1;
};

}  // namespace vexa::cli
