#pragma once
// What the feedback form checks before it sends, and the texts it tells the user.

#include "web/WebUi.h"

#include <QString>

#include <optional>

namespace vexa::web {

inline constexpr qint64 kMaxFeedbackFileBytes = 8388608;  // 8 MB of 1048576 bytes
inline constexpr int kMaxDescriptionLength = 2048;
inline constexpr const char* kSupportEmail = "support@halverndevices.com";

// The contact fields, remembered per user.
struct FeedbackContact {
    QString name;
    QString company;
    QString phone;
    QString email;
    QString emailTo;  // the user's Halvern representative; empty: the default recipient
};

struct UserMessage {
    QString text;
    QString title;
    MessageKind kind = MessageKind::Warning;
};

// The field the focus moves to after a refusal.
enum class FeedbackField { Name, Telephone, EmailTo, Email };

struct ValidationFailure {
    UserMessage message;
    FeedbackField focus;
};

// The checks of Send in their order; the first failure, or nothing.
std::optional<ValidationFailure> ValidateFeedback(const FeedbackContact& contact, int respondVia);

// "File Size Error" for a file over 8 MB, its size in megabytes to one decimal; nothing when it fits.
std::optional<UserMessage> FileSizeRefusal(const QString& fileName, qint64 size);

enum class FileReadFailure { Missing, InUse, Other };
// "Error Reading File" for the user's file that could not be added.
UserMessage FileReadErrorMessage(const QString& fileName, FileReadFailure failure, const QString& errorText);

// The server could not be reached before the form opens ("Internet Access Error").
UserMessage ServerUnreachableMessage(const QString& host, const QString& errorText);
UserMessage FeedbackSentMessage(const QString& typeName);
UserMessage FeedbackFailedMessage(const QString& typeName, const QString& errorText);

void Tell(WebUi& ui, const UserMessage& message);

// The per-user store "FeedbackForm" of "Halvern Devices, Inc": "Name", "Company", "Phone",
// "Email", "EmailTo"; a value not stored reads empty.
FeedbackContact LoadFeedbackContact();
void SaveFeedbackContact(const FeedbackContact& contact);

}  // namespace vexa::web
