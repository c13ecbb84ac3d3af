// The feedback form offscreen: its defaults, the type table on its controls, the file limit, the
// send through its buttons, and closing it during an upload.

#include "TempDir.h"
#include "WebTestSupport.h"
#include "web/FeedbackRules.h"
#include "web/FeedbackSend.h"
#include "web/FeedbackTypes.h"
#include "web/WebStatus.h"
#include "web/form/TfrmWeb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

using namespace vexa::web;
using vexa::test::RecordingWebUi;
using vexa::test::TempDir;
using vexa::test::TestServer;

// Only product and version are set; the error-log checkbox label is built from the product, as the
// first test's expectation on chkErrorLog shows.
FeedbackContext Context()
{
    FeedbackContext c;
    c.product = "Hygrel 8 LZR Firmware Updater";
    c.version = "HY8LZR 2.14";
    return c;
}

// Pumps the event loop, blocking up to 50 ms per pass, until the predicate holds; there is no
// overall time-out, so a condition that never comes true hangs the test.
void WaitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

TEST(FeedbackFormTest, ShowsTheStoredContactAndTheDefaults)
{
    // The stored contact supplies the name, phone and both addresses the form shows, but its
    // company loses to the registered company set on the context below.
    SaveFeedbackContact({"Ann Lee", "Acme", "555", "ann@acme.example", "rep@halvern.example"});
    RecordingWebUi ui;
    TfrmWeb form(ui);
    FeedbackContext context = Context();
    context.registeredCompany = "Registered Co";
    form.SetFeedbackContext(context);
    // A type and a file chosen before showing: the expectations find index 0 and an empty file
    // field, so opening the form resets both.
    form.cbFeedbackType->setCurrentIndex(2);
    form.edSendFile->setText("old.txt");
    form.show();

    EXPECT_EQ(form.windowTitle(), "Send Feedback to Halvern");
    EXPECT_EQ(form.edName->text(), "Ann Lee");
    EXPECT_EQ(form.edCompany->text(), "Registered Co");
    EXPECT_EQ(form.edTelephone->text(), "555");
    EXPECT_EQ(form.edEmail->text(), "ann@acme.example");
    EXPECT_EQ(form.edEmailTo->text(), "rep@halvern.example");
    EXPECT_EQ(form.edSendFile->text(), "");
    EXPECT_TRUE(form.edSendFile->isReadOnly());
    EXPECT_EQ(form.cbRespondVia->currentText(), "Email");
    EXPECT_EQ(form.cbFeedbackType->currentIndex(), 0);
    EXPECT_EQ(form.chkErrorLog->text(), "Include Hygrel 8 LZR Firmware Updater error log files");
    EXPECT_FALSE(form.chkErrorLog->isVisible());
    EXPECT_FALSE(form.pbWeb->isVisible());
    EXPECT_TRUE(form.btnSend->isDefault());
    EXPECT_EQ(form.edName->toolTip(), "Please enter your first and last name");
    ASSERT_EQ(form.cbRespondVia->count(), 5);
    EXPECT_EQ(form.cbRespondVia->itemText(0), "No response necessary");
    // Every type index must move the combo text, the description prompt and the error-log tick
    // together, all read from the same row of the type table.
    for (int i = 0; i < static_cast<int>(kFeedbackTypes.size()); ++i) {
        form.cbFeedbackType->setCurrentIndex(i);
        EXPECT_EQ(form.cbFeedbackType->currentText(), kFeedbackTypeItems[static_cast<unsigned>(i)]);
        EXPECT_EQ(form.lblDescription->text(), kFeedbackTypes[static_cast<unsigned>(i)].prompt);
        EXPECT_EQ(form.chkErrorLog->isChecked(), kFeedbackTypes[static_cast<unsigned>(i)].errorLogTicked);
    }
    // 3000 characters are pasted to show the description is cut to kMaxDescriptionLength.
    form.reDescription->setPlainText(QString(3000, 'x'));
    EXPECT_EQ(form.reDescription->toPlainText().size(), kMaxDescriptionLength);
}

