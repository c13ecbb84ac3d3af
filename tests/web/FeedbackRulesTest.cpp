// What the feedback form checks and says, and the computer information it sends.

#include "web/ComputerInformation.h"
#include "web/FeedbackRules.h"
#include "web/FeedbackTypes.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

using namespace vexa::web;

TEST(FeedbackRulesTest, ValidationRefusesInOrderWithTitleAndFocus)
{
    // Message for a malformed own address; an address containing a space gets one more paragraph
    // appended.
    const QString badEmail = "The email address you entered doesn't seem to be correct.\n\n"
                             "Please enter a complete email address including\nthe '@' symbol and domain name.";
    // A row expecting no focus is a contact that must pass; otherwise it names the field to focus
    // and the warning's title and text.
    struct Row {
        FeedbackContact contact;  // name, company, phone, email, emailTo
        int respondVia;
        std::optional<FeedbackField> focus;
        QString title;
        QString text;
    };
    // The rows fix the order of checks: name first, then a way to respond (a phone alone suffices
    // for respondVia 4, nothing for kNoResponseNeeded), then the representative address before the
    // user's own, as the row with both malformed shows.
    const Row rows[] = {
        {{"", "", "", "", "nobody"}, 1, FeedbackField::Name, "Missing Information", "Please enter your name in the name field"},
        {{"   ", "", "", "a@b.c", ""}, 1, std::nullopt, "", ""},  // blanks are a name
        {{"Ann", "", "", "", ""}, 1, FeedbackField::Telephone, "Missing Information",
         "Please enter your phone number or email address so Halvern can respond to your feedback."},
        {{"Ann", "", "", "", ""}, kNoResponseNeeded, std::nullopt, "", ""},
        {{"Ann", "", "555", "", ""}, 4, std::nullopt, "", ""},
        {{"Ann", "", "555", "no at", "rep"}, 1, FeedbackField::EmailTo, "Bad Email Address",
         "The email address you entered for your Halvern\nRepresentative isn't complete.\n\n"
         "Please enter a complete email address including\nthe '@' symbol and domain name."},
        {{"Ann", "", "", "ann.example", ""}, 1, FeedbackField::Email, "Bad Email Address", badEmail},
        {{"Ann", "", "", "ann @example", "rep@h"}, 1, FeedbackField::Email, "Bad Email Address",
         badEmail + "\n\nPlease remove any space characters in the email address."},
        {{"Ann", "", "", "ann@example", ""}, 1, std::nullopt, "", ""},
    };
    for (const Row& row : rows) {
        // Labels any failure with name|email|emailTo so the failing row can be found.
        SCOPED_TRACE((row.contact.name + "|" + row.contact.email + "|" + row.contact.emailTo).toStdString());
        const std::optional<ValidationFailure> failure = ValidateFeedback(row.contact, row.respondVia);
        // Failure presence must match the row first; ASSERT stops the test there, so the optional
        // is never dereferenced when empty.
        ASSERT_EQ(failure.has_value(), row.focus.has_value());
        if (!failure)
            continue;
        EXPECT_EQ(failure->focus, *row.focus);
        EXPECT_EQ(failure->message.title, row.title);
        EXPECT_EQ(failure->message.text, row.text);
        // Every validation failure is a warning, never an error.
        EXPECT_EQ(failure->message.kind, MessageKind::Warning);
    }
}

TEST(FeedbackRulesTest, FileOfEightMegabytesFitsOneByteMoreIsRefusedWithItsSize)
{
    // At exactly the limit there is no refusal.
    EXPECT_FALSE(FileSizeRefusal("a.bin", kMaxFeedbackFileBytes));
    const std::optional<UserMessage> refusal = FileSizeRefusal("a.bin", kMaxFeedbackFileBytes + 1);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title, "File Size Error");
    EXPECT_EQ(refusal->kind, MessageKind::Error);
    EXPECT_EQ(refusal->text, "The file \"a.bin\" is too big.\n\nThe maximun file size you can send with your feedback\n"
                             "is 8 megabytes (this file is 8.0 MB).\n\nPlease choose a different file to send.");
    // The size is printed in megabytes to one decimal: 12 * 1048576 + 100000 bytes is about 12.095
    // MB, shown as 12.1, while the limit plus one byte shows as 8.0.
    EXPECT_TRUE(FileSizeRefusal("b", 12 * 1048576 + 100000)->text.contains("(this file is 12.1 MB)"));
}

TEST(FeedbackRulesTest, ReadErrorTextFollowsTheKindOfFailure)
{
    const QString head = "Error sending the file \"x.csv\". ";
    struct Row {
        FileReadFailure failure;
        QString error;
        QString text;
    };
    // Missing and InUse give fixed advice and ignore the error string; Other adds it as a trailing
    // "Error:" line only when it is not empty.
    const Row rows[] = {
        {FileReadFailure::Missing, "whatever",
         head + "\nThe file is empty or can't be found on the system.\n\nPlease check your file name and try again."},
        {FileReadFailure::InUse, "whatever",
         head + "\nThe file is open and in use with another application.\n\nPlease close the file and try again."},
        {FileReadFailure::Other, "Disk on fire", head + "\n\nPlease try again.\n\nError: Disk on fire"},
        {FileReadFailure::Other, "", head + "\n\nPlease try again."},
    };
    for (const Row& row : rows) {
        const UserMessage message = FileReadErrorMessage("x.csv", row.failure, row.error);
        EXPECT_EQ(message.text, row.text);
        EXPECT_EQ(message.title, "Error Reading File");
        EXPECT_EQ(message.kind, MessageKind::Error);
    }
}

