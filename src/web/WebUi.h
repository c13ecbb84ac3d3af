#pragma once
// The one way the web services reach the user: a modal message dialog and the default web browser.
// The window, the command line and the tests each implement it.

#include <QString>

class QUrl;

namespace vexa::web {

// Chooses the icon and the system sound of the dialog.
enum class MessageKind : int { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };
enum class MessageButtons { Ok, YesNo };  // Yes is the default of Yes/No

class WebUi {
public:
    virtual ~WebUi() = default;

    // Modal, centred on the main window. True when Yes was chosen (always false with OK only).
    virtual bool MessageDialog(const QString& text, const QString& title, MessageKind kind, MessageButtons buttons) = 0;
    // Opens an absolute http or https URL with the default browser; false when that failed.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

}  // namespace vexa::web
