#pragma once
// Everything a run showed its user, with times: an UpdateUi that passes every call on to the
// front end's own UI and keeps the steps (each lasting until the next begins), the boxes and the
// answers given, for the run's report.

#include "app/core/UpdateUi.h"

#include <chrono>
#include <string>
#include <vector>

namespace vexa::app {

class RunRecorder final : public UpdateUi {
public:
    struct Step {
        std::string text;
        double startSeconds = 0;  // from the recorder's start
        double seconds = 0;       // until the next step, or the end of the run
        int barAtEnd = 0;         // the bar where the step left it
    };
    struct Message {
        std::string kind;    // "Warning", "Error", "Information", "Confirmation", "Message", "Question"
        std::string title;
        std::string text;
        std::string answer;  // a question's: "OK" or "Cancel"; empty for a box
        double atSeconds = 0;
    };

    explicit RunRecorder(UpdateUi& inner);

    void ShowStep(const std::string& text) override;
    void ShowProgress(int position) override;
    void ErrorDialog(const std::string& text, const std::string& title, DialogKind kind) override;
    Answer QuestionBox(const std::string& text, const std::string& title) override;
    void ShowInstruction(const std::string& text) override { inner_.ShowInstruction(text); }
    void HideStep() override { inner_.HideStep(); }
    void LetMessagesThrough() override { inner_.LetMessagesThrough(); }
    void InformationBeep() override { inner_.InformationBeep(); }
    void BusyCursor(bool on) override { inner_.BusyCursor(on); }

    // Closes the last step (its duration runs to now).
    void Finish();

    const std::vector<Step>& Steps() const { return steps_; }
    const std::vector<Message>& Messages() const { return messages_; }
    double ElapsedSeconds() const;
    // The wall-clock time the recorder started, ISO 8601 in UTC ("2026-12-13T08:06:09Z").
    const std::string& StartedUtc() const { return startedUtc_; }

private:
    void CloseStep();

    UpdateUi& inner_;
    std::chrono::steady_clock::time_point start_;
    std::string startedUtc_;
    std::vector<Step> steps_;
    std::vector<Message> messages_;
    int bar_ = 0;
};

}  // namespace vexa::app
