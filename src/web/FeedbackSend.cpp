/*
 * Turns a feedback submission into a multipart form POST and reports the outcome.
 * BuildFeedbackForm fills the form with text parts, then adds file parts through AddFilePart.
 * FeedbackSender::Start posts the form through its WebCall and maps the answer with FeedbackResult
 * before calling back. SendFeedback wraps one sender in a local event loop for callers that must
 * wait. ServerReachable and PrepareLogForFeedback are separate steps that run before a form is
 * built.
 */
#include "web/FeedbackSend.h"

#include "web/ComputerInformation.h"
#include "web/FeedbackTypes.h"
#include "web/WebStatus.h"
#include "web/WebUi.h"
#include "serial/VexaLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkRequest>

#include <memory>

namespace vexa::web {

namespace {

// A name inside the quotes of a Content-Disposition header.
QString Quoted(QString name)
{
    // Escaping the quote and dropping line breaks stops a name from ending the quoted string or
    // the header line, so my"log.txt becomes "my%22log.txt".
    name.replace('"', "%22").remove('\r').remove('\n');
    return '"' + name + '"';
}

void AddTextPart(QHttpMultiPart& form, const QString& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain; charset=utf-8");
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=" + Quoted(name));
    part.setBody(value.toUtf8());
    form.append(part);
}

// Chooses the message for a file that could not be opened: an absent path is Missing, an existing
// regular file is taken as in use, and anything else, such as a folder, is Other.
FileReadFailure KindOfFailure(const QFileInfo& info)
{
    if (!info.exists())
        return FileReadFailure::Missing;
    return info.isFile() ? FileReadFailure::InUse : FileReadFailure::Other;
}

}  // namespace

void PrepareLogForFeedback(VexaLog& log, const char* source)
{
    // A non-empty log goes to KeepTail with the 32768-byte limit; for an empty or missing log a
    // progress message is logged instead.
    if (log.FileSize() > 0)
        log.KeepTail(kFeedbackLogBytes);
    else
        log.LogMessage(VexaLog::kProgress, source, "Launching web feedback with an empty error file.");
}

bool AddFilePart(QHttpMultiPart& form, const QString& path, WebUi* tellUser)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    auto file = std::make_unique<QFile>(path);
    // isFile is checked first, so a folder or a missing path fails without an open attempt.
    if (!info.isFile() || !file->open(QIODevice::ReadOnly)) {
        if (tellUser != nullptr) {
            const FileReadFailure failure = KindOfFailure(info);
            // Other only arises for a path that exists but is not a regular file, where the open
            // error would say nothing useful.
            const QString errorText = failure == FileReadFailure::Other ? QString("Not a file.") : file->errorString();
            Tell(*tellUser, FileReadErrorMessage(name, failure, errorText));
        }
        return false;
    }
    QHttpPart part;
    // The content type comes from the file name's extension alone; the content is not examined.
    part.setHeader(QNetworkRequest::ContentTypeHeader,
                   QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name());
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   "form-data; name=" + Quoted(name) + "; filename=" + Quoted(name));
    // Log files are read whole now, and their QFile is destroyed and closed when the unique_ptr
    // goes out of scope at return.
    if (tellUser == nullptr) {
        // The log goes as it is now; lines written during the upload wait for the next feedback.
        part.setBody(file->readAll());
    } else {
        part.setBodyDevice(file.get());
        // The user's file is streamed during the upload, so the QFile must outlive this call.
        // Parenting it to the form keeps it alive until the form itself is destroyed.
        file.release()->setParent(&form);
    }
    form.append(part);
    return true;
}

QHttpMultiPart* BuildFeedbackForm(const FeedbackSubmission& s, WebUi& ui)
{
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    const FeedbackContext& c = s.context;
    // An empty representative address sends the feedback to the context's default recipient.
    AddTextPart(*form, "EmailTo", s.contact.emailTo.isEmpty() ? c.defaultRecipient : s.contact.emailTo);
    AddTextPart(*form, "EmailSubject", c.product + " " + s.typeName);
    AddTextPart(*form, "Name", s.contact.name);
    AddTextPart(*form, "Company Name", s.contact.company);
    AddTextPart(*form, "Email", s.contact.email);
    AddTextPart(*form, "Telephone", s.contact.phone);
    AddTextPart(*form, "Respond Via", RespondViaText(s.respondVia));
    AddTextPart(*form, "Registered Name", c.registeredName);
    AddTextPart(*form, "Registered Company", c.registeredCompany);
    AddTextPart(*form, "Software Version", c.product + " version " + c.version);
    AddTextPart(*form, "Installation Path", QCoreApplication::applicationFilePath());
    AddTextPart(*form, "Computer Information", ComputerInformation());
    AddTextPart(*form, "Feedback", s.description);
    // Each non-empty log path is tried in array order; an unreadable one is skipped without
    // telling the user.
    for (const QString& log : c.logFiles) {
        if (!log.isEmpty())
            AddFilePart(*form, log, nullptr);  // a log that cannot be read stays behind
    }
    // On failure the unique_ptr deletes the form along with any parts already added; the user has
    // already been told by AddFilePart.
    if (!s.userFile.isEmpty() && !AddFilePart(*form, s.userFile, &ui))
        return nullptr;
    // Ownership of the form passes to the caller.
    return form.release();
}

int FeedbackResult(const WebAnswer& answer, QString* errorText)
{
    // A successful HTTP answer is not enough: the body must also contain the confirmation text.
    // Otherwise the answer's error text, possibly empty, is returned with the failure.
    if (answer.ok && answer.body.contains(kFeedbackConfirmation))
        return kFeedbackSent;
    if (errorText != nullptr)
        *errorText = answer.errorText;
    return kFeedbackFailed;
}

int FeedbackSender::Start(const FeedbackSubmission& submission, WebUi& ui, Done done, WebCall::Progress progress)
{
    // While a send is running, a second one is refused with kFeedbackFailed, nothing is posted and
    // its done is never run.
    if (Busy())
        return kFeedbackFailed;
    QHttpMultiPart* form = BuildFeedbackForm(submission, ui);
    if (form == nullptr)
        return kFeedbackFileRefused;
    call_.Post(
        kFeedbackPath, form,
        [done = std::move(done)](const WebAnswer& answer) {
            QString errorText;
            const int result = FeedbackResult(answer, &errorText);
            if (done)
                done(result, errorText);
        },
        std::move(progress));
    // Here kFeedbackSent only means the post was started; the real result reaches done.
    return kFeedbackSent;
}

int SendFeedback(const FeedbackSubmission& submission, WebUi& ui, QString* errorText, WebCall::Progress progress)
{
    FeedbackSender sender;
    int result = kFeedbackFailed;
    QEventLoop loop;
    bool ended = false;
    const int started = sender.Start(
        submission, ui,
        [&](int r, const QString& error) {
            result = r;
            if (errorText != nullptr)
                *errorText = error;
            ended = true;
            loop.quit();
        },
        std::move(progress));
    if (started != kFeedbackSent)
        return started;
    // If done already ran inside Start, quit came before exec and exec would never return, so the
    // flag skips the loop.
    if (!ended)
        loop.exec();
    return result;
}

bool ServerReachable(WebUi& ui)
{
    // Any successful answer to the root path counts as reachable; its body is not looked at.
    const WebAnswer answer = GetNow("/");
    if (!answer.ok)
        Tell(ui, ServerUnreachableMessage(ServerHost(), answer.errorText));
    return answer.ok;
}

}  // namespace vexa::web
