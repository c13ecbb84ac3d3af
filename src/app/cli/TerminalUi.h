#pragma once
// The update's user interface in a terminal: a progress bar with the step text when stdout is a
// terminal, plain lines otherwise; every box printed with its title; a question answered yes/no
// on a terminal, OK with --yes, and Cancel when nobody can be asked.

#include "app/core/UpdateUi.h"

#include <cstdio>
#include <string>

namespace vexa::cli {

class TerminalUi final : public app::UpdateUi {
public:
    enum class Questions { Ask, AnswerOk, AnswerCancel };

    TerminalUi(std::FILE* out, bool barOnTerminal, Questions questions);
    ~TerminalUi() override;

    void ShowStep(const std::string& text) override;
    void ShowProgress(int position) override;
    void ErrorDialog(const std::string& text, const std::string& title, app::DialogKind kind) override;
    app::Answer QuestionBox(const std::string& text, const std::string& title) override;
    // The instruction line is printed by the command itself; a terminal has no status line to hide.
    void ShowInstruction(const std::string&) override {}
    void HideStep() override {}
    // A terminal program has no window messages to let through, no beep worth making, no cursor.
    void LetMessagesThrough() override {}
    void InformationBeep() override {}
    void BusyCursor(bool) override {}

    // Ends a bar line so that other output starts on a line of its own.
    void BreakLine();

private:
    void DrawBar();
    void PrintBox(const std::string& title, const std::string& text, const char* kind);

    std::FILE* out_;
    bool bar_;
    Questions questions_;
    std::string step_;
    int position_ = 0;
    int lastPrintedTenth_ = 0;
    bool barShown_ = false;
};

// Whether stdin/stdout are terminals.
bool StdoutIsTerminal();
bool StdinIsTerminal();

}  // namespace vexa::cli
