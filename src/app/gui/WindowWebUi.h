#pragma once
// The web services' boxes in the window: through the window's dialog service like every other box,
// each written to the diagnostic log as the user saw it.

#include "web/WebUi.h"

class QWidget;
class VexaLog;

namespace vexa::gui {

class DialogService;

class WindowWebUi final : public web::WebUi {
public:
    WindowWebUi(DialogService& dialogs, QWidget* parent, VexaLog* log) : dialogs_(dialogs), parent_(parent), log_(log) {}

    bool MessageDialog(const QString& text, const QString& title, web::MessageKind kind,
                       web::MessageButtons buttons) override;
    bool OpenUrl(const QUrl& url) override;

private:
    DialogService& dialogs_;
    QWidget* parent_;
    VexaLog* log_;
};

}  // namespace vexa::gui
