// The window's web services against a local server: the silent check after start-up, the Help
// menu's check holding Start while it waits, an answer held back until a run has ended, and the
// feedback form carrying the window's product, firmware and diagnostic log.

#include "WindowFixture.h"
#include "WebTestSupport.h"

#include "app/core/Application.h"
#include "web/form/TfrmWeb.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <thread>

namespace vexa::test {
namespace {

// The path the window requests. Each test serves a body for it on the local server.
constexpr const char* kFinderPath = "/versionfinder/HY8LZR-Firmware.txt";
constexpr const char* kProduct = "Hygrel 8 LZR Firmware Updater";
// A finder body is a version line, CRLF, then a download address. This body's version is newer
// than the window's own, while kSameBody's matches it, as the "latest version" box shows.
constexpr const char* kNewerBody = "2.15\r\nhttp://127.0.0.1/HY8LZR-215.exe";
constexpr const char* kSameBody = "2.14\r\nhttp://127.0.0.1/HY8LZR-214.exe";

// The version-finder file, answered after `delayMs`; counts the requests that arrived.
struct SlowFinder {
    // The handler is registered at construction, so a SlowFinder must be made before
    // server.Start(). body_ is read on the server's thread.
    SlowFinder(TestServer& server, std::string body, int delayMs) : body_(std::move(body))
    {
        server.Http().Get(kFinderPath, [this, delayMs](const httplib::Request&, httplib::Response& response) {
            // Atomic because the server thread increments it while the GUI thread reads it. It
            // counts before the delay, so a test sees the request arrive while the answer is still
            // pending.
            ++asked;
            // Holding the answer back lets the test catch the window in its waiting state.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            response.set_content(body_, "text/plain");
        });
    }
    std::atomic<int> asked{0};

private:
    std::string body_;
};

// Position of the first box with this title, or -1 when none was shown. Unlike Count, this checks
// the order of boxes.
int Index(const std::vector<ShownBox>& boxes, const std::string& title)
{
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].title == title)
            return static_cast<int>(i);
    return -1;
}

// The start-up check never disables Start. When it finds a newer version it asks, and a Yes hands
// the address to the browser.
TEST_F(WindowTest, TheSilentCheckNeverHoldsStartAndOffersANewerVersion)
{
    TestServer server;
    SlowFinder finder(server, kNewerBody, 400);
    server.Start();
    // One scripted Yes: AskYesNo returns true, so the address lands in dialogs.opened.
    dialogs.yesNo = {true};
    gui::MainWindow& w = Open({}, {data.path("no-such-port")});

    // Once the request has arrived, the answer is still 400 ms away, yet Start and the update item
    // must already be enabled.
    ASSERT_TRUE(WaitFor([&] { return finder.asked > 0; }));
    EXPECT_TRUE(w.VersionCheckWaiting());
    EXPECT_TRUE(Button("btnStart")->isEnabled());
    EXPECT_TRUE(Item("UpdateFirmware1")->isEnabled());

    ASSERT_TRUE(WaitFor([&] { return Count(dialogs.boxes, "New Version Available") == 1; }));
    const ShownBox& offer = dialogs.boxes.back();
    EXPECT_TRUE(offer.question);
    EXPECT_EQ(offer.kind, app::DialogKind::Information);
    EXPECT_EQ(offer.text, "There is newer version of Hygrel 8 LZR Firmware Updater available for download.\n\n"
                          "Would you like to download this new version with your web browser now?");
    EXPECT_EQ(dialogs.opened, std::vector<std::string>{"http://127.0.0.1/HY8LZR-215.exe"});
    // Exactly one request, so opening the window made no second check.
    EXPECT_EQ(finder.asked, 1);  // once per start
}

TEST_F(WindowTest, TheMenuCheckHoldsStartUntilItsAnswerIsShown)
{
    TestServer server;
    SlowFinder finder(server, kSameBody, 500);
    server.Start();
    gui::MainWindow& w = Open({"-factory"}, {data.path("no-such-port")});
    // Waits out the silent start-up check so that the menu's check is the only one pending
    // afterwards.
    ASSERT_TRUE(WaitFor([&] { return finder.asked == 1 && !w.VersionCheckWaiting(); }));
    EXPECT_TRUE(dialogs.boxes.empty());  // the silent check says nothing of the same version

    // Both routes to a run must be disabled at once, before any event loop turn.
    Item("CheckforUpdates1")->trigger();
    EXPECT_FALSE(Button("btnStart")->isEnabled());
    EXPECT_FALSE(Item("UpdateFirmware1")->isEnabled());
    Item("UpdateFirmware1")->trigger();  // the short-cut's road
    // The timer staying inactive shows the trigger above queued no run.
    EXPECT_FALSE(Timer("timerStart")->isActive());

    // Unlike the silent check, the menu check reports the same version in a box. Start comes back
    // only once that box is shown.
    ASSERT_TRUE(WaitFor([&] { return !dialogs.boxes.empty(); }));
    EXPECT_EQ(dialogs.boxes[0], (ShownBox{"Version Finder",
                                          std::string("You are using the latest version of ") + kProduct + ".",
                                          app::DialogKind::Information, false}));
    EXPECT_TRUE(Button("btnStart")->isEnabled());
    EXPECT_TRUE(Item("UpdateFirmware1")->isEnabled());
}

