// The version check against a local server: what the user is shown, silent and from the menu, and
// the failures of the request.

#include "WebTestSupport.h"
#include "web/VersionCheck.h"
#include "web/WebClient.h"
#include "web/WebStatus.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

using namespace vexa::web;
using vexa::test::RecordingWebUi;
using vexa::test::TestServer;

// Runs CheckNewerVersion against a TestServer serving a version body at kPath. A RecordingWebUi
// records every message, supplies scripted yes/no answers and reports whether the browser opened.
// Table rows vary the carried version and silent or menu mode, and expect the returned latest
// version, the messages in order and the URLs opened. Further tests pin the message texts, checks
// that make no request, HTTP failures, timeouts through MuteServer, a redirect that sets a cookie,
// and VersionChecker on the event loop. There, a menu check made during a silent one joins it, and
// ShowVersionOutcome shows the stored outcome later.
const QString kProduct = "Hygrel 8 LZR Firmware Updater";
const char* kPath = "/versionfinder/HY8LZR-Firmware.txt";

// current is the version the program carries, in hundredths. result is CheckNewerVersion's return:
// the latest version read, or 0 when nothing was read.
struct Row {
    std::string body;
    int current;
    bool silent;
    bool answerYes;
    bool browserOpens;
    int result;
    std::vector<vexa::test::Shown> shown;
    std::vector<QString> opened;
};

TEST(VersionCheckTest, OutcomesAsTheMenuAndTheAutomaticCheckShowThem)
{
    const std::string exe = "2.14\r\nhttp://h.example/HY8LZR-214.exe";
    const QString exeUrl = "http://h.example/HY8LZR-214.exe";
    const QString infoUrl = "http://h.example/HY8LZR.html";
    const auto info = MessageKind::Information;
    const auto ok = MessageButtons::Ok;
    const auto yesNo = MessageButtons::YesNo;
    // With 214 against 214, the menu shows a "latest version" message and silent mode shows
    // nothing. With 213, the download offer appears even when silent; a yes opens exeUrl, and if
    // the browser fails a warning follows with that URL. A non-.exe URL gets the information offer
    // instead. With 300, the "newer than server" note appears only from the menu, and an
    // unreadable body reports error -1002 only from the menu.
    const Row rows[] = {
        {exe, 214, false, false, true, 214, {{LatestVersionText(kProduct), "Version Finder", info, ok}}, {}},
        {exe, 214, true, false, true, 214, {}, {}},
        {exe, 213, true, false, true, 214, {{DownloadOfferText(kProduct), "New Version Available", info, yesNo}}, {}},
        {exe, 213, false, true, true, 214, {{DownloadOfferText(kProduct), "New Version Available", info, yesNo}}, {exeUrl}},
        {exe, 213, false, true, false, 214,
         {{DownloadOfferText(kProduct), "New Version Available", info, yesNo},
          {BrowserLaunchErrorText(kProduct, exeUrl), "Web Browser Launch Error", MessageKind::Warning, ok}},
         {exeUrl}},
        {"215 http://h.example/HY8LZR.html", 214, false, false, true, 215,
         {{InformationOfferText(kProduct, infoUrl), "New Version Available", info, yesNo}}, {}},
        {exe, 300, false, false, true, 214, {{NewerThanServerText(kProduct), "Version Finder", info, ok}}, {}},
        {exe, 300, true, false, true, 214, {}, {}},
        {"Not found, sorry", 214, false, false, true, 0,
         {{VersionParseErrorText(-1002), "Version Check Error", MessageKind::Error, ok}}, {}},
        {"Not found, sorry", 214, true, false, true, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body + " current " + std::to_string(row.current) + (row.silent ? " silent" : " menu"));
        TestServer server;
        server.ServeText(kPath, row.body);
        server.Start();
        RecordingWebUi ui;
        // The one scripted answer is used by the yes/no question; rows with only an OK button
        // never read it.
        ui.answers = {row.answerYes};
        ui.browserOpens = row.browserOpens;
        EXPECT_EQ(CheckNewerVersion(ui, row.current, kPath, row.silent, kProduct), row.result);
        ASSERT_EQ(ui.shown.size(), row.shown.size());
        for (std::size_t i = 0; i < ui.shown.size(); ++i) {
            EXPECT_EQ(ui.shown[i].text, row.shown[i].text);
            EXPECT_EQ(ui.shown[i].title, row.shown[i].title);
            EXPECT_EQ(ui.shown[i].kind, row.shown[i].kind);
            EXPECT_EQ(ui.shown[i].buttons, row.shown[i].buttons);
        }
        EXPECT_EQ(ui.opened, row.opened);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, kPath);
        // Every row makes exactly one GET to the path with this Accept header.
        EXPECT_EQ(requests[0].accept, "text/html, */*");
    }
}

