#pragma once
// The web services' dialogs in a terminal: each printed with its kind and title; a Yes/No question
// asked on a terminal and answered No when nobody can be asked.

#include "web/WebUi.h"

#include <cstdio>

namespace vexa::cli {

class TerminalWebUi final : public web::WebUi {
public:
    TerminalWebUi(std::FILE* out, bool askQuestions) : out_(out), ask_(askQuestions) {}

    bool MessageDialog(const QString& text, const QString& title, web::MessageKind kind,
                       web::MessageButtons buttons) override;
    // The system's opener of URLs (xdg-open, open, the URL handler of Windows).
    bool OpenUrl(const QUrl& url) override;

private:
    std::FILE* out_;
    bool ask_;
};

}  // namespace vexa::cli
