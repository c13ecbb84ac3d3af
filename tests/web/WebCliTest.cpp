// vexabsl-cli check-version and feedback, run as the user runs them, against a local server, with
// a temporary home for the per-user stores and the data folder.

#include "TempDir.h"
#include "WebTestSupport.h"
#include "web/FeedbackSend.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>

namespace {

using vexa::test::TempDir;
using vexa::test::TestServer;

// Runs the built command-line program (VEXA_CLI) as a child process, using Cli. HOME and the XDG
// folders point into a TempDir, VEXABSL_WEB_SERVER points at a local TestServer, and requests time
// out after 5 s. The tests check the exit code, standard output and the requests the server
// recorded. The check-version tests cover the printed message lines and the final "Latest version"
// line, the JSON run report, and --sensor-type. The feedback tests cover a full post, contact
// details remembered in the temporary home between runs, and inputs refused before anything is
// posted.
struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Each call inherits the real environment and overrides only these variables, so per-user stores
// land in the given home and persist across calls that share it.
CliRun Cli(const TempDir& home, const std::string& server, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString root = QString::fromStdString(home.root());
    env.insert("HOME", root);
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("VEXABSL_WEB_SERVER", QString::fromStdString(server));
    env.insert("VEXABSL_WEB_TIMEOUT_MS", "5000");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(VEXA_CLI, args);
    // Standard input is closed so any prompt reads end of input instead of waiting; the output
    // then shows the question answered No.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The size check comes first because s.size() minus tail.size() would wrap around for a
    // shorter s.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(WebCliTest, CheckVersionPrintsWhatTheWindowWouldAndTheLatestVersionLast)
{
    struct Row {
        std::string body;
        int status;
        bool silent;
        int exitCode;
        std::vector<std::string> shown;  // in the output, in this order
        std::string last;
    };
    // Exit status is 0 when a version was read, and 1 on a 404 or an unreadable body, where the
    // last line reports 0. Silent mode prints only the offer of a newer version, answered No
    // automatically.
    const Row rows[] = {
        {"2.14\r\nhttp://h.example/a.exe", 200, false, 0,
         {"Information: Version Finder", "You are using the latest version of Hygrel 8 LZR Firmware Updater."},
         "Latest version: 214\n"},
        {"2.14\r\nhttp://h.example/a.exe", 200, true, 0, {}, "Latest version: 214\n"},
        {"2.15\r\nhttp://h.example/a.exe", 200, true, 0,
         {"Information: New Version Available", "There is newer version of Hygrel 8 LZR Firmware Updater",
          "No (no terminal to ask)"},
         "Latest version: 215\n"},
        {"2.15\r\nhttp://h.example/a.exe", 404, false, 1, {"Error: Version Check Error", "Error: "}, "Latest version: 0\n"},
        {"2.15\r\nhttp://h.example/a.exe", 404, true, 1, {}, "Latest version: 0\n"},
        {"nothing", 200, false, 1, {"Error: Version Check Error", "[error -1002]"}, "Latest version: 0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body + (row.silent ? " silent" : ""));
        TempDir home;
        TestServer server;
        server.ServeText("/versionfinder/HY8LZR-Firmware.txt", row.body, row.status);
        server.Start();
        const CliRun r = Cli(home, server.Base(), row.silent ? QStringList{"check-version", "--silent"}
                                                              : QStringList{"check-version"});
        EXPECT_EQ(r.exitCode, row.exitCode) << r.out << r.err;
        EXPECT_TRUE(EndsWith(r.out, row.last)) << r.out;
        if (row.shown.empty()) {
            // When nothing is shown, the output is only the last line.
            EXPECT_EQ(r.out, row.last);
        }
        std::size_t at = 0;
        for (const std::string& piece : row.shown) {
            // Each search starts at the previous match, so the pieces must appear in the listed
            // order. Once one is missing, at stays npos and every later piece fails as well.
            at = r.out.find(piece, at);
            EXPECT_NE(at, std::string::npos) << piece << "\n" << r.out;
        }
        // Each run makes exactly one request.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// The run report of a check: what the server said, as a script reads it.
TEST(WebCliTest, CheckVersionWritesItsRecordOnRequest)
{
    struct Row {
        int status;
        const char* outcome;
        QJsonValue latest;
        int exitStatus;
    };
    // A missing key reads as an undefined QJsonValue, which does not equal the null QJsonValue().
    // The failed row therefore requires latestVersion to be present and null.
    const Row rows[] = {{200, "newer available", 215, 0}, {404, "failed", QJsonValue(), 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.outcome);
        TempDir home;
        TestServer server;
        server.ServeText("/versionfinder/HY8LZR-Firmware.txt", "2.15\r\nhttp://h.example/a.exe", row.status);
        server.Start();
        const std::string json = home.path("check.json");
        const CliRun r = Cli(home, server.Base(), {"check-version", "--silent", "--json", QString::fromStdString(json)});
        EXPECT_EQ(r.exitCode, row.exitStatus) << r.out << r.err;
        QFile file(QString::fromStdString(json));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_EQ(report["command"].toString(), "check-version");
        EXPECT_EQ(report["exitStatus"].toInt(), row.exitStatus);
        const QJsonObject record = report["records"].toArray().first().toObject();
        EXPECT_EQ(record["outcome"].toString(), row.outcome);
        EXPECT_EQ(record["latestVersion"], row.latest);
        EXPECT_EQ(record["carriedVersion"].toInt(), 214);
        EXPECT_EQ(record["product"].toString(), "Hygrel 8 LZR Firmware Updater");
    }
}

TEST(WebCliTest, CheckVersionForASensorTypeAsksForThatTypesPage)
{
    TempDir home;
    TestServer server;
    server.ServeText("/versionfinder/Q7E-Firmware.txt", "4.21\r\nhttp://h.example/q7e.exe");
    server.Start();
    // The sensor type changes both the page requested and the product named in the offer. 4.21
    // reads as 421, above the carried version, so the offer is printed.
    const CliRun r = Cli(home, server.Base(), {"check-version", "--sensor-type", "Q7E"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("There is newer version of Q7E Sensor Firmware Updater"), std::string::npos) << r.out;
    EXPECT_TRUE(EndsWith(r.out, "Latest version: 421\n")) << r.out;

    // The sensor build's own type has no page: nothing is asked.
    const CliRun none = Cli(home, server.Base(), {"check-version", "--sensor-type", "93"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.out.find("no version page for MX-7200 Sensor Suite"), std::string::npos) << none.out;
    // Type 93 exits 1 without asking the server, so the count stays at the single earlier request.
    EXPECT_EQ(server.Requests().size(), 1u);
}
TEST(WebCliTest, FeedbackSendsRemembersTheContactAndRefusesWhatTheFormRefuses)
{
    TempDir home;
    TestServer server;
    server.ServeText("/", "Halvern");
    server.RecordPosts(vexa::web::kFeedbackPath, "Script Completed");
    server.Start();
    const std::string attached = home.path("notes.txt");
    std::ofstream(attached) << "notes";

    // --respond-via 0 posts "No response necessary" and --email-to replaces the EmailTo field.
    CliRun r = Cli(home, server.Base(),
                   {"feedback", "--name", "Ann Lee", "--email", "ann@acme.example", "--type", "bug", "--respond-via",
                    "0", "--text", "It beeps.", "--file", QString::fromStdString(attached), "--email-to",
                    "rep@halvern.example"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Thank you for submitting your Bug Report."), std::string::npos) << r.out;
    auto requests = server.Requests();
    // Each feedback run first GETs "/" to test reachability, then posts.
    ASSERT_EQ(requests.size(), 2u);  // the reachability test, then the POST
    EXPECT_EQ(requests[0].path, "/");
    const auto& parts = requests[1].parts;
    // The part indices follow the field order pinned in FeedbackSendTest: 13 fields, then the log,
    // then the attached file.
    ASSERT_EQ(parts.size(), 15u);
    EXPECT_EQ(parts[0].content, "rep@halvern.example");
    EXPECT_EQ(parts[1].content, "Hygrel 8 LZR Firmware Updater Bug Report");
    EXPECT_EQ(parts[6].content, "No response necessary");
    EXPECT_EQ(parts[9].content, "Hygrel 8 LZR Firmware Updater version HY8LZR 2.14");
    EXPECT_EQ(parts[12].content, "It beeps.");
    EXPECT_EQ(parts[13].name, "Hygrel 8 LZR Firmware Updater.errors.txt");
    // A fresh home has no log, so the log part carries only the empty-log line.
    EXPECT_NE(parts[13].content.find("Launching web feedback with an empty error file."), std::string::npos);
    EXPECT_EQ(parts[14].name, "notes.txt");
    EXPECT_EQ(parts[14].content, "notes");

    // The name, address and representative come from the last feedback.
    r = Cli(home, server.Base(), {"feedback", "--text", "Again."});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].parts[0].content, "rep@halvern.example");
    EXPECT_EQ(requests[3].parts[2].content, "Ann Lee");
    // With no --respond-via given, this run posts "Email".
    EXPECT_EQ(requests[3].parts[6].content, "Email");

    struct Refusal {
        QStringList args;
        std::string said;
    };
    const std::string big = home.path("big.bin");
    std::ofstream(big).close();
    // resize_file makes an 8388609-byte file without writing its contents.
    std::filesystem::resize_file(big, 8388609);
    // Each refusal exits 1 with its message: text over 2048 characters, an oversized file, a
    // missing file and a malformed address.
    const Refusal refusals[] = {
        {{"--text", QString(2049, 'x')}, "at most 2048"},
        {{"--text", "x", "--file", QString::fromStdString(big)}, "File Size Error"},
        {{"--text", "x", "--file", QString::fromStdString(home.path("gone.txt"))}, "Error Reading File"},
        {{"--text", "x", "--email", "ann at acme"}, "Warning: Bad Email Address"},
    };
    for (const Refusal& refusal : refusals) {
        r = Cli(home, server.Base(), QStringList{"feedback"} + refusal.args);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find(refusal.said), std::string::npos) << r.out;
    }
    // Three reachability GETs were added across the four refusals, so one of them stopped even
    // before the reachability test, and none posted.
    EXPECT_EQ(server.Requests().size(), 4u + 3u);  // reachability tests only: nothing more was posted
    r = Cli(home, server.Base(), {"feedback", "--text", "x", "--text-file", "y"});
    // Giving both --text and --text-file is rejected with exit status 2, apart from the refusals
    // above.
    EXPECT_EQ(r.exitCode, 2);
}

TEST(WebCliTest, FeedbackToAnUnreachableServerStopsBeforeTheForm)
{
    TempDir home;
    TestServer server;  // "/" answers 404
    server.Start();
    const CliRun r = Cli(home, server.Base(), {"feedback", "--name", "A", "--text", "x"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Error: Internet Access Error"), std::string::npos) << r.out;
    // Requests records only paths the server handles, so the 404 probe leaves the count at zero,
    // and the form is never posted.
    EXPECT_EQ(server.Requests().size(), 0u);
}

}  // namespace