TEST(VersionCheckTest, TheTextsAreTheSystems)
{
    // Texts are pinned character for character, including the spaces before some newlines and the
    // triple newline.
    EXPECT_EQ(VersionParseErrorText(-1002), "Error parsing the version information returned by \n"
                                             "Halvern's version check service.\n[error -1002]\n\n"
                                             "Please try again or contact Halvern for help.");
    EXPECT_EQ(VersionConnectionErrorText("boom"), "Error connecting to Halvern's version check service.\n"
                                                  "This feature requires your computer to be connected \n"
                                                  "to the internet.\n\n\nPlease make a connection to the internet "
                                                  "and try again.\n\nError: boom");
    // With empty client text the "Error: " tail is left out, which lets the failure test use this
    // text as a prefix.
    EXPECT_FALSE(VersionConnectionErrorText("").contains("Error: "));
    EXPECT_EQ(DownloadOfferText("P"), "There is newer version of P available for download.\n\n"
                                      "Would you like to download this new version with your web browser now?");
    EXPECT_EQ(InformationOfferText("P", "http://u"), "There is information about a newer version of P\navailable at "
                                                     "http://u\n\nWould you like to visit this page with your web "
                                                     "browser now?");
    EXPECT_EQ(BrowserLaunchErrorText("P", "http://u"),
              "P had trouble launching your web browser.\nPlease try manually going to:\nhttp://u");
    EXPECT_EQ(NewerThanServerText("P"), "You are running a newer version of P\nthan is available from Halvern's web site.");
}

TEST(VersionCheckTest, NoPathOrNoCarriedVersionAsksNothing)
{
    TestServer server;
    server.ServeText(kPath, "2.14\r\nhttp://h.example/a.exe");
    server.Start();
    RecordingWebUi ui;
    // An empty path or a carried version of 0 returns 0 without a request or a message.
    EXPECT_EQ(CheckNewerVersion(ui, 214, "", false, kProduct), 0);
    EXPECT_EQ(CheckNewerVersion(ui, 0, kPath, false, kProduct), 0);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(server.Requests().empty());
}

// A server that takes the connection and then drops it, or never answers.
class MuteServer {
public:
    // Listens on a free localhost port and points VEXABSL_WEB_SERVER at it. With drop set, the
    // socket is aborted at its first incoming data, so the client sees the connection reset.
    // Otherwise the socket is accepted and never read, so the client waits for its timeout.
    explicit MuteServer(bool drop)
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, drop] {
            QTcpSocket* socket = server_.nextPendingConnection();
            if (drop)
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->abort(); });
        });
        qputenv("VEXABSL_WEB_SERVER", QString("http://127.0.0.1:%1").arg(server_.serverPort()).toUtf8());
    }

private:
    QTcpServer server_;
};

TEST(VersionCheckTest, FailedRequestsAreConnectionErrorsWithTheClientsText)
{
    struct Failure {
        const char* what;
        int status;
        std::string body;
        const char* errorPart;  // in the shown text
    };
    // Both rows serve a body that would parse, so only the status makes them fail.
    const Failure rows[] = {
        // An error status fails even with a readable body.
        {"404", 404, "2.14\r\nhttp://h.example/a.exe", "Error: "},
        {"500", 500, "2.14\r\nhttp://h.example/a.exe", "Error: "},
    };
    for (const Failure& row : rows) {
        SCOPED_TRACE(row.what);
        TestServer server;
        server.ServeText(kPath, row.body, row.status);
        server.Start();
        RecordingWebUi ui;
        EXPECT_EQ(CheckNewerVersion(ui, 214, kPath, false, kProduct), 0);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].title, "Version Check Error");
        // The prefix is the connection text without a client message, and the client's own text
        // follows "Error: ".
        EXPECT_TRUE(ui.shown[0].text.startsWith(VersionConnectionErrorText("")));
        EXPECT_TRUE(ui.shown[0].text.contains(row.errorPart)) << ui.shown[0].text.toStdString();
        RecordingWebUi silentUi;
        // The same failure in silent mode shows nothing and still returns 0.
        EXPECT_EQ(CheckNewerVersion(silentUi, 214, kPath, true, kProduct), 0);
        EXPECT_TRUE(silentUi.shown.empty());
    }
}

