/*
 * Hands the web services' message and link requests to the window's dialog service. Each message
 * kind is mapped onto a dialog kind, and every message shown is logged, with the user's answer
 * when one was asked for.
 */
#include "app/gui/WindowWebUi.h"

#include "app/gui/DialogService.h"
#include "serial/VexaLog.h"

#include <QString>
#include <QUrl>

namespace vexa::gui {

namespace {
app::DialogKind DialogKindOf(web::MessageKind kind)
{
    switch (kind) {
    case web::MessageKind::Warning:
        return app::DialogKind::Warning;
    case web::MessageKind::Error:
        return app::DialogKind::Error;
    case web::MessageKind::Information:
        return app::DialogKind::Information;
    case web::MessageKind::Confirmation:
        return app::DialogKind::Confirmation;
    }
    // Reached only for a value outside the four named kinds.
    return app::DialogKind::Custom;
}
}  // namespace

bool WindowWebUi::MessageDialog(const QString& text, const QString& title, web::MessageKind kind,
                                web::MessageButtons buttons)
{
    const std::string shown = text.toStdString();
    // An Ok-only box offers no choice, so it always returns false.
    if (buttons == web::MessageButtons::Ok) {
        dialogs_.Show(parent_, shown, title.toStdString(), DialogKindOf(kind));
        if (log_ != nullptr)
            log_->LogMessage(VexaLog::kFailure, "ErrorOK Told User:", "%s", shown.c_str());
        return false;
    }
    const bool yes = dialogs_.AskYesNo(parent_, shown, title.toStdString(), DialogKindOf(kind));
    if (log_ != nullptr)
        log_->LogMessage(VexaLog::kFailure, "ErrorOK Told User:", "%s [%s]", shown.c_str(), yes ? "Yes" : "No");
    return yes;
}

bool WindowWebUi::OpenUrl(const QUrl& url) { return dialogs_.OpenUrl(url.toString().toStdString()); }

}  // namespace vexa::gui
