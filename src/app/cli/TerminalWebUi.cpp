/*
 * Prints web-service messages on a FILE stream with their kind, title and indented text, and hands
 * URLs to the platform's opener as a detached process. Only a Yes/No message can return true, and
 * only when questions may be asked and the answer starts with y.
 */
#include "app/cli/TerminalWebUi.h"

#include <QProcess>
#include <QUrl>

#include <iostream>
#include <string>

namespace vexa::cli {

namespace {
const char* KindName(web::MessageKind kind)
{
    switch (kind) {
    case web::MessageKind::Warning:
        return "Warning";
    case web::MessageKind::Error:
        return "Error";
    case web::MessageKind::Information:
        return "Information";
    case web::MessageKind::Confirmation:
        return "Confirmation";
    }
    return "Message";
}
}  // namespace

bool TerminalWebUi::MessageDialog(const QString& text, const QString& title, web::MessageKind kind,
                                  web::MessageButtons buttons)
{
    // Indents every line of the text by three spaces, matching the update's own boxes.
    QString indented = "   " + text;
    indented.replace("\n", "\n   ");
    std::fprintf(out_, "\n%s: %s\n%s\n", KindName(kind), title.toLocal8Bit().constData(),
                 indented.toLocal8Bit().constData());
    // Buttons other than YesNo print the message and return false; a YesNo message without a
    // terminal to ask also returns false.
    bool yes = false;
    if (buttons == web::MessageButtons::YesNo) {
        if (ask_) {
            std::fprintf(out_, "   Yes or No? [y/N] ");
            std::fflush(out_);
            std::string line;
            yes = std::getline(std::cin, line) && !line.empty() && (line[0] == 'y' || line[0] == 'Y');
            std::fprintf(out_, "   %s\n", yes ? "Yes" : "No");
        } else {
            std::fprintf(out_, "   No (no terminal to ask)\n");
        }
    }
    std::fputc('\n', out_);
    std::fflush(out_);
    return yes;
}

bool TerminalWebUi::OpenUrl(const QUrl& url)
{
    // The result says whether the opener process started, not whether a page actually opened.
    const QString address = url.toString(QUrl::FullyEncoded);
#if defined(Q_OS_WIN)
    return QProcess::startDetached("rundll32", {"url.dll,FileProtocolHandler", address});
#elif defined(Q_OS_MACOS)
    return QProcess::startDetached("open", {address});
#else
    return QProcess::startDetached("xdg-open", {address});
#endif
}

}  // namespace vexa::cli