TEST(FeedbackFormTest, FileOfEightMegabytesIsTakenOneByteMoreIsRefused)
{
    TempDir dir;
    RecordingWebUi ui;
    TfrmWeb form(ui);
    form.SetFeedbackContext(Context());
    form.show();
    // The same path is resized to exactly the limit, then to one byte over it, so only the
    // boundary decides the outcome.
    for (const qint64 size : {kMaxFeedbackFileBytes, kMaxFeedbackFileBytes + 1}) {
        const QString path = QString::fromStdString(dir.path("big.bin"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        file.close();
        QString title;
        // The chooser hook stands in for the file dialog: it records the title it is asked with
        // and returns the prepared path.
        form.SetFileChooser([&](const QString& t, const QString&, const QString&) {
            title = t;
            return path;
        });
        // Clearing the recorded messages lets each pass see only what its own click showed.
        ui.shown.clear();
        form.btnSendFile->click();
        EXPECT_EQ(title, "Send File with Feedback");
        if (size == kMaxFeedbackFileBytes) {
            // An accepted file is shown by its name alone, not its full path.
            EXPECT_EQ(form.edSendFile->text(), "big.bin");
            EXPECT_TRUE(ui.shown.empty());
        } else {
            EXPECT_EQ(form.edSendFile->text(), "");
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_EQ(ui.shown[0].title, "File Size Error");
        }
    }
}

TEST(FeedbackFormTest, SendValidatesStoresPostsAndThanks)
{
    TestServer server;
    server.RecordPosts(kFeedbackPath, "Script Completed");
    server.Start();
    RecordingWebUi ui;
    TfrmWeb form(ui);
    form.SetFeedbackContext(Context());
    form.show();
    // Each invalid click stops at the first failing field: a message is shown, focus moves to that
    // field and nothing is posted, as the empty request list below confirms.
    form.edName->clear();
    form.btnSend->click();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "Please enter your name in the name field");
    EXPECT_EQ(form.focusWidget(), form.edName);
    form.edName->setText("Bo");
    form.edEmail->setText("bo example");
    form.btnSend->click();
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].title, "Bad Email Address");
    EXPECT_EQ(form.focusWidget(), form.edEmail);
    EXPECT_TRUE(server.Requests().empty());

    // An empty representative address blocks nothing, since the rules check it only when it holds
    // text.
    form.edEmail->setText("bo@example");
    form.edEmailTo->clear();
    form.cbFeedbackType->setCurrentIndex(1);
    form.reDescription->setPlainText("Please add a dark mode.");
    form.btnSend->click();
    // Send stays disabled while the post is in flight.
    EXPECT_FALSE(form.btnSend->isEnabled());
    WaitUntil([&] { return !form.Sending(); });
    EXPECT_EQ(form.LastSendResult(), kFeedbackSent);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[2].text, "Thank you for submitting your Feature Suggestion.");
    EXPECT_EQ(ui.shown[2].title, "Feedback Successfully Sent");
    // The contact entered on the form is saved to the store, so the new email is what loading now
    // returns.
    EXPECT_EQ(LoadFeedbackContact().email, "bo@example");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Parts are read by position: part 0 carries the support address even though emailTo was
    // cleared, part 1 the product with the type name, part 12 the description.
    EXPECT_EQ(requests[0].parts[0].content, kSupportEmail);
    EXPECT_EQ(requests[0].parts[1].content, "Hygrel 8 LZR Firmware Updater Feature Suggestion");
    EXPECT_EQ(requests[0].parts[12].content, "Please add a dark mode.");
}

TEST(FeedbackFormTest, AFailedSendIsToldAndTheFormStays)
{
    TestServer server;
    // The server replies with text other than the "Script Completed" of the successful case, and
    // that reply alone makes the send a failure.
    server.RecordPosts(kFeedbackPath, "Oops");
    server.Start();
    RecordingWebUi ui;
    TfrmWeb form(ui);
    form.SetFeedbackContext(Context());
    form.show();
    form.edName->setText("Bo");
    form.edEmail->setText("bo@example");
    form.btnSend->click();
    WaitUntil([&] { return !form.Sending(); });
    EXPECT_EQ(form.LastSendResult(), kFeedbackFailed);
    // After a failed reply the form stays open with Send enabled again, so the user can retry.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btnSend->isEnabled());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "There was an error trying to send your General Feedback to Halvern.\n\nPlease try again.");
    EXPECT_EQ(ui.shown[0].title, "Error Sending Feedback");
}

TEST(FeedbackFormTest, ClosingDuringTheUploadBreaksItOffWithoutAMessage)
{
    // A server that reads the upload and never answers.
    QTcpServer server;
    // Listens on a free loopback port and points the form at it through the environment variable,
    // so the upload goes to this silent server.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    qputenv("VEXABSL_WEB_SERVER", QString("http://127.0.0.1:%1").arg(server.serverPort()).toUtf8());
    qint64 received = 0;
    // Every connection's bytes are counted but never answered, which leaves the upload pending
    // until the form breaks it off.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] { received += socket->readAll().size(); });
    });
    TempDir dir;
    const std::string path = dir.path("capture.bin");
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A 3 MB file, within the 8 MB limit, so the chooser accepts it and it travels with the
        // post.
        ASSERT_TRUE(file.resize(3 * 1048576));
    }
    RecordingWebUi ui;
    TfrmWeb form(ui);
    form.SetFeedbackContext(Context());
    form.show();
    form.SetFileChooser([&](const QString&, const QString&, const QString&) { return QString::fromStdString(path); });
    form.btnSendFile->click();
    form.edName->setText("Bo");
    form.edEmail->setText("bo@example");
    form.btnSend->click();
    // Waiting for the first received bytes makes the close below land during the upload, not
    // before it starts.
    WaitUntil([&] { return received > 0; });
    EXPECT_TRUE(form.Sending());
    // Closing aborts the send: the result is a failure, yet unlike a failed reply no message is
    // shown.
    form.close();
    WaitUntil([&] { return !form.Sending(); });
    EXPECT_EQ(form.LastSendResult(), kFeedbackFailed);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(form.btnSend->isEnabled());
}

TEST(FeedbackFormTest, OpensOnlyWhenTheServerAnswers)
{
    {
        // The server answers "/" with 404, so the reachability check fails: the form stays hidden
        // and an Internet Access Error is shown.
        TestServer server;
        server.Start();  // "/" answers 404
        RecordingWebUi ui;
        TfrmWeb form(ui);
        form.OpenFeedbackForm();
        // The check runs while events are pumped; Busy stays true until it has finished either
        // way.
        WaitUntil([&] { return !form.Busy(); });
        EXPECT_FALSE(form.isVisible());
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].title, "Internet Access Error");
    }
    // With text served at "/", the check succeeds and the form opens without any message.
    TestServer server;
    server.ServeText("/", "Halvern");
    server.Start();
    RecordingWebUi ui;
    TfrmWeb form(ui);
    form.OpenFeedbackForm();
    WaitUntil([&] { return !form.Busy(); });
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(ui.shown.empty());
}

}  // namespace
