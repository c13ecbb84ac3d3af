// Whole updates of a Hygrel 8 LZR on the virtual link: the normal run step by step, and the
// recovery of a device whose upload was cut off.

#include "UpdateFixture.h"

#include <QFile>

#include <algorithm>

using vexa::app::Answer;
using vexa::sim::InstrumentDevice;
using vexa::sim::LoaderDevice;

namespace vexa::test {
namespace {

class UpdateRunTest : public UpdateFixture {};

const std::vector<std::string> kNormalSteps = {
    "Connecting to Hygrel 8 LZR...",
    "Saving settings for this Hygrel 8 LZR...",
    "Starting the firmware loader...",
    "Erasing firmware memory...",
    "Uploading new firmware code...",
    "Restarting the Hygrel 8 LZR, please wait...",
    "Checking new firmware...",
    "Restoring settings...",
    "Erasing old data...",
};

TEST_F(UpdateRunTest, NormalUpdateInstallsTheImageKeepsTheSettingsErasesDataAndSetsTheClock)
{
    InstrumentDevice& d = startHy8lzr("2.13");
    d.programFlash(0x8000, std::vector<uint8_t>(0x7A00, 0x3C));  // the old firmware
    const InstrumentDevice::Snapshot before = d.snapshot();
    ASSERT_FALSE(before.settings.empty());
    ASSERT_FALSE(before.users.empty());

    EXPECT_EQ(run(), 1);

    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
    std::vector<std::string> steps = ui.steps;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "Successfully updated firmware in " + std::to_string(driver.ElapsedSeconds()) + " seconds.");
    steps.pop_back();
    EXPECT_EQ(steps, kNormalSteps);

    EXPECT_TRUE(flashHoldsImage());
    EXPECT_TRUE(d.violations().empty());
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_TRUE(d.dataErased());
    EXPECT_NE(d.seconds(), -1);
    EXPECT_EQ(d.restarts(), 1);
    EXPECT_EQ(d.state(), LoaderDevice::State::Application);
    EXPECT_EQ(driver.Record().versionNumber, 214u);

    // The bar: 0, +2 after connect, +2 after the battery step, 6, +2 after the loader start, +1 per
    // erase report, 21 for the upload and the accumulator to about 92, 92 after the restart, +2, +2,
    // +2, 100.
    const std::vector<int>& p = ui.positions;
    ASSERT_GT(p.size(), 10u);
    EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + 5), (std::vector<int>{0, 2, 4, 6, 8}));
    const auto uploadStart = std::is_sorted_until(p.begin(), p.end());
    ASSERT_NE(uploadStart, p.end());
    EXPECT_EQ(*uploadStart, 21);
    for (auto it = p.begin() + 5; it != uploadStart; ++it)
        EXPECT_EQ(*it, *(it - 1) + 1) << "erase reports step by one";
    const auto restarted = std::find(uploadStart, p.end(), 92);
    ASSERT_NE(restarted, p.end());
    EXPECT_TRUE(std::is_sorted(uploadStart, restarted + 1));
    EXPECT_GE(*(restarted - 1), 88);  // the upload's own last position
    EXPECT_EQ(std::vector<int>(restarted, p.end()), (std::vector<int>{92, 94, 96, 98, 100}));

    EXPECT_FALSE(settingsFileExists());
    EXPECT_EQ(driver.ElapsedSeconds(), static_cast<int>(clock.NowMs() / 1000));
    EXPECT_NE(logText().find("VexaBSL Host: Finished updating device in " + std::to_string(driver.ElapsedSeconds()) +
                             " seconds"),
              std::string::npos);
}

TEST_F(UpdateRunTest, CutCableMidUploadThenSecondRunRecoversFromTheLoaderAndTheFileLeftBehind)
{
    InstrumentDevice& d = startHy8lzr("2.13");
    const InstrumentDevice::Snapshot before = d.snapshot();
    ui.onProgress = [&](int position) {
        if (position == 50)
            link->pullCable();
    };

    const int first = run();
    EXPECT_LT(first, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Firmware Upload Error");
    EXPECT_EQ(ui.boxes[0].text, "The " + caption() + " encountered an error working with your Hygrel 8 LZR.\n\n"
                                "Please try again.\n\n[Error " + std::to_string(first) + "]");
    EXPECT_EQ(ui.positions.back(), 0);
    EXPECT_TRUE(settingsFileExists());  // the only copy of the settings now
    EXPECT_NE(d.state(), LoaderDevice::State::Application);

    link->pullCable(false);
    ui.onProgress = nullptr;
    const size_t mark = logText().size();
    EXPECT_EQ(run(), 1) << logText().substr(mark);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
    ASSERT_GE(ui.steps.size(), 2u);
    EXPECT_EQ(ui.steps[0], "Connecting to Hygrel 8 LZR...");
    EXPECT_EQ(ui.steps[1], "Starting the firmware loader...");  // no identity, version or save
    EXPECT_TRUE(flashHoldsImage());
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_TRUE(d.dataErased());
    EXPECT_FALSE(settingsFileExists());
}

}  // namespace
}  // namespace vexa::test
