#pragma once
// The one way an update sequence reaches the user. The window, the command line and the tests each
// implement it; the sequences never touch a widget.

#include <string>

namespace vexa::app {

// The kinds of the error dialog (icon and beep).
enum class DialogKind : int { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

enum class Answer { Ok, Cancel };

// The kind's name as a box's heading says it ("Warning", "Error", ...; "Message" for a custom box).
const char* DialogKindName(DialogKind kind);

class UpdateUi {
public:
    virtual ~UpdateUi() = default;

    // The status line: the step now running. The window repaints and lets pending messages through.
    virtual void ShowStep(const std::string& text) = 0;
    // The progress bar, 0..100.
    virtual void ShowProgress(int position) = 0;
    // A message with only an OK button.
    virtual void ErrorDialog(const std::string& text, const std::string& title, DialogKind kind) = 0;
    // A warning with OK and Cancel.
    virtual Answer QuestionBox(const std::string& text, const std::string& title) = 0;

    // The window's instruction line ("Do NOT disconnect ..."); the status line hidden after a failure.
    virtual void ShowInstruction(const std::string& text) = 0;
    virtual void HideStep() = 0;

    // Called on every progress report of the loader engine: the window repaints and lets pending
    // messages through, so menus, repaints and the close guard keep working during an upload.
    virtual void LetMessagesThrough() = 0;
    // The platform's information beep (the asterisk sound) that marks a successful update.
    virtual void InformationBeep() = 0;
    // The hourglass cursor while a run goes on.
    virtual void BusyCursor(bool on) = 0;
};

}  // namespace vexa::app

class VexaLog;

namespace vexa::app {

// The error dialog and the question box as the application shows them: the UI's box, then a log
// line of what the user was told (and, for a question, what was answered).
void TellUser(UpdateUi& ui, VexaLog* log, const std::string& text, const std::string& title, DialogKind kind);
Answer AskUser(UpdateUi& ui, VexaLog* log, const std::string& text, const std::string& title);

}  // namespace vexa::app
