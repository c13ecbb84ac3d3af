#pragma once
// The feedback's way to the server: the reachability test before the form opens, the diagnostic
// log made ready to travel, and the multipart POST to "/php-bin/app_feedback.php".

#include "web/FeedbackRules.h"
#include "web/WebClient.h"

#include <QString>

#include <array>
#include <functional>

class QHttpMultiPart;
class VexaLog;

namespace vexa::web {

class WebUi;

inline constexpr const char* kFeedbackPath = "/php-bin/app_feedback.php";
inline constexpr const char* kFeedbackConfirmation = "Script Completed";
// The log travels with every feedback; only its most recent part, so it cannot grow without bound.
inline constexpr uint32_t kFeedbackLogBytes = 32768;

// What the main window tells the form each time it opens it.
struct FeedbackContext {
    QString product;            // the window caption: "Hygrel 8 LZR Firmware Updater"
    QString version;            // the carried image's title: "HY8LZR 2.14"
    QString registeredName;
    QString registeredCompany;
    QString defaultRecipient = kSupportEmail;
    std::array<QString, 3> logFiles;  // the diagnostic log first; empty entries are skipped
    QString startFolder;        // where the file dialog opens
};

// Everything one send carries.
struct FeedbackSubmission {
    FeedbackContext context;
    FeedbackContact contact;
    int respondVia = 1;        // the item's index
    QString typeName;          // "Bug Report"
    QString description;
    QString userFile;          // full path; empty: none
};

// Shortens a non-empty log to its last 32768 bytes; writes "Launching web feedback with an empty
// error file." into an empty or missing one.
void PrepareLogForFeedback(VexaLog& log, const char* source);

// Adds a file as a part named by its file name, typed by its name. A user's file (`tellUser` given)
// that cannot be read is told as "Error Reading File". True when added.
bool AddFilePart(QHttpMultiPart& form, const QString& path, WebUi* tellUser);

// The multipart form, fields in their order, log files and the user's file last. Null when the
// user's file could not be added (the user was told through `ui`).
QHttpMultiPart* BuildFeedbackForm(const FeedbackSubmission& submission, WebUi& ui);

// 1 when the answer confirms the feedback, else kFeedbackFailed with the client's message (if any).
int FeedbackResult(const WebAnswer& answer, QString* errorText);

// One send at a time on the event loop.
class FeedbackSender {
public:
    using Done = std::function<void(int result, const QString& errorText)>;

    // Builds and posts the form; `done` runs when the answer is in. kFeedbackFileRefused (nothing
    // posted, `done` not run) when the user's file could not be added; 1 when started.
    int Start(const FeedbackSubmission& submission, WebUi& ui, Done done, WebCall::Progress progress = {});
    // Breaks the connection; the send ends with kFeedbackFailed.
    void Abort() { call_.Abort(); }
    bool Busy() const { return call_.Busy(); }

private:
    WebCall call_;
};

// SendFeedback on a local event loop (the command line): kFeedbackSent, kFeedbackFileRefused or
// kFeedbackFailed with the error text.
int SendFeedback(const FeedbackSubmission& submission, WebUi& ui, QString* errorText,
                 WebCall::Progress progress = {});

// GET "/" on the server. False after telling the user "Internet Access Error".
bool ServerReachable(WebUi& ui);

}  // namespace vexa::web
