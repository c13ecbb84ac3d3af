// Reading the settings back after the restore, on request, in whole updates of a Hygrel 8 LZR on
// the virtual link: off, the run says exactly what it always said; on, it only adds reads, and a
// setting the new firmware dropped is shown, logged and its file kept.

#include "app/core/EarlierSettings.h"
#include "app/core/SettingsCheck.h"
#include "UpdateFixture.h"

#include <QFile>

#include <algorithm>

using vexa::sim::InstrumentDevice;

namespace vexa::test {
namespace {

class VerifySettingsRunTest : public UpdateFixture {
protected:
    // The application lines the device heard, the clock's value left out (it follows the time a
    // run took).
    std::vector<std::string> linesHeard() const
    {
        std::vector<std::string> lines = device->lines();
        for (std::string& line : lines)
            if (line.rfind("set -sec ", 0) == 0)
                line = "set -sec";
        return lines;
    }
    bool exists(const std::string& path) const { return QFile::exists(QString::fromStdString(path)); }
    bool stepShown(const std::string& step) const
    {
        return std::find(ui.steps.begin(), ui.steps.end(), step) != ui.steps.end();
    }
};

// Off, not one command more goes out: every setting is read once, by the save. On, the run adds
// one block of "get" commands between the restore and the clock, and nothing else.
TEST_F(VerifySettingsRunTest, OffTheRunIsUnchangedOnItOnlyAddsReadsAfterTheRestore)
{
    startHy8lzr("2.13");
    ASSERT_EQ(run(), 1);
    EXPECT_FALSE(stepShown("Verifying settings..."));
    EXPECT_FALSE(driver.Outcome().settingsVerified);
    const std::vector<std::string> off = linesHeard();
    EXPECT_EQ(std::count(off.begin(), off.end(), "get -sn"), 1);
    EXPECT_EQ(std::count(off.begin(), off.end(), "get -tadj"), 1);

    options.verifySettings = true;
    InstrumentDevice& d = startHy8lzr("2.13");
    const InstrumentDevice::Snapshot before = d.snapshot();
    ASSERT_EQ(run(), 1);
    std::vector<std::string> on = linesHeard();
    ASSERT_GT(on.size(), off.size());
    const auto first = std::mismatch(off.begin(), off.end(), on.begin()).second;
    const auto added = first + static_cast<std::ptrdiff_t>(on.size() - off.size());
    EXPECT_TRUE(std::all_of(first, added, [](const std::string& l) { return l.rfind("get ", 0) == 0; }));
    EXPECT_NE(std::find(first, added, "get -sn"), added);
    EXPECT_EQ(*added, "set -sec");  // the block sits between the restore and the clock
    on.erase(first, added);
    EXPECT_EQ(on, off);
    EXPECT_EQ(d.snapshot(), before);
}

TEST_F(VerifySettingsRunTest, DifferencesAreShownLoggedAndKeepTheSettingsFile)
{
    const std::string tadj = "0.125 \"cal\" 1.0";
    struct Case {
        const char* what;
        std::string ignoredSet;  // the new firmware drops this setting
        std::string newSerial;   // replaced on the restore
        std::vector<app::SettingDifference> differences;
    };
    const Case cases[] = {
        {"restored faithfully", "", "", {}},
        {"a new serial number (and a Hygrel 8's config made for it)", "", "LZR20000", {}},
        {"the new firmware drops tadj", "-tadj", "", {{"tadj", tadj, "0", true, true}}},
    };
    options.verifySettings = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.replaceSerial = !c.newSerial.empty();
        options.newSerial = c.newSerial;
        sim::InstrumentDevice::Options model = sim::instruments::hy8lzr("2.13");
        model.ignoredSet = c.ignoredSet;
        InstrumentDevice& d = startInstrument(model);
        const std::size_t mark = logText().size();

        ASSERT_EQ(run(), 1);
        const app::UpdateOutcome& outcome = driver.Outcome();
        EXPECT_TRUE(outcome.settingsVerified);
        EXPECT_FALSE(outcome.restoreFailed);
        ASSERT_EQ(outcome.settingsDifferences.size(), c.differences.size());
        for (std::size_t i = 0; i < c.differences.size(); ++i) {
            EXPECT_EQ(outcome.settingsDifferences[i].key, c.differences[i].key);
            EXPECT_EQ(outcome.settingsDifferences[i].saved, c.differences[i].saved);
            EXPECT_EQ(outcome.settingsDifferences[i].device, c.differences[i].device);
        }
        EXPECT_FALSE(outcome.settingsAfter.empty());
        EXPECT_EQ(app::SerialNumberIn(outcome.settingsAfter), c.newSerial.empty() ? "LZR10234" : c.newSerial);
        EXPECT_EQ(d.settings().at("-sn"), c.newSerial.empty() ? "LZR10234" : c.newSerial);
        const auto restoring = std::find(ui.steps.begin(), ui.steps.end(), "Restoring settings...");
        ASSERT_NE(restoring, ui.steps.end());
        EXPECT_EQ(*(restoring + 1), "Verifying settings...");
        EXPECT_FALSE(exists(app::ReadBackPath(driver.SettingsPath())));
        EXPECT_FALSE(exists(app::ErasedMarkPath(driver.SettingsPath())));

        const std::string logged = logText().substr(mark);
        if (c.differences.empty()) {
            EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
            EXPECT_FALSE(outcome.verifyFailed);
            EXPECT_FALSE(settingsFileExists());
            continue;
        }
        EXPECT_TRUE(outcome.verifyFailed);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].title, "Settings Check");
        EXPECT_EQ(ui.kinds[0], app::DialogKind::Warning);
        EXPECT_EQ(ui.boxes[0].text, app::DifferencesText("Hygrel 8 LZR", c.differences, driver.SettingsPath()));
        EXPECT_NE(ui.boxes[0].text.find("tadj: saved \"" + tadj + "\", device \"0\"\n"), std::string::npos);
        EXPECT_NE(logged.find("Settings check: tadj is \"" + tadj + "\" in the file, \"0\" on the device"),
                  std::string::npos) << logged;
        EXPECT_NE(logged.find("ErrorOK Told User:: The settings read back from your Hygrel 8 LZR"), std::string::npos)
            << logged;
        EXPECT_TRUE(settingsFileExists());  // the only copy of what the device lost
        const std::vector<app::SettingEntry> kept = app::SettingEntries(readFile(driver.SettingsPath()));
        EXPECT_NE(std::find_if(kept.begin(), kept.end(),
                               [&](const app::SettingEntry& e) { return e.key == "tadj" && e.value == tadj; }),
                  kept.end());
        QFile::remove(QString::fromStdString(driver.SettingsPath()));
    }
}

