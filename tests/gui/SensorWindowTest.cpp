// The sensor variant's window: the Readix wording, the sensor-type menu shown only with "-factory",
// its single check mark and the version-finder path each item sets.

#include "WindowFixture.h"

#include "app/core/Application.h"
#include "app/core/BuildConfig.h"
#include "app/core/WindowTexts.h"

namespace vexa::test {
namespace {

// Collects the object names of the checked actions under the window, except VerboseErrorFile1.
// Tests can then compare against an exact list, where an empty vector means no item carries a
// mark.
std::vector<std::string> CheckedItems(const gui::MainWindow& w)
{
    std::vector<std::string> checked;
    for (const QAction* action : w.findChildren<QAction*>())
        if (action->isChecked() && action->objectName() != "VerboseErrorFile1")
            checked.push_back(action->objectName().toStdString());
    return checked;
}

// Without "-factory", the sensor build relabels the window and its texts but keeps the type menu's
// heading, its caption and sample type items hidden.
TEST_F(WindowTest, TheSensorWindowSpeaksOfTheReadixAndHidesItsTypeMenuOutsideFactoryMode)
{
    // Set before Open, which copies build into the window's setup options.
    build = app::kSensorBuild;
    gui::MainWindow& w = Open();
    EXPECT_EQ(w.windowTitle().toStdString(), "MX-7200 Sensor Suite Firmware Updater");
    EXPECT_EQ(Text("userText1"), "This utility updates MX-7200 Sensor Suite firmware to");
    EXPECT_EQ(Text("userText2"), "MX7200 4.20");
    EXPECT_EQ(Text("commLabel"), app::PortListCaption("Readix and Digital Sensor"));
    EXPECT_EQ(Text("lblConnect"), "Connect Readix to computer comm port.");
    // A few items, including the heading N3 and the caption Set1, stand for the whole menu. The
    // streamed name tells which one failed.
    for (const char* hidden : {"N3", "Set1", "Q7E1", "RG81", "HV71"})
        EXPECT_FALSE(Item(hidden)->isVisible()) << hidden;
    // Only a fragment of the help text is matched with find, so the rest of it can change without
    // breaking this check.
    EXPECT_NE(w.App()->HelpText().find("Step 1. Connect your Readix and MX-7200 Sensor Suite to an available"),
              std::string::npos);
}

// With "-factory" the menu appears. After each choice only that item is checked, and the heading
// and version-finder path follow it.
TEST_F(WindowTest, InFactoryModeTheChosenSensorTypeCarriesTheOnlyCheckMark)
{
    build = app::kSensorBuild;
    gui::MainWindow& w = Open({"-factory"});
    EXPECT_TRUE(Item("N3")->isVisible());
    EXPECT_TRUE(Item("Set1")->isVisible());
    // Set1 is a caption inside the menu, disabled so it cannot be chosen.
    EXPECT_FALSE(Item("Set1")->isEnabled());
    EXPECT_EQ(Item("Set1")->text().toStdString(), "Set Digital Sensor to:");
    for (const char* shown : {"Q7E1", "Q7M1", "HX31", "RZ51", "WPT41", "DL9DG1", "LVC1", "EQ51", "EQ5F1", "HV61", "SPX1",
                              "RG81"})
        EXPECT_TRUE(Item(shown)->isVisible()) << shown;
    // HV71 and WS91 stay hidden even in factory mode, so not every type item is offered.
    EXPECT_FALSE(Item("HV71")->isVisible());
    EXPECT_FALSE(Item("WS91")->isVisible());
    // Nothing is checked and no path is set at start, so each step below is the first to set them.
    EXPECT_TRUE(CheckedItems(w).empty());  // the build's 93 has no item
    EXPECT_EQ(w.App()->VersionFinderPath(), "");

    // One trigger and what must follow it: the exact checked list, the first heading line and the
    // version-finder path.
    struct Step {
        const char* command;
        std::vector<std::string> checked;
        const char* heading;
        const char* path;
    };
    for (const Step& step : {
             Step{"WPT41", {"WPT41"}, "This utility updates WPT-4 or WPT-8 firmware to", "/versionfinder/WPT4-Firmware.txt"},
             Step{"Q7E1", {"Q7E1"}, "This utility updates Q7E Sensor firmware to", "/versionfinder/Q7E-Firmware.txt"},
             // No item of its own: no check mark, and the page stays the last item's.
             Step{"NBQM1", {}, "This utility updates NB-QM Sensor firmware to", "/versionfinder/Q7E-Firmware.txt"},
         }) {
        Item(step.command)->trigger();
        // Whole lists are compared, so the second step also proves the first mark was removed. The
        // third step's empty list proves the mark was cleared rather than moved.
        EXPECT_EQ(CheckedItems(w), step.checked) << step.command;
        EXPECT_EQ(Text("userText1"), step.heading) << step.command;
        EXPECT_EQ(w.App()->VersionFinderPath(), step.path) << step.command;
    }
    // A single & in a Qt action text marks a mnemonic, so the text holds && to display one
    // ampersand.
    EXPECT_EQ(Item("WPT41")->text().toStdString(), "WPT-4 && WPT-8");  // shown as one ampersand
}

TEST_F(WindowTest, TheInstrumentWindowHasNoSensorTypeMenuEvenInFactoryMode)
{
    Open({"-factory"});
    for (const char* hidden : {"N3", "Set1", "Q7E1", "WPT41"})
        EXPECT_FALSE(Item(hidden)->isVisible()) << hidden;
}

}  // namespace
}  // namespace vexa::test