TEST(FeedbackRulesTest, FeedbackTypesAndRespondViaByIndex)
{
    // Index 2 is Bug Report with the log ticked; -1 falls back to General Feedback, and
    // RespondViaText names 5 and -1 "Unknown RespondVia", beyond the five respond-via items the
    // form lists.
    EXPECT_STREQ(FeedbackTypeAt(2).name, "Bug Report");
    EXPECT_TRUE(FeedbackTypeAt(2).errorLogTicked);
    EXPECT_STREQ(FeedbackTypeAt(3).name, "Other Feedback");
    EXPECT_STREQ(FeedbackTypeAt(-1).name, "General Feedback");
    EXPECT_TRUE(FeedbackTypeAt(4).errorLogTicked);
    EXPECT_STREQ(RespondViaText(1), "Email");
    EXPECT_STREQ(RespondViaText(5), "Unknown RespondVia");
    EXPECT_STREQ(RespondViaText(-1), "Unknown RespondVia");
}

TEST(FeedbackRulesTest, ContactFieldsLiveInTheFeedbackFormStore)
{
    // Saving writes to QSettings under organization "Halvern Devices, Inc" and application
    // "FeedbackForm", with the phone under Phone and the representative under EmailTo; loading
    // reads the same store back.
    SaveFeedbackContact({"Ann Lee", "Acme", "555 1234", "ann@acme.example", "rep@halvern.example"});
    const QSettings store("Halvern Devices, Inc", "FeedbackForm");
    EXPECT_EQ(store.value("Phone").toString(), "555 1234");
    EXPECT_EQ(store.value("EmailTo").toString(), "rep@halvern.example");
    const FeedbackContact read = LoadFeedbackContact();
    EXPECT_EQ(read.name, "Ann Lee");
    EXPECT_EQ(read.company, "Acme");
    EXPECT_EQ(read.email, "ann@acme.example");
}

TEST(ComputerInformationTest, WindowsVersionsAndOtherSystems)
{
    struct Row {
        WindowsVersion version;
        QString line;
    };
    // Each line is the name, a space, the extra text, a space and "(Version major.minor build N)";
    // an empty or space-led extra gives the double space, and a version without a name leaves the
    // line starting with a space.
    const Row rows[] = {
        {{1, 4, 10, 0x040A0B66, " A"}, "Windows 98  A (Version 4.10 build 2918)"},  // low 16 bits of the build
        {{1, 4, 0, 950, ""}, "Windows 95  (Version 4.0 build 950)"},
        {{1, 4, 90, 3000, ""}, "Windows ME  (Version 4.90 build 3000)"},
        {{1, 4, 3, 1, ""}, " (Version 4.3 build 1)"},
        {{1, 5, 0, 1, ""}, "Unknown Win32  (Version 5.0 build 1)"},
        {{2, 4, 0, 1381, "Service Pack 6"}, "Windows NT 4.0 Service Pack 6 (Version 4.0 build 1381)"},
        {{2, 5, 0, 2195, ""}, "Windows 2000  (Version 5.0 build 2195)"},
        {{2, 5, 1, 2600, "Service Pack 3"}, "Windows XP Service Pack 3 (Version 5.1 build 2600)"},
        {{2, 5, 2, 3790, ""}, "Windows Server 2003  (Version 5.2 build 3790)"},
        {{2, 5, 3, 1, ""}, " (Version 5.3 build 1)"},
        {{2, 6, 1, 7601, ""}, "Windows Vista  (Version 6.1 build 7601)"},
        {{2, 10, 0, 19045, ""}, "Unknown WinNT  (Version 10.0 build 19045)"},
        {{3, 1, 0, 5, "x"}, "Unknown Windows Platform x (Version 1.0 build 5)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WindowsInformation(row.version), row.line);
    // The version string is read as major.minor.build with absent parts as 0: "12" gives 12.0
    // build 0, "14.2.1" gives 14.2 build 1, and "rolling" gives 0.0 build 0.
    EXPECT_EQ(OtherSystemInformation("Debian GNU/Linux 12 (bookworm)", "12"),
              "Debian GNU/Linux 12 (bookworm) (Version 12.0 build 0)");
    EXPECT_EQ(OtherSystemInformation("macOS Sonoma (14.2)", "14.2.1"), "macOS Sonoma (14.2) (Version 14.2 build 1)");
    EXPECT_EQ(OtherSystemInformation("Some OS", "rolling"), "Some OS (Version 0.0 build 0)");
    // On the machine running the test, the live call only has to produce the version part,
    // whatever system it is.
    EXPECT_TRUE(ComputerInformation().contains(" (Version "));
}

}  // namespace
