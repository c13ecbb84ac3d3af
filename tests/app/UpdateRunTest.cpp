// Whole updates of a Hygrel 8 LZR on the virtual link: the normal run step by step, and the
// recovery of a device whose upload was cut off.

#include "app/core/EarlierSettings.h"
#include "app/core/UpdateStatus.h"
#include "UpdateFixture.h"

#include <QFile>
#include <QLockFile>

#include <algorithm>

using vexa::app::Answer;
using vexa::sim::InstrumentDevice;
using vexa::sim::LoaderDevice;

namespace vexa::test {
namespace {

class UpdateRunTest : public UpdateFixture {
protected:
    // With the line whole again, the next run finishes the device: no box, every setting as before
    // the first run, the data erased and the settings file gone.
    void ExpectTheNextRunFinishes(InstrumentDevice& d, const InstrumentDevice::Snapshot& before)
    {
        link->setFault(nullptr);
        link->pullCable(false);
        link->vanish(false);
        ui.onStep = nullptr;
        const size_t mark = logText().size();
        EXPECT_EQ(run(), 1) << logText().substr(mark);
        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
        EXPECT_EQ(d.snapshot(), before);
        EXPECT_TRUE(d.dataErased());
        EXPECT_FALSE(settingsFileExists());
    }
};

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

// The fault soak's finding (scripts/soak, seeds 11 and 25): a run cut off after the new firmware
// came up leaves the device blank (factory values, no serial number) and its settings only in the
// file. The next run must put that file back, not save the blank device over it, wherever the
// first run stopped: at the self-test, at the start of the restore, halfway through it, or at the
// data erase after it.
TEST_F(UpdateRunTest, ARunCutOffAfterTheNewFirmwareCameUpLeavesTheSettingsForTheNextRun)
{
    struct Case {
        const char* step;    // the first run's cable is pulled once this step shows
        std::size_t after;   // and the device has heard this many more bytes
        bool blank;          // the device's settings are not all back after the first run
    };
    const Case cases[] = {
        {"Checking new firmware...", 0, true},
        {"Restoring settings...", 0, true},
        {"Restoring settings...", 120, true},
        {"Restoring settings...", 300, true},
        {"Erasing old data...", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " + " + std::to_string(c.after));
        QFile::remove(QString::fromStdString(driver.SettingsPath()));
        QFile::remove(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath())));
        InstrumentDevice& d = startHy8lzr("2.13");
        const InstrumentDevice::Snapshot before = d.snapshot();
        const std::shared_ptr<bool> armed = PullCableAfter(*link, ui, c.step, c.after);

        EXPECT_LT(run(), 0);
        ASSERT_TRUE(*armed);
        EXPECT_TRUE(settingsFileExists());
        EXPECT_EQ(d.options().version, "2.14");
        EXPECT_EQ(d.snapshot() != before, c.blank);

        *armed = false;
        link->pullCable(false);
        ui.onStep = nullptr;
        const size_t mark = logText().size();
        EXPECT_EQ(run(), 1) << logText().substr(mark);
        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
        EXPECT_NE(std::find(ui.steps.begin(), ui.steps.end(),
                            "Keeping the settings saved for this Hygrel 8 LZR by the earlier run..."),
                  ui.steps.end());
        EXPECT_TRUE(flashHoldsImage());
        EXPECT_EQ(d.snapshot(), before);
        EXPECT_FALSE(settingsFileExists());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath()))));
        EXPECT_NE(logText().find("An earlier run erased this device's flash: restoring its settings from "),
                  std::string::npos);
    }
}

// A cable pulled or an adapter gone while the settings go back: the restore ends at the exchange
// under way, the run stops there with the settings box (no clock set or data erase on a dead
// line), the file stays, and the next run puts every setting back.
TEST_F(UpdateRunTest, ALineThatDiesDuringTheRestoreEndsTheRunAtOnceAndTheNextRunPutsEverythingBack)
{
    struct Case {
        const char* at;  // the line dies once the device hears this at the start of a command
        bool vanish;     // the adapter vanishes instead of the cable being pulled
        int timeoutMs;   // that exchange's time-out per try
    };
    const Case cases[] = {
        {"set -sn ", false, 4000},
        {"reset -eqn", false, 7000},
        {"set -user 2 ", false, 2000},
        {"set -config ", true, 2000},
    };
    // The exchange under way waits out its tries: each its time-out, at most one 200 ms pause and
    // one 100 ms read past it, and 50 ms before the next; the read under way adds up to 100 ms.
    constexpr uint64_t kTries = NIMBO_Protocol::kDefaultSerialTries;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.at) + (c.vanish ? " (vanished)" : " (pulled)"));
        QFile::remove(QString::fromStdString(driver.SettingsPath()));
        QFile::remove(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath())));
        InstrumentDevice& d = startHy8lzr("2.13");
        const InstrumentDevice::Snapshot before = d.snapshot();
        bool restoring = false;
        const auto diedUs = CutLineAtCommand(*link, clock, c.at, c.vanish, [&] { return restoring; });
        ui.onStep = [&](const std::string& step) { restoring = restoring || step == "Restoring settings..."; };

        EXPECT_EQ(run(), status::kNoAnswer);
        ASSERT_NE(*diedUs, 0u);
        EXPECT_LE(clock.NowUs() - *diedUs, (kTries * (static_cast<uint64_t>(c.timeoutMs) + 350) + 100) * 1000);
        EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Settings Error",
                                               "The " + caption() + " failed to restore the settings for your "
                                               "Hygrel 8 LZR.\n\nPlease try again.\n\n[Error -21]",
                                               false}}));
        EXPECT_TRUE(driver.Outcome().restoreFailed);
        EXPECT_EQ(std::find(ui.steps.begin(), ui.steps.end(), "Erasing old data..."), ui.steps.end());
        EXPECT_FALSE(d.dataErased());
        EXPECT_TRUE(settingsFileExists());
        EXPECT_EQ(ui.positions.back(), 0);

        ExpectTheNextRunFinishes(d, before);
    }
}