// A read-back that gets no answer is told and keeps the file, and the update still succeeds.
TEST_F(VerifySettingsRunTest, AFailedReadBackIsToldKeepsTheFileAndTheUpdateSucceeds)
{
    options.verifySettings = true;
    InstrumentDevice& d = startHy8lzr("2.13");
    const InstrumentDevice::Snapshot before = d.snapshot();
    // The device says nothing while its settings are read back, and answers again from the clock set on.
    bool silent = false;
    std::string line;
    link->setFault([&](sim::Direction way, uint8_t& byte, uint64_t) {
        if (way == sim::Direction::ToHost)
            return !silent;
        line = byte == '\r' ? std::string() : line + static_cast<char>(byte);
        silent = silent && line != "set -sec ";
        return true;
    });
    ui.onStep = [&](const std::string& step) { silent = silent || step == "Verifying settings..."; };

    EXPECT_EQ(run(), 1);
    const app::UpdateOutcome& outcome = driver.Outcome();
    EXPECT_FALSE(outcome.settingsVerified);
    EXPECT_TRUE(outcome.verifyFailed);
    EXPECT_TRUE(outcome.settingsDifferences.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Settings Check");
    EXPECT_NE(ui.boxes[0].text.find("could not read the settings back from your Hygrel 8 LZR"), std::string::npos)
        << ui.boxes[0].text;
    EXPECT_NE(ui.boxes[0].text.find(driver.SettingsPath()), std::string::npos);
    EXPECT_NE(logText().find("Settings check: could not read the settings back (error "), std::string::npos);
    EXPECT_TRUE(settingsFileExists());
    EXPECT_FALSE(exists(app::ReadBackPath(driver.SettingsPath())));
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_TRUE(d.dataErased());
}

}  // namespace
}  // namespace vexa::test
