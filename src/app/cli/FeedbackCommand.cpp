// vexabsl-cli feedback: sends feedback to Halvern as the feedback form does: the same test of the
// server, checks, remembered contact fields, diagnostic log and POST.

#include "app/cli/CliCommand.h"
#include "app/cli/CliLog.h"
#include "app/cli/TerminalUi.h"
#include "app/cli/TerminalWebUi.h"
#include "app/core/BuildConfig.h"
#include "loader/VexaBSLHost.h"
#include "web/FeedbackRules.h"
#include "web/FeedbackSend.h"
#include "web/FeedbackTypes.h"
#include "web/WebStatus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace vexa::cli {

namespace {

// The order matters: a word's index in this array is the type index later passed to
// web::FeedbackTypeAt, so "bug" is 2.
constexpr const char* kTypeWords[] = {"general", "feature", "bug", "other"};

// Only the exact lower-case word matches. "Bug" or "bugs" returns nothing, and RunFeedback turns
// that into a usage error.
std::optional<int> TypeIndex(const QString& word)
{
    for (int i = 0; i < static_cast<int>(std::size(kTypeWords)); ++i) {
        if (word == QLatin1String(kTypeWords[i]))
            return i;
    }
    return std::nullopt;
}

// An option given replaces the stored value, as typing into the form's field does.
void Take(const QCommandLineParser& parser, const char* option, QString& field)
{
    if (parser.isSet(option))
        field = parser.value(option);
}

void AddFeedbackOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        "Sends feedback to Halvern with the diagnostic log, as the feedback form does. Contact fields left out "
        "take the values remembered from the last feedback.");
    parser.addHelpOption();
    parser.addOption({"name", "Your first and last name (required).", "NAME"});
    parser.addOption({"company", "Company name.", "C"});
    parser.addOption({"email", "Your e-mail address.", "E"});
    parser.addOption({"phone", "Your telephone number, with area and country codes.", "P"});
    parser.addOption({"respond-via",
                      "How to answer: 0 no response necessary, 1 e-mail (default), 2 telephone in the morning, "
                      "3 at mid day, 4 in the afternoon.",
                      "N", "1"});
    // Because of the default "general", TypeIndex always receives a word even when --type is left
    // out.
    parser.addOption({"type", "general (default), feature, bug or other.", "TYPE", "general"});
    parser.addOption({"text", "The description (at most 2048 characters).", "TEXT"});
    parser.addOption({"text-file", "Read the description from this file.", "FILE"});
    parser.addOption({"file", "A file of up to 8 MB to send with the feedback.", "FILE"});
    parser.addOption({"email-to", "Your Halvern representative's e-mail address.", "ADDR"});
    parser.addOption({"data-dir", "Folder of the diagnostic log.", "DIR"});
}

// The description from --text or --text-file; refused, not cut, when it is too long to send.
std::optional<QString> ReadDescription(const QCommandLineParser& parser)
{
    // When --text-file is given, the file's contents replace this value. RunFeedback lets through
    // only one of the two options, so this value is empty whenever a file is used.
    QString description = parser.value("text");
    if (parser.isSet("text-file")) {
        QFile file(parser.value("text-file"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("Could not read %s: %s\n", file.fileName().toLocal8Bit().constData(),
                        file.errorString().toLocal8Bit().constData());
            return std::nullopt;
        }
        // The file is decoded as UTF-8, so the limit below counts QString units (UTF-16), not
        // bytes.
        description = QString::fromUtf8(file.readAll());
    }
    // A description of exactly kMaxDescriptionLength units is still accepted; one more unit is
    // refused with exit status 1.
    if (description.size() > web::kMaxDescriptionLength) {
        std::printf("The description has %lld characters; at most %d can be sent.\n",
                    static_cast<long long>(description.size()), web::kMaxDescriptionLength);
        return std::nullopt;
    }
    return description;
}

// The user's file as the form takes it: its full path, or the "File Too Large" refusal told.
std::optional<QString> UserFile(const QCommandLineParser& parser, web::WebUi& ui)
{
    // Without --file the result is an empty path, not a refusal, so the caller goes on.
    if (!parser.isSet("file"))
        return QString();
    const QFileInfo info(parser.value("file"));
    // Only an existing regular file goes through the size check. A missing path or a folder passes
    // through unchecked as its absolute path.
    if (info.isFile()) {
        if (const std::optional<web::UserMessage> refusal = web::FileSizeRefusal(info.fileName(), info.size())) {
            web::Tell(ui, *refusal);
            return std::nullopt;
        }
    }
    return info.absoluteFilePath();
}

int Send(const web::FeedbackSubmission& submission, web::WebUi& ui)
{
    QString errorText;
    const int result = web::SendFeedback(submission, ui, &errorText);
    if (result == web::kFeedbackSent) {
        web::Tell(ui, web::FeedbackSentMessage(submission.typeName));
        return kExitOk;
    }
    // Any result other than sent or failed gets no message from this function, but it still ends
    // with exit status 1.
    if (result == web::kFeedbackFailed)
        web::Tell(ui, web::FeedbackFailedMessage(submission.typeName, errorText));
    return kExitFailed;
}

}  // namespace