// A line that dies once the settings are back: the clock set waits out its own tries, and the data
// erase is then reported as not done rather than tried on the dead line as well. The settings file
// and the erased mark stay, so the next run finishes the device from them.
TEST_F(UpdateRunTest, ALineThatDiesAtTheClockSetIsNotKeptWaitingForTheDataErase)
{
    InstrumentDevice& d = startHy8lzr("2.13");
    const InstrumentDevice::Snapshot before = d.snapshot();
    const auto diedUs = CutLineAtCommand(*link, clock, "set -sec ", false);

    EXPECT_EQ(run(), status::kNoAnswer);
    ASSERT_NE(*diedUs, 0u);
    // The clock set's tries of 20 s each, with the pauses between them; no erase's 17 s tries after.
    constexpr uint64_t kTries = NIMBO_Protocol::kDefaultSerialTries;
    EXPECT_LE(clock.NowUs() - *diedUs, (kTries * (20000 + 350) + 100) * 1000);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Data Erase Error",
                                           "The " + caption() + " was unable to erase the data in your "
                                           "Hygrel 8 LZR.\nPlease try again.\n[Error: -21]",
                                           false}}));
    EXPECT_FALSE(d.dataErased());
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_NE(logText().find("The clock set got no answer at all: the data erase is not tried"), std::string::npos);

    ExpectTheNextRunFinishes(d, before);
}

// The mark of an erased flash goes only with a run that reached the erase: a run that stopped
// before it leaves the device as it was, and the next one saves its settings afresh.
TEST_F(UpdateRunTest, ARunStoppedBeforeTheEraseLeavesNoMarkAndTheNextSavesAfresh)
{
    InstrumentDevice& d = startHy8lzr("2.13");
    const InstrumentDevice::Snapshot before = d.snapshot();
    ui.onStep = [&](const std::string& step) {
        if (step == "Starting the firmware loader...")
            link->pullCable();
    };
    EXPECT_LT(run(), 0);
    EXPECT_TRUE(settingsFileExists());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath()))));

    link->pullCable(false);
    ui.onStep = nullptr;
    EXPECT_EQ(run(), 1);
    ASSERT_GE(ui.steps.size(), 2u);
    EXPECT_EQ(ui.steps[1], "Saving settings for this Hygrel 8 LZR...");
    EXPECT_TRUE(flashHoldsImage());
    EXPECT_EQ(d.snapshot(), before);
}

// Two updaters for devices of one type share a settings file: the second waits its turn rather
// than save its device's settings where the first restores from, and touches nothing meanwhile.
TEST_F(UpdateRunTest, AnotherRunHoldingTheSettingsFileStopsThisOneBeforeItSendsAnything)
{
    InstrumentDevice& d = startHy8lzr("2.13");
    const InstrumentDevice::Snapshot before = d.snapshot();
    QLockFile other(QString::fromStdString(driver.SettingsPath() + ".lock"));
    ASSERT_TRUE(other.tryLock(0));

    EXPECT_EQ(run(), app::update_status::kSettingsFileBusy);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Settings Error");
    EXPECT_NE(ui.boxes[0].text.find("Another Hygrel 8 LZR Firmware Updater is updating a Hygrel 8 LZR and using its "
                                    "settings file:\n" + driver.SettingsPath()),
              std::string::npos)
        << ui.boxes[0].text;
    EXPECT_TRUE(link->heard().empty());
    EXPECT_EQ(d.snapshot(), before);

    other.unlock();
    ui.boxes.clear();
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(driver.SettingsPath() + ".lock")));
}

}  // namespace
}  // namespace vexa::test
