/*
 * Holds the feedback form's checks and every message text it shows, as plain values that callers
 * pass to Tell for display. ValidateFeedback runs the contact checks in a fixed order and reports
 * the first failure together with the field to focus. The file, send and connection helpers each
 * turn one situation into a UserMessage. The contact fields are read from and written to a
 * per-user QSettings store, key by key, under fixed organization and application names.
 */
#include "web/FeedbackRules.h"

#include "web/FeedbackTypes.h"

#include <QSettings>

namespace vexa::web {

namespace {
constexpr const char* kMissingTitle = "Missing Information";
constexpr const char* kBadEmailTitle = "Bad Email Address";
constexpr const char* kCompleteAddress = "Please enter a complete email address including\n"
                                         "the '@' symbol and domain name.";

// This is the common opening of every file-read message; each case adds its own text after the
// trailing space.
QString SendingFileText(const QString& fileName) { return "Error sending the file \"" + fileName + "\". "; }
}  // namespace

std::optional<ValidationFailure> ValidateFeedback(const FeedbackContact& contact, int respondVia)
{
    // Only the first failing check is reported, so with both the name and the email bad, the focus
    // goes to the name field.
    if (contact.name.isEmpty())
        return ValidationFailure{{"Please enter your name in the name field", kMissingTitle, MessageKind::Warning},
                                 FeedbackField::Name};
    // Either email or phone is enough; both may be empty only when no response is wanted (item 0).
    if (contact.email.isEmpty() && contact.phone.isEmpty() && respondVia != kNoResponseNeeded)
        return ValidationFailure{{"Please enter your phone number or email address so Halvern "
                                  "can respond to your feedback.",
                                  kMissingTitle, MessageKind::Warning},
                                 FeedbackField::Telephone};
    // An empty representative address is accepted and the default recipient is used; a non-empty
    // one only needs to contain an '@'.
    if (!contact.emailTo.isEmpty() && !contact.emailTo.contains('@'))
        return ValidationFailure{{QString("The email address you entered for your Halvern\n"
                                          "Representative isn't complete.\n\n") +
                                      kCompleteAddress,
                                  kBadEmailTitle, MessageKind::Warning},
                                 FeedbackField::EmailTo};
    // An address that has an '@' but also a space still fails, and then gets the extra hint, as
    // with "a @b.com". An address lacking '@' and having no space gets the message without the
    // hint.
    const bool blank = contact.email.contains(' ');
    if (!contact.email.isEmpty() && (!contact.email.contains('@') || blank)) {
        QString text = QString("The email address you entered doesn't seem to be correct.\n\n") + kCompleteAddress;
        if (blank)
            text += "\n\nPlease remove any space characters in the email address.";
        return ValidationFailure{{text, kBadEmailTitle, MessageKind::Warning}, FeedbackField::Email};
    }
    return std::nullopt;
}

std::optional<UserMessage> FileSizeRefusal(const QString& fileName, qint64 size)
{
    // A file of exactly 8388608 bytes is accepted; one byte more is refused.
    if (size <= kMaxFeedbackFileBytes)
        return std::nullopt;
    // The size is shown to one decimal in units of 1048576 bytes: 9437184 bytes shows as "9.0",
    // and 8388609 bytes, which is refused, shows as "8.0".
    const QString megabytes = QString::number(static_cast<double>(size) / 1048576.0, 'f', 1);
    return UserMessage{"The file \"" + fileName + "\" is too big.\n\n" +
                           "The maximun file size you can send with your feedback\n" + "is 8 megabytes (this file is " +
                           megabytes + " MB)." + "\n\nPlease choose a different file to send.",
                       "File Size Error", MessageKind::Error};
}

UserMessage FileReadErrorMessage(const QString& fileName, FileReadFailure failure, const QString& errorText)
{
    QString text = SendingFileText(fileName);
    switch (failure) {
    // Only the Other case uses errorText; the missing and in-use texts ignore it.
    case FileReadFailure::Missing:
        text += "\nThe file is empty or can't be found on the system.\n\nPlease check your file name and try again.";
        break;
    case FileReadFailure::InUse:
        text += "\nThe file is open and in use with another application.\n\nPlease close the file and try again.";
        break;
    case FileReadFailure::Other:
        text += "\n\nPlease try again.";
        if (!errorText.isEmpty())
            text += "\n\nError: " + errorText;
        break;
    }
    return {text, "Error Reading File", MessageKind::Error};
}

UserMessage ServerUnreachableMessage(const QString& host, const QString& errorText)
{
    QString text = "Error connecting to Halvern's customer feedback internet service.\n\n"
                   "This feature requires your computer to be connected to the internet\n"
                   "and be able to contact Halvern's Web Site (" +
                   host + ")." + "\n\nPlease make a connection to the internet and try again.";
    // The client's error text is appended only when there is one; the same pattern holds in
    // FeedbackFailedMessage.
    if (!errorText.isEmpty())
        text += "\n\nError: " + errorText;
    return {text, "Internet Access Error", MessageKind::Error};
}

UserMessage FeedbackSentMessage(const QString& typeName)
{
    return {"Thank you for submitting your " + typeName + ".", "Feedback Successfully Sent", MessageKind::Information};
}

UserMessage FeedbackFailedMessage(const QString& typeName, const QString& errorText)
{
    QString text = "There was an error trying to send your " + typeName + " to Halvern.\n\nPlease try again.";
    if (!errorText.isEmpty())
        text += "\n\nError: " + errorText;
    return {text, "Error Sending Feedback", MessageKind::Warning};
}

void Tell(WebUi& ui, const UserMessage& message)
{
    // The dialog always has a single OK button, and its return value is dropped.
    ui.MessageDialog(message.text, message.title, message.kind, MessageButtons::Ok);
}

FeedbackContact LoadFeedbackContact()
{
    // A key never stored reads as an invalid value whose toString is empty, so a first run gives
    // an all-empty contact.
    const QSettings store("Halvern Devices, Inc", "FeedbackForm");
    return {store.value("Name").toString(), store.value("Company").toString(), store.value("Phone").toString(),
            store.value("Email").toString(), store.value("EmailTo").toString()};
}

void SaveFeedbackContact(const FeedbackContact& contact)
{
    // Uses the same organization and application names as LoadFeedbackContact, so what is saved
    // here is what is loaded there. QSettings writes the values out by the time the store is
    // destroyed at the end of the function.
    QSettings store("Halvern Devices, Inc", "FeedbackForm");
    store.setValue("Name", contact.name);
    store.setValue("Company", contact.company);
    store.setValue("Phone", contact.phone);
    store.setValue("Email", contact.email);
    store.setValue("EmailTo", contact.emailTo);
}

}  // namespace vexa::web
