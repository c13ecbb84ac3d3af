#pragma once
// The web services' dialogs as message boxes centred on a window, and the default web browser.

#include "web/WebUi.h"

class QWidget;

namespace vexa::web {

class MessageBoxWebUi final : public WebUi {
public:
    explicit MessageBoxWebUi(QWidget* parent) : parent_(parent) {}

    bool MessageDialog(const QString& text, const QString& title, MessageKind kind, MessageButtons buttons) override;
    bool OpenUrl(const QUrl& url) override;

private:
    QWidget* parent_;
};

}  // namespace vexa::web