// An answer that arrives during a run is held and shown only after the run's own box.
TEST_F(WindowTest, AnAnswerDuringARunIsShownWhenTheRunHasEnded)
{
    TestServer server;
    SlowFinder finder(server, kNewerBody, 300);
    server.Start();
    const std::string missing = data.path("no-such-port");
    gui::MainWindow& w = Open({"-factory"}, {missing});
    ASSERT_TRUE(WaitFor([&] { return finder.asked == 1; }));

    // The run fails on its port; while its box is open the check's answer arrives.
    bool answeredDuringRun = false;
    // Called from inside the run's failure box, while the run is still on. It spins the event loop
    // until the check answers, then confirms that no offer was shown yet.
    dialogs.onBox = [&](const ShownBox& box) {
        // Only the box naming the missing port, the run's failure, starts the wait.
        if (box.text.find(missing) == std::string::npos)
            return;
        answeredDuringRun = WaitFor([&] { return !w.VersionCheckWaiting(); });
        EXPECT_EQ(Count(dialogs.boxes, "New Version Available"), 0);
    };
    Button("btnStart")->click();
    ASSERT_TRUE(WaitFor([&] { return Button("btnClose")->isEnabled(); }));
    EXPECT_TRUE(answeredDuringRun);
    // The run's box must be second to last, with the held offer directly after it.
    const int runBox = static_cast<int>(dialogs.boxes.size()) - 2;
    ASSERT_GE(runBox, 0);
    EXPECT_NE(dialogs.boxes[runBox].text.find(missing), std::string::npos) << dialogs.boxes[runBox];
    EXPECT_EQ(Index(dialogs.boxes, "New Version Available"), runBox + 1);
}

TEST_F(WindowTest, FeedbackCarriesTheWindowsProductFirmwareAndLog)
{
    TestServer server;
    // Served without delay, so the start-up check ends before the form is used.
    server.ServeText(kFinderPath, kSameBody);
    // Posts to this path are recorded and answered with the given text.
    server.RecordPosts("/php-bin/app_feedback.php", "Script Completed");
    server.Start();
    gui::MainWindow& w = Open({"-factory"}, {data.path("no-such-port")});
    ASSERT_TRUE(WaitFor([&] { return !w.VersionCheckWaiting(); }));

    Item("SendFeedbacktoHalvern1")->trigger();
    auto* form = w.findChild<web::TfrmWeb*>("frmWeb");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitFor([&] { return form->isVisible(); }));
    form->edName->setText("Ada Field");
    form->edEmail->setText("ada@example.com");
    form->reDescription->setPlainText("The logger at the weir.");
    form->btnSend->click();
    // Start stays disabled while the post is in flight and returns after the success box.
    EXPECT_FALSE(Button("btnStart")->isEnabled());  // no run starts under a send
    ASSERT_TRUE(WaitFor([&] { return Count(dialogs.boxes, "Feedback Successfully Sent") == 1; }));
    EXPECT_TRUE(Button("btnStart")->isEnabled());

    const auto requests = server.Requests();
    // The last request must be the feedback post, made after the finder's GET.
    ASSERT_EQ(requests.back().method, "POST");
    const auto& parts = requests.back().parts;
    // The log part is found by file name. The name is the product name plus ".errors.txt".
    const std::string logName = QFileInfo(Q(w.App()->LogPath())).fileName().toStdString();
    EXPECT_EQ(logName, std::string(kProduct) + ".errors.txt");
    const auto log = std::find_if(parts.begin(), parts.end(), [&](const ReceivedPart& p) { return p.filename == logName; });
    ASSERT_NE(log, parts.end());
    // The upload includes the entry logged when feedback was launched, so the log is read after
    // that point.
    EXPECT_NE(log->content.find("Launching web feedback"), std::string::npos);
    // True when any part's content contains the text, whatever field it sits in.
    const auto names = [&](const std::string& text) {
        return std::any_of(parts.begin(), parts.end(), [&](const ReceivedPart& p) { return p.content.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(names(kProduct));
    EXPECT_TRUE(names("HY8LZR 2.14"));
}

}  // namespace
}  // namespace vexa::test
