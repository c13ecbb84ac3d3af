// The feedback POST against a local server: the parts in their order with their bytes, the log cut
// to its tail, the user's file, and what counts as confirmed.

#include "TempDir.h"
#include "WebTestSupport.h"
#include "serial/VexaLog.h"
#include "web/ComputerInformation.h"
#include "web/FeedbackSend.h"
#include "web/WebStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace vexa::web;
using vexa::test::readFile;
using vexa::test::RecordingWebUi;
using vexa::test::TempDir;
using vexa::test::TestServer;

// Drives SendFeedback, PrepareLogForFeedback and ServerReachable against a local TestServer that
// records each multipart POST, while a RecordingWebUi keeps every message the user would see.
// Submission builds one fixed FeedbackSubmission whose first log file is the given path, and each
// test adds what it needs, such as a user file. The expected parts are then compared in posting
// order, by name, filename, content type and bytes. PrepareLogForFeedback rewrites the log file in
// place before a send, so the POST carries the rewritten bytes. A send counts only when the
// server's answer is confirmed; the tests check which answers fail.
void WriteFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// The contact initializer lists name, company, telephone, email and an empty fifth entry, which is
// not the posted order: the first test expects Email before Telephone. An empty logPath is used by
// tests that never inspect the log part.
FeedbackSubmission Submission(const std::string& logPath)
{
    FeedbackSubmission s;
    s.context.product = "Hygrel 8 LZR Firmware Updater";
    s.context.version = "HY8LZR 2.14";
    s.context.logFiles[0] = QString::fromStdString(logPath);
    s.contact = {"Ann Lee", "Acme", "555 1234", "ann@acme.example", ""};
    // Posts as "Telephone (morning is best)" in the first test, where the CLI test shows 0 posting
    // as "No response necessary".
    s.respondVia = 2;
    s.typeName = "Bug Report";
    // The embedded newline must reach the Feedback part unchanged.
    s.description = "It beeps.\nTwice.";
    return s;
}

TEST(FeedbackSendTest, PostsTheFieldsInOrderThenTheLogAndTheUsersFile)
{
    TempDir dir;
    const std::string logPath = dir.path("Hygrel 8 LZR Firmware Updater.errors.txt");
    WriteFile(logPath, "line one\r\nline two\r\n");
    const std::string csv = dir.path("readings.csv");
    // Every byte value from 0 to 255, NUL included, follows the header, so the file part must
    // travel as raw binary and is compared byte for byte.
    std::string bytes = "a,b\n";
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    WriteFile(csv, bytes);

    TestServer server;
    // The reply embeds "Script Completed" inside HTML, and that is enough to confirm the send.
    server.RecordPosts(kFeedbackPath, "<html>Script Completed</html>");
    server.Start();
    FeedbackSubmission s = Submission(logPath);
    s.userFile = QString::fromStdString(csv);
    RecordingWebUi ui;
    QString error = "untouched";
    EXPECT_EQ(SendFeedback(s, ui, &error), kFeedbackSent);
    // A successful send shows the user nothing.
    EXPECT_TRUE(ui.shown.empty());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].accept, "text/html, */*");
    // The expected form fields in posting order. Installation Path and Computer Information are
    // computed at run time because they depend on the machine running the test.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"EmailTo", kSupportEmail},
        {"EmailSubject", "Hygrel 8 LZR Firmware Updater Bug Report"},
        {"Name", "Ann Lee"},
        {"Company Name", "Acme"},
        {"Email", "ann@acme.example"},
        {"Telephone", "555 1234"},
        {"Respond Via", "Telephone (morning is best)"},
        {"Registered Name", ""},
        {"Registered Company", ""},
        {"Software Version", "Hygrel 8 LZR Firmware Updater version HY8LZR 2.14"},
        {"Installation Path", QCoreApplication::applicationFilePath().toStdString()},
        {"Computer Information", ComputerInformation().toStdString()},
        {"Feedback", "It beeps.\nTwice."},
    };
    const auto& parts = requests[0].parts;
    // Thirteen form fields, then the log, then the user's file make fifteen parts, the same count
    // the CLI test expects.
    ASSERT_EQ(parts.size(), fields.size() + 2);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(parts[i].name, fields[i].first);
        EXPECT_EQ(parts[i].content, fields[i].second) << fields[i].first;
        // An empty filename marks a plain form field rather than a file.
        EXPECT_EQ(parts[i].filename, "");
    }
    const auto& log = parts[fields.size()];
    // The log part uses the log file's base name, not its full path, as both name and filename.
    EXPECT_EQ(log.name, "Hygrel 8 LZR Firmware Updater.errors.txt");
    EXPECT_EQ(log.filename, log.name);
    EXPECT_EQ(log.contentType, "text/plain");
    EXPECT_EQ(log.content, "line one\r\nline two\r\n");
    const auto& file = parts.back();
    EXPECT_EQ(file.name, "readings.csv");
    EXPECT_EQ(file.filename, "readings.csv");
    // Content types follow the extension: .txt for the log is text/plain and .csv is text/csv.
    EXPECT_EQ(file.contentType, "text/csv");
    EXPECT_EQ(file.content, bytes);
}

