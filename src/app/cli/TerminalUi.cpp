/*
 * Draws the update's progress on a FILE stream. With the bar on, it is one line rewritten in place
 * with a carriage return; with it off, each step gets a line of its own and the percentage gets a
 * line each tenth. Every box first ends an open bar line through BreakLine, then prints, then
 * redraws the bar if a step is showing, so the bar never shares a line with other text. Questions
 * are settled by the mode fixed at construction: always OK, always Cancel, or a y/N line read from
 * stdin.
 */
#include "app/cli/TerminalUi.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <io.h>
#define VEXA_ISATTY _isatty
#define VEXA_FILENO _fileno
#else
#include <unistd.h>
#define VEXA_ISATTY isatty
#define VEXA_FILENO fileno
#endif

namespace vexa::cli {

namespace {
constexpr int kBarWidth = 30;
// A step of up to 44 characters, after the 30-character bar, its brackets and the percentage, fits
// an 80-column terminal.
constexpr std::size_t kStepWidth = 44;  // keeps the bar line within 80 columns

// Box text indented under its title.
std::string Indented(const std::string& text)
{
    // The first line gets its indent here and every later line gets one after its newline, so
    // "a\nb" becomes "   a\n   b"; a trailing newline leaves a last line of three spaces.
    std::string out = "   ";
    for (char c : text) {
        out.push_back(c);
        if (c == '\n')
            out += "   ";
    }
    return out;
}
}  // namespace

bool StdoutIsTerminal() { return VEXA_ISATTY(VEXA_FILENO(stdout)) != 0; }
bool StdinIsTerminal() { return VEXA_ISATTY(VEXA_FILENO(stdin)) != 0; }

TerminalUi::TerminalUi(std::FILE* out, bool barOnTerminal, Questions questions)
    : out_(out), bar_(barOnTerminal), questions_(questions)
{
}

// Ends a bar line still open, so whatever the program prints after the run starts on a line of its
// own.
TerminalUi::~TerminalUi() { BreakLine(); }

void TerminalUi::BreakLine()
{
    if (barShown_) {
        std::fputc('\n', out_);
        barShown_ = false;
    }
    std::fflush(out_);
}

void TerminalUi::DrawBar()
{
    // The filled part scales the percentage to the bar's width: position 45 gives 45 * 30 / 100 =
    // 13 '#' and 17 '.'.
    const int filled = position_ * kBarWidth / 100;
    // A long step is cut to 41 characters plus "...". %-*s pads shorter ones to 44, so a short
    // step fully overwrites the tail of a longer one drawn before it.
    std::string text = step_.size() > kStepWidth ? step_.substr(0, kStepWidth - 3) + "..." : step_;
    std::fprintf(out_, "\r[%s%s] %3d%%  %-*s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), '.').c_str(), position_,
                 static_cast<int>(kStepWidth), text.c_str());
    std::fflush(out_);
    barShown_ = true;
}

void TerminalUi::ShowStep(const std::string& text)
{
    step_ = text;
    if (bar_) {
        DrawBar();
        return;
    }
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void TerminalUi::ShowProgress(int position)
{
    // A repeated report changes nothing on screen, so it neither redraws the bar nor prints a
    // line.
    if (position == position_)
        return;
    position_ = position;
    if (bar_) {
        DrawBar();
        return;
    }
    // Plain output: a line each time the bar passes another tenth, not one per report.
    const int tenth = position / 10;
    // Position 0 starts a new pass and resets the count. Otherwise reports of 5, 12, 19 and 23
    // print only "12%" and "23%", because 5 and 19 do not pass a new tenth.
    if (position == 0) {
        lastPrintedTenth_ = 0;
    } else if (tenth > lastPrintedTenth_) {
        lastPrintedTenth_ = tenth;
        std::fprintf(out_, "  %d%%\n", position);
        std::fflush(out_);
    }
}

void TerminalUi::PrintBox(const std::string& title, const std::string& text, const char* kind)
{
    BreakLine();
    std::fprintf(out_, "\n%s: %s\n%s\n\n", kind, title.c_str(), Indented(text).c_str());
    std::fflush(out_);
}

void TerminalUi::ErrorDialog(const std::string& text, const std::string& title, app::DialogKind kind)
{
    PrintBox(title, text, app::DialogKindName(kind));
    // The bar is redrawn under the box only once a step has been shown; before that there is no
    // bar line to restore.
    if (bar_ && !step_.empty())
        DrawBar();
}

app::Answer TerminalUi::QuestionBox(const std::string& text, const std::string& title)
{
    PrintBox(title, text, "Question");
    app::Answer answer = app::Answer::Cancel;
    switch (questions_) {
    case Questions::AnswerOk:
        std::fprintf(out_, "   OK (--yes)\n");
        answer = app::Answer::Ok;
        break;
    case Questions::AnswerCancel:
        std::fprintf(out_, "   Cancel (no terminal to ask; --yes answers OK)\n");
        break;
    case Questions::Ask: {
        std::fprintf(out_, "   OK to go on? [y/N] ");
        std::fflush(out_);
        std::string line;
        // Only a line starting with y or Y answers OK; an empty line, any other text, or end of
        // input (getline failing) leaves Cancel.
        if (std::getline(std::cin, line) && !line.empty() && (line[0] == 'y' || line[0] == 'Y'))
            answer = app::Answer::Ok;
        std::fprintf(out_, "   %s\n", answer == app::Answer::Ok ? "OK" : "Cancel");
        break;
    }
    }
    std::fflush(out_);
    if (bar_ && !step_.empty())
        DrawBar();
    return answer;
}

}  // namespace vexa::cli