int RunFeedback(const QStringList& args)
{
    QCommandLineParser parser;
    AddFeedbackOptions(parser);
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    bool numeric = false;
    const int respondVia = parser.value("respond-via").toInt(&numeric);
    // The value defaults to "1", so leaving the option out gives e-mail. The upper bound is the
    // size of kRespondViaItems, while the error text names 0 to 4.
    if (!numeric || respondVia < 0 || respondVia >= static_cast<int>(web::kRespondViaItems.size()))
        return UsageError(args, "--respond-via takes 0 to 4");
    const std::optional<int> type = TypeIndex(parser.value("type"));
    if (!type)
        return UsageError(args, "--type is general, feature, bug or other");
    // Giving both options, or neither, is a usage error: exactly one of --text and --text-file is
    // required.
    if (parser.isSet("text") == parser.isSet("text-file"))
        return UsageError(args, "give the description with --text or --text-file");
    const std::optional<QString> description = ReadDescription(parser);
    if (!description)
        return kExitFailed;

    // Contact fields start from the remembered values, and only the options actually given
    // overwrite them. An option given as an empty string clears its field.
    web::FeedbackContact contact = web::LoadFeedbackContact();
    Take(parser, "name", contact.name);
    Take(parser, "company", contact.company);
    Take(parser, "email", contact.email);
    Take(parser, "phone", contact.phone);
    Take(parser, "email-to", contact.emailTo);

    TerminalWebUi ui(stdout, false);
    CliLog log(parser.value("data-dir").toStdString());
    const std::string caption = app::WindowCaption();
    web::PrepareLogForFeedback(log.Log(), caption.c_str());
    // The server is tested before the file and contact checks, so an unreachable server ends the
    // run with exit status 1 before either check reports anything.
    if (!web::ServerReachable(ui))
        return kExitFailed;
    const std::optional<QString> userFile = UserFile(parser, ui);
    if (!userFile)
        return kExitFailed;
    if (const std::optional<web::ValidationFailure> failure = web::ValidateFeedback(contact, respondVia)) {
        web::Tell(ui, failure->message);
        return kExitFailed;
    }
    // The contact is saved only after validation passes and before sending. A contact that fails
    // the checks is never remembered, while a valid one is kept even if the send then fails.
    web::SaveFeedbackContact(contact);

    // The host is built here only so that the name of its carried firmware image can be sent as
    // the version.
    const VexaBSLHost host(&log.Log());
    web::FeedbackSubmission submission;
    submission.context.product = QString::fromStdString(caption);
    submission.context.version = QString::fromLatin1(host.ImageName());
    // Only the first log slot is filled, with the log of this run's data folder.
    submission.context.logFiles[0] = QString::fromStdString(log.Path());
    submission.context.startFolder = QCoreApplication::applicationDirPath();
    submission.contact = contact;
    submission.respondVia = respondVia;
    // The type name is taken from the table by index, not from the word the user typed.
    submission.typeName = web::FeedbackTypeAt(*type).name;
    submission.description = *description;
    submission.userFile = *userFile;
    return Send(submission, ui);
}

}  // namespace vexa::cli