TEST(FeedbackSendTest, TheLogTravelsCutToItsTailOrWithTheEmptyLogLine)
{
    struct Row {
        std::size_t size;
        bool cut;
    };
    // Size 0 writes no log file at all. 1000 bytes stays whole and 40000 bytes is cut, which only
    // tells us that kFeedbackLogBytes lies between the two.
    for (const Row row : {Row{0, false}, Row{1000, false}, Row{40000, true}}) {
        SCOPED_TRACE(row.size);
        TempDir dir;
        const std::string logPath = dir.path("app.errors.txt");
        std::string content;
        for (int i = 0; content.size() < row.size; ++i)
            content += "log line " + std::to_string(i) + "\r\n";
        // Numbered lines are appended until the size is reached, then the string is trimmed to the
        // exact size, so the last line may end partway through.
        content.resize(row.size);
        if (row.size > 0)
            WriteFile(logPath, content);
        VexaLog log(logPath, VexaLog::kVerbose);
        PrepareLogForFeedback(log, "Hygrel 8 LZR Firmware Updater");
        const std::string kept = readFile(logPath);
        if (row.size == 0) {
            // The search skips whatever the log writes before " - " and checks only the line's
            // text and its CRLF.
            EXPECT_NE(kept.find(" - Hygrel 8 LZR Firmware Updater: Launching web feedback with an empty error file.\r\n"),
                      std::string::npos)
                << kept;
        } else if (row.cut) {
            EXPECT_LE(kept.size(), kFeedbackLogBytes);
            // The kept bytes must be an exact suffix of the original.
            EXPECT_EQ(content.substr(content.size() - kept.size()), kept);
            // rfind with position 0 is a starts-with test: the cut lands on a line boundary, so no
            // partial first line survives.
            EXPECT_EQ(kept.rfind("log line", 0), 0u);  // from a line's start
        } else {
            EXPECT_EQ(kept, content);
        }

        TestServer server;
        server.RecordPosts(kFeedbackPath, "Script Completed");
        server.Start();
        RecordingWebUi ui;
        EXPECT_EQ(SendFeedback(Submission(logPath), ui, nullptr), kFeedbackSent);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // The log is the last part because Submission sets no user file, and it must carry exactly
        // what PrepareLogForFeedback left on disk.
        EXPECT_EQ(requests[0].parts.back().content, kept);
    }
}

TEST(FeedbackSendTest, OnlyAConfirmedAnswerIsSuccess)
{
    struct Row {
        const char* answer;
        int status;
        bool errorText;
    };
    // A 200 answer without "Script Completed" fails with no error text. A 500 or 404 fails and
    // fills the error text even though its body carries the confirmation.
    const Row rows[] = {
        {"Thanks!", 200, false},
        {"Script Completed", 500, true},
        {"Script Completed", 404, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        TestServer server;
        server.RecordPosts(kFeedbackPath, row.answer, row.status);
        server.Start();
        RecordingWebUi ui;
        QString error;
        EXPECT_EQ(SendFeedback(Submission(""), ui, &error), kFeedbackFailed);
        EXPECT_EQ(!error.isEmpty(), row.errorText) << error.toStdString();
        // A POST is made in every row, so failure is judged on the answer rather than by skipping
        // the send.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

TEST(FeedbackSendTest, AUsersFileThatCannotBeReadIsToldAndNothingIsPosted)
{
    TempDir dir;
    struct Row {
        std::string path;
        const char* line;
    };
    const Row rows[] = {
        {dir.path("gone.txt"), "The file is empty or can't be found on the system."},
        {dir.root(), "Please try again."},
    };
    for (const Row& row : rows) {
        TestServer server;
        server.RecordPosts(kFeedbackPath, "Script Completed");
        server.Start();
        FeedbackSubmission s = Submission("");
        s.userFile = QString::fromStdString(row.path);
        RecordingWebUi ui;
        EXPECT_EQ(SendFeedback(s, ui, nullptr), kFeedbackFileRefused);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].title, "Error Reading File");
        EXPECT_TRUE(ui.shown[0].text.contains(row.line)) << ui.shown[0].text.toStdString();
        // A refused file stops the send before any request reaches the server.
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST(FeedbackSendTest, UnreachableServerIsToldWithItsHost)
{
    TestServer server;  // "/" not served: 404
    server.Start();
    RecordingWebUi ui;
    EXPECT_FALSE(ServerReachable(ui));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "Internet Access Error");
    EXPECT_EQ(ui.shown[0].kind, MessageKind::Error);
    // The text names the host the test server listens on. Only the prefix is pinned, because the
    // client's own error text follows "Error: ".
    EXPECT_TRUE(ui.shown[0].text.startsWith(
        "Error connecting to Halvern's customer feedback internet service.\n\nThis feature requires your computer to be "
        "connected to the internet\nand be able to contact Halvern's Web Site (127.0.0.1).\n\nPlease make a connection "
        "to the internet and try again.\n\nError: "));

    TestServer served;
    served.ServeText("/", "Halvern");
    served.Start();
    RecordingWebUi reached;
    // Serving "/" is enough to count as reachable, and nothing is shown.
    EXPECT_TRUE(ServerReachable(reached));
    EXPECT_TRUE(reached.shown.empty());
}

}  // namespace
