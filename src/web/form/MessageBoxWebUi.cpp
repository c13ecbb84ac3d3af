/*
 * Shows the web services' messages as a modal QMessageBox parented to the given widget and opens
 * links with the desktop's default handler for the URL.
 */
#include "web/form/MessageBoxWebUi.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace vexa::web {

namespace {
QMessageBox::Icon IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum's four.
    return QMessageBox::NoIcon;
}
}  // namespace

bool MessageBoxWebUi::MessageDialog(const QString& text, const QString& title, MessageKind kind, MessageButtons buttons)
{
    // The box plays the platform's sound for its icon as it opens.
    QMessageBox box(IconOf(kind), title, text, QMessageBox::NoButton, parent_);
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Any answer other than Yes, including OK, returns false.
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxWebUi::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace vexa::web