TEST(VersionCheckTest, DroppedConnectionAndSilenceEndAsFailedRequests)
{
    // 300 ms keeps the silent-server case short, and the message reports it as 0.3 seconds.
    // Passing 0 later brings back the default, kRequestTimeoutMs.
    SetRequestTimeoutMs(300);
    {
        MuteServer server(true);
        RecordingWebUi ui;
        EXPECT_EQ(CheckNewerVersion(ui, 214, kPath, false, kProduct), 0);
        ASSERT_EQ(ui.shown.size(), 1u);
        // After a dropped connection, the client's wording after "Error: " is not pinned.
        EXPECT_TRUE(ui.shown[0].text.contains("\n\nError: ")) << ui.shown[0].text.toStdString();
    }
    {
        MuteServer server(false);
        RecordingWebUi ui;
        EXPECT_EQ(CheckNewerVersion(ui, 214, kPath, false, kProduct), 0);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_TRUE(ui.shown[0].text.endsWith("Error: The server did not answer within 0.3 seconds."))
            << ui.shown[0].text.toStdString();
    }
    SetRequestTimeoutMs(0);
    EXPECT_EQ(RequestTimeoutMs(), kRequestTimeoutMs);
}

TEST(VersionCheckTest, RedirectIsFollowedAndCookiesKept)
{
    TestServer server;
    // The old path sets a cookie and redirects to kPath. Requests records only the two GETs of
    // kPath, so the first entry is the followed redirect, which already carries the cookie.
    server.Http().Get("/versionfinder/old.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "visit=1; Path=/");
        res.set_redirect("/versionfinder/HY8LZR-Firmware.txt");
    });
    server.ServeText(kPath, "2.15\r\nhttp://h.example/a.exe");
    server.Start();
    RecordingWebUi ui;
    EXPECT_EQ(CheckNewerVersion(ui, 214, "/versionfinder/old.txt", true, kProduct), 215);
    // A second, separate check still sends the cookie, so cookies outlive a single call.
    EXPECT_EQ(CheckNewerVersion(ui, 214, kPath, true, kProduct), 215);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].cookie, "visit=1");
    EXPECT_EQ(requests[1].cookie, "visit=1");
}

TEST(VersionCheckTest, CheckerRunsOnTheEventLoopAndAMenuCheckJoinsTheSilentOne)
{
    TestServer server;
    server.ServeText(kPath, "2.14\r\nhttp://h.example/a.exe");
    server.Start();
    VersionChecker checker;
    std::vector<VersionCheckRequest> ended;
    VersionCheckOutcome outcome;
    const auto done = [&](const VersionCheckRequest& request, const VersionCheckOutcome& o) {
        ended.push_back(request);
        outcome = o;
    };
    // Start is accepted while a silent check is running. The menu request then waits on the
    // running one instead of making its own, so only one request reaches the server and the
    // callback runs once with silent false.
    ASSERT_TRUE(checker.Start({214, kPath, true, kProduct}, done));
    EXPECT_TRUE(checker.Busy());
    EXPECT_FALSE(checker.UserCheckWaiting());
    ASSERT_TRUE(checker.Start({214, kPath, false, kProduct}, done));
    EXPECT_TRUE(checker.UserCheckWaiting());
    // The checker finishes only through queued events, so the loop pumps them until it is idle.
    while (checker.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].silent);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.latest, 214);
    EXPECT_EQ(server.Requests().size(), 1u);

    // Shown later, as the window does after an update ends.
    RecordingWebUi ui;
    // Shows the stored outcome as a menu check would: 214 against 214 gives the Version Finder
    // message and returns 214.
    EXPECT_EQ(ShowVersionOutcome(ui, ended[0], outcome), 214);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "Version Finder");
}

}  // namespace
