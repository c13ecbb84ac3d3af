// One whole update through the window, over a pseudo-terminal against vexabsl-devsim's Hygrel 8
// LZR: Return presses Start, tries to quit mid-upload meet the close guard, and the window ends
// idle with the success text and the settings file gone.

#include "DevsimProcess.h"
#include "WindowFixture.h"

#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>

namespace vexa::test {
namespace {

constexpr int kWholeUpdateLimitMs = 240000;

TEST_F(WindowTest, UpdatesTheHygrel8LzrThroughTheWindow)
{
    DevsimProcess sim({"hy8lzr"});
    ASSERT_FALSE(sim.port().empty());
    gui::MainWindow& w = Open({}, {sim.port()});
    ASSERT_TRUE(WaitFor([&] { return Count(dialogs.boxes, "Data Erase Warning") == 1; }));

    // Halfway through the upload: Exit, the frame's close box and Escape, all refused.
    bool triedToQuit = false;
    QObject::connect(Find<QProgressBar>("statusBar"), &QProgressBar::valueChanged, &w, [&](int position) {
        if (position < 50 || triedToQuit)
            return;
        triedToQuit = true;
        Item("Exit1")->trigger();
        w.close();
        QTest::keyClick(&w, Qt::Key_Escape);
    });

    QTest::keyClick(&w, Qt::Key_Return);
    ASSERT_TRUE(Timer("timerStart")->isActive());
    ASSERT_TRUE(WaitFor([&] { return Button("btnClose")->isEnabled(); }, kWholeUpdateLimitMs));

    EXPECT_TRUE(triedToQuit);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Count(dialogs.boxes, "Don't Quit Now!"), 3);
    for (const ShownBox& box : dialogs.boxes) {
        if (box.title == "Don't Quit Now!") {
            EXPECT_EQ(box.text, "The Hygrel 8 LZR Firmware Updater is updating your Hygrel 8 LZR!\n"
                                "This process should NOT be interrupted.\n\n"
                                "Your Hygrel 8 LZR may be unusable or have missing settings\n"
                                "until you complete the firmware update process.\n\n"
                                "Click OK to continue updating your Hygrel 8 LZR.\n");
        }
    }
    EXPECT_EQ(dialogs.boxes.size(), 4u) << dialogs.boxes.back();
    const QString status = Find<QLabel>("statusText")->text();
    EXPECT_TRUE(QRegularExpression("^Successfully updated firmware in \\d+ seconds\\.$").match(status).hasMatch())
        << status.toStdString();
    EXPECT_TRUE(Find<QLabel>("statusText")->isVisible());
    EXPECT_EQ(Find<QProgressBar>("statusBar")->value(), 100);
    EXPECT_EQ(Text("lblConnect"), "You may disconnect your Hygrel 8 LZR now.");
    EXPECT_FALSE(QFile::exists(Q(w.App()->SettingsPath())));
    EXPECT_TRUE(Button("btnClose")->isDefault());

    QTest::keyClick(&w, Qt::Key_Return);  // Close
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Setting("CommPort").toString().toStdString(), sim.port());
}

}  // namespace
}  // namespace vexa::test
