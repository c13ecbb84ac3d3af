// The boxes of the instrument update: each case sets up an instrument model and the user's
// choices, and asserts every box shown (title and text), the stop code, and what the model holds
// afterwards.

#include "UpdateFixture.h"
#include "app/core/InstrumentUpdate.h"
#include "app/core/UpdateStatus.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using vexa::app::Answer;
using vexa::sim::InstrumentDevice;
using vexa::sim::LoaderDevice;

namespace vexa::test {
namespace {

// Every expected text quotes this caption literally.
const std::string kCaption = "Hygrel 8 LZR Firmware Updater";

class UpdateDialogsTest : public UpdateFixture {
protected:
    // Each test starts from the default options: the SIM1 port and nothing else chosen.
    void SetUp() override { options = DefaultOptions(); }

    // A firmware file of type 15 (Hygrel 8) at 2.20 replaces the carried image.
    void loadHygrel8Image()
    {
        const std::string path = dir.path("HY8 2.20.txt");
        std::ofstream(path, std::ios::binary) << "@2100\n31 40 00 44\n@FFFE\n00 21\nq\n";
        // A return of 1 is what the test accepts as a loaded file; ASSERT stops the test rather
        // than running on with the carried image.
        ASSERT_EQ(host.BSLLoadTIFile(path.c_str()), 1);
        // The driver's build is switched to one derived from the loaded image's device type,
        // version and length, so the run targets that image instead of kBuild alone.
        driver.SetBuild(app::ForLoadedImage(app::kBuild, host.ImageDeviceType(), host.ImageVersion(), host.ImageLength()));
    }
    std::string rangeText(const std::string& version, const std::string& bound, const char* which) const
    {
        return "The " + kCaption + " doesn't support this Hygrel 8\nrunning version " + version +
               ".\n\nThis updater only works with firmware version " + bound + which;
    }
};

// A case gives a model factory, an optional options change (null means none), the scripted
// question answers, the expected return of run(), every expected box in order, and a check run
// against the snapshot taken before the run.
struct Case {
    const char* name;
    std::function<InstrumentDevice::Options()> model;
    std::function<void(app::UpdateOptions&)> choose;
    std::vector<Answer> answers;
    int result;
    std::vector<Box> boxes;
    std::function<void(const InstrumentDevice&, const InstrumentDevice::Snapshot& before)> check;
};

InstrumentDevice::Options Hy8lzr(const std::string& version = "2.13") { return sim::instruments::hy8lzr(version); }

// Factory mode is always set together with override mode here. The cases show that this pair turns
// "Wrong Device" into a question and skips the newer-firmware question.
void Factory(app::UpdateOptions& o)
{
    o.factoryMode = true;
    o.overrideMode = true;
}

// The device still runs its old firmware: nothing was written.
void Untouched(const InstrumentDevice& d, const InstrumentDevice::Snapshot& before)
{
    EXPECT_EQ(d.restarts(), 0);
    EXPECT_EQ(d.state(), LoaderDevice::State::Application);
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_FALSE(d.dataErased());
}

// After a full update the device restarts once and its snapshot matches the one from before the
// run, because the settings were put back. The data area is erased.
void Updated(const InstrumentDevice& d, const InstrumentDevice::Snapshot& before)
{
    EXPECT_EQ(d.restarts(), 1);
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_TRUE(d.dataErased());
}

// Builds the "Wrong Device" text, which names the model it found twice.
std::string WrongDevice(const std::string& found)
{
    return "The " + kCaption + " expected to find a Hygrel 8 LZR;\nhowever, it found a " + found +
           ".\n\nThis updater can not update a " + found + ".";
}

const std::string kNewer = "The firmware in your Hygrel 8 LZR\nis newer than the version in this updater.\n\n"
                           "Are you sure you want to load older firmware.";
const std::string kLowBattery = "The battery power is too low!\n\nPlease replace the batteries before running this updater.";

TEST_F(UpdateDialogsTest, BoxesStopCodesAndWhatTheDeviceHolds)
{
    // Stop codes seen here: -121 for a wrong device, -130 for a low battery, -40 for a Cancel, and
    // -112 when the loader is missing; 1 means the update completed. Type 23 is reported as a
    // Twinring Infiltrometer, and a 9 % battery stops while 10 % passes.
    const std::vector<Case> cases = {
        {"wrong device", [] { return sim::instruments::instrumentOf(23); }, nullptr, {}, -121,
         {{"Wrong Device", WrongDevice("Twinring Infiltrometer"), false}}, Untouched},
        {"wrong device in factory mode, Cancel", [] { return sim::instruments::instrumentOf(23); }, Factory,
         {Answer::Cancel}, -121,
         {{"Wrong Device",
           WrongDevice("Twinring Infiltrometer") + "\n\n[Factory Mode Override: Click OK to load FW anyway]", true}},
         Untouched},
        // A battery type reached through the factory override: 9 % stops, 10 % passes.
        {"battery of 9", [] { auto o = sim::instruments::instrumentOf(23); o.battery = 9; return o; }, Factory,
         {Answer::Ok}, -130,
         {{"Wrong Device",
           WrongDevice("Twinring Infiltrometer") + "\n\n[Factory Mode Override: Click OK to load FW anyway]", true},
          {"Batteries Too Low", kLowBattery, false}},
         Untouched},
        {"battery of 10", [] { auto o = sim::instruments::instrumentOf(23); o.battery = 10; o.versionAfterUpdate = "2.14"; return o; }, Factory,
         {Answer::Ok}, 1,
         {{"Wrong Device",
           WrongDevice("Twinring Infiltrometer") + "\n\n[Factory Mode Override: Click OK to load FW anyway]", true}},
         [](const InstrumentDevice& d, const InstrumentDevice::Snapshot&) { EXPECT_EQ(d.restarts(), 1); }},
        {"newer firmware 2.15, Cancel", [] { return Hy8lzr("2.15"); }, nullptr, {Answer::Cancel}, -40,
         {{"Newer Firmware", kNewer, true}}, Untouched},
        {"newer firmware 2.15 in factory mode: no question", [] { return Hy8lzr("2.15"); }, Factory, {}, 1, {},
         Updated},
        {"firmware 2.14: no question", [] { return Hy8lzr("2.14"); }, nullptr, {}, 1, {}, Updated},
        {"no working loader",
         [] { auto o = Hy8lzr(); o.loader.bootAnswer = LoaderDevice::BootAnswer::Missing; return o; }, nullptr, {},
         -112,
         {{"Firmware Loader Error",
           "This Hygrel 8 LZR does not have a working firmware loader.\n\nPlease contact Halvern for help.", false}},
         Untouched},
        {"don't erase data", [] { return Hy8lzr(); },
         [](app::UpdateOptions& o) { Factory(o); o.keepData = true; }, {}, 1, {},
         [](const InstrumentDevice& d, const InstrumentDevice::Snapshot& before) {
             // With keepData the settings come back and the data area is left as it was.
             EXPECT_EQ(d.snapshot(), before);
             EXPECT_FALSE(d.dataErased());
         }},
        {"new serial number", [] { return Hy8lzr(); },
         [](app::UpdateOptions& o) { Factory(o); o.replaceSerial = true; o.newSerial = "LZR99999"; }, {}, 1, {},
         [](const InstrumentDevice& d, const InstrumentDevice::Snapshot& before) {
             auto expected = before;
             // Only the serial number and the config derived from it differ from the snapshot
             // taken before the run.
             expected.settings["-sn"] = "LZR99999";
             // The config is a checksum over the serial number among others: "99999" is 35 over "10234".
             expected.settings["-config"] = "48248";
             // Every other setting is restored unchanged.
             EXPECT_EQ(d.snapshot(), expected);
         }},
        {"replace serial number with an empty field", [] { return Hy8lzr(); },
         [](app::UpdateOptions& o) { Factory(o); o.replaceSerial = true; }, {}, 1, {}, Updated},
        // Found in its loader with no settings file left: updated, and the missing settings told twice.
        {"loader listening, no settings file",
         [] { auto o = Hy8lzr(); o.loader.startIn = LoaderDevice::State::LoaderConnected; return o; }, nullptr, {}, 1,
         {{"Settings Error",
           "The " + kCaption + " couldn't find the settings file for your Hygrel 8 LZR.\n\n"
           "Please try again or contact Halvern for help.",
           false},
          {"Settings Error",
           "The " + kCaption + " failed to restore the settings for your Hygrel 8 LZR.\n\nPlease try again.\n\n"
           "[Error -102]",
           false}},
         [](const InstrumentDevice& d, const InstrumentDevice::Snapshot&) {
             EXPECT_EQ(d.restarts(), 1);
             EXPECT_EQ(d.settings().at("-sn"), "");  // as new: nothing to put back
             // The data is still erased, even though the restore failed.
             EXPECT_TRUE(d.dataErased());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options are reset each time because a case's choose changes the shared fixture options.
        options = DefaultOptions();
        if (c.choose)
            c.choose(options);
        // A question that finds the queue empty gets Cancel from RecordingUi, so a case that
        // scripts too few answers gets Cancel rather than hanging.
        ui.answers.assign(c.answers.begin(), c.answers.end());
        // Removing the settings file keeps one case's saved file from reaching the next; the "no
        // settings file" case depends on this.
        QFile::remove(QString::fromStdString(driver.SettingsPath()));
        // startInstrument replaces the device and the link, so each case gets a fresh model.
        InstrumentDevice& d = startInstrument(c.model());
        const InstrumentDevice::Snapshot before = d.snapshot();

        EXPECT_EQ(run(), c.result);
        EXPECT_EQ(ui.boxes, c.boxes);
        EXPECT_TRUE(ui.answers.empty()) << "every scripted answer was asked for";
        c.check(d, before);
        // The erase step must appear exactly when the run succeeded, keepData is off and the model
        // has a nonzero type code.
        EXPECT_EQ(std::find(ui.steps.begin(), ui.steps.end(), "Erasing old data...") != ui.steps.end(),
                  c.result > 0 && !options.keepData && d.options().typeCode != 0);
        if (c.result < 0) {
            // After a stop, the last progress bar position reported must be 0.
            EXPECT_EQ(ui.positions.back(), 0);
        }
    }
}

// After the restart, bytes to the computer turn "OK" into "XK" once the device has heard `from`
// (at once when empty) until it hears `until` (never when empty).
void MangleAnswersAfterRestart(sim::VirtualLink& link, InstrumentDevice& d, std::string from, std::string until)
{
    // heard is shared, so every call of the copied fault lambda adds to the same record of what
    // the device was sent.
    auto heard = std::make_shared<std::string>();
    link.setFault([&d, heard, from, until](sim::Direction dir, uint8_t& byte, uint64_t) {
        // Nothing is touched before the first restart, so the save and the flash run normally.
        if (d.restarts() == 0)
            return true;
        // Bytes going to the device are only recorded, never changed.
        if (dir == sim::Direction::ToDevice) {
            heard->push_back(static_cast<char>(byte));
            return true;
        }
        const bool started = from.empty() || heard->find(from) != std::string::npos;
        const bool ended = !until.empty() && heard->find(until) != std::string::npos;
        // Every 'O' in the window is changed, not only those in "OK".
        if (byte == 'O' && started && !ended)
            byte = 'X';
        return true;
    });
}

TEST_F(UpdateDialogsTest, ACorruptSelfTestAfterTheRestartStopsAndKeepsTheSettingsFile)
{
    InstrumentDevice& d = startHy8lzr();
    const auto before = d.snapshot();
    // From the first byte after the restart on, the device reports a corrupt self test.
    link->setFault([&d](sim::Direction, uint8_t&, uint64_t) {
        if (d.restarts() > 0)
            d.setSelfTest(InstrumentDevice::SelfTest::Corrupt);
        return true;
    });
    const int rc = run();
    EXPECT_LT(rc, 0);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Firmware Error",
                                           "The new firmware for your Hygrel 8 LZR is corrupt!\n\n"
                                           "Please try again or contact Halvern.",
                                           false}}));
    // The settings file stays on disk so a later run can still restore from it.
    EXPECT_TRUE(settingsFileExists());
    // The snapshot differs because the device came up blank after the restart.
    EXPECT_NE(d.snapshot(), before);  // came up blank, nothing restored
    EXPECT_FALSE(d.dataErased());
    EXPECT_EQ(ui.positions.back(), 0);
}

TEST_F(UpdateDialogsTest, ADeviceThatAnswersOnlyTheThirdReconnectTryIsUpdated)
{
    InstrumentDevice& d = startHy8lzr();
    const auto before = d.snapshot();
    const std::string opened = "DSOpen successfully opened";
    // opens counts how many times the log says a port was opened successfully.
    auto opens = [this, &opened] {
        const std::string text = logText();
        int n = 0;
        for (std::size_t at = text.find(opened); at != std::string::npos; at = text.find(opened, at + 1))
            ++n;
        return n;
    };
    // A baseline of -1 means it is not set yet. It is fixed at the first byte after the restart,
    // while the device runs its application, to the open count minus one, so the try in progress
    // counts as the first.
    int baseline = -1;
    link->setFault([&](sim::Direction direction, uint8_t&, uint64_t) {
        if (d.restarts() == 0 || d.state() != LoaderDevice::State::Application)
            return true;
        if (baseline < 0)
            baseline = opens() - 1;  // the open of the first try
        // Bytes to the device always pass. Bytes from the device pass only from the third open
        // since the baseline, so the first two tries hear nothing.
        return direction == sim::Direction::ToDevice || opens() - baseline >= 3;
    });
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
    // The third try succeeds, so there is no fourth open.
    EXPECT_EQ(opens() - baseline, 3);
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_TRUE(d.dataErased());
}

TEST_F(UpdateDialogsTest, AFailedLoginAfterTheRestartIsToldAndTheUpdateCompletes)
{
    // An access-code type: a Hygrel 8 with a Hygrel 8 image.
    loadHygrel8Image();
    auto model = sim::instruments::instrumentOf(15);
    model.versionAfterUpdate = "2.20";
    InstrumentDevice& d = startInstrument(model);
    // The empty from starts the mangling at once after the restart. It runs until the device hears
    // "post", so the login answers are corrupted and later commands are not.
    MangleAnswersAfterRestart(*link, d, "", "post");

    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Login Error",
                                "This " + kCaption + " failed to log into your Hygrel 8.\n"
                                "Please check the settings on your instrument or contact Halvern for help.",
                                false}}));
    EXPECT_EQ(d.restarts(), 1);
    EXPECT_TRUE(d.dataErased());
    // No settings file is left after this run.
    EXPECT_FALSE(settingsFileExists());
    // The record holds the new version 2.20 as the number 220.
    EXPECT_EQ(driver.Record().versionNumber, 220u);
}

TEST_F(UpdateDialogsTest, AFailedRestoreIsToldTheUpdateCompletesAndTheSettingsFileStays)
{
    InstrumentDevice& d = startHy8lzr();
    // Answers are corrupted from "post" until "set -sec" is heard, which covers the restore's
    // commands but not the login.
    MangleAnswersAfterRestart(*link, d, "post", "set -sec");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Settings Error",
                                           "The " + kCaption + " failed to restore some of the settings for your "
                                           "Hygrel 8 LZR.\n\nPlease check the settings after this updater is finished.",
                                           false}}));
    // The file is kept because the restore did not fully succeed.
    EXPECT_TRUE(settingsFileExists());
    EXPECT_EQ(d.restarts(), 1);
}

TEST_F(UpdateDialogsTest, ADeviceThatDoesNotReportTheInstalledVersionIsAWarningNotAStop)
{
    auto model = sim::instruments::hy8lzr("2.13");
    // With versionAfterUpdate cleared, the device keeps reporting 2.13 after its restart.
    model.versionAfterUpdate.clear();  // still says 2.13 after its restart
    InstrumentDevice& d = startInstrument(model);
    const auto before = d.snapshot();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Firmware Version Warning",
                                           "The " + kCaption + " installed firmware version 2.14,\nbut your Hygrel 8 LZR "
                                           "now reports version 2.13.\n\nThe update goes on. Please check the firmware "
                                           "version when it has finished.",
                                           false}}));
    // The version mismatch is the only box, and it is a Warning kind.
    EXPECT_EQ(ui.kinds, (std::vector<app::DialogKind>{app::DialogKind::Warning}));
    EXPECT_TRUE(driver.Outcome().versionMismatch);
    // The settings are restored even though the versions disagree.
    EXPECT_EQ(d.snapshot(), before);
}

TEST_F(UpdateDialogsTest, VersionRangeOfAHygrel8InAndOutOfOverrideMode)
{
    loadHygrel8Image();
    const std::string text = "The " + kCaption + " doesn't support this Hygrel 8\nrunning version 2.01.\n\n"
                             "This updater only works with firmware version 2.02 (or newer).";
    InstrumentDevice& d = startInstrument(sim::instruments::instrumentOf(15, "2.01"));
    // 2.01 is below the 2.02 bound, so the run stops with -120 before any restart.
    EXPECT_EQ(run(), -120);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Wrong Firmware Version", text, false}}));
    EXPECT_EQ(d.restarts(), 0);

    // The second run reuses the same device, which is still running 2.01. In override mode the box
    // becomes a question, and Cancel still returns -120.
    options.overrideMode = true;  // "-rep"
    ui.answers = {Answer::Cancel};
    EXPECT_EQ(run(), -120);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Wrong Firmware Version",
                                           text + "\n\nClick OK to force the update anyway.\n"
                                                  "Click CANCEL to quit the updater.",
                                           true}}));
    EXPECT_EQ(d.restarts(), 0);

    // 2.06 is inside the range. Only the absence of the range box is checked; rc is printed if the
    // check fails.
    startInstrument(sim::instruments::instrumentOf(15, "2.06"));  // inside the range: no question
    ui.answers.clear();
    const int rc = run();
    EXPECT_TRUE(std::none_of(ui.boxes.begin(), ui.boxes.end(),
                             [](const Box& b) { return b.title == "Wrong Firmware Version"; }))
        << rc;
}

TEST_F(UpdateDialogsTest, AFailedSettingsSaveStopsOrIsOverriddenInOverrideMode)
{
    // The settings file cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(driver.SettingsPath())));
    const std::string retrieve = "This " + kCaption + " could not retrieve the settings from your Hygrel 8 LZR.\n"
                                 "Please try again or contact Halvern for help.";
    InstrumentDevice& d = startHy8lzr();
    const int rc = run();
    EXPECT_LT(rc, 0);
    EXPECT_NE(rc, -35);
    // Without override mode the failed save stops the run before any restart.
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Settings Error", retrieve, false}}));
    EXPECT_EQ(d.restarts(), 0);

    const std::string question = "The " + kCaption + " could not retrieve the settings from your Hygrel 8 LZR.\n"
                                 "This can happen when an intrument is new or doesn't have a serial number set yet."
                                 "\n\nClick OK to continue loading new firmware.\n"
                                 "Click CANCEL to try retrieving the settings again.";
    options.overrideMode = true;
    ui.answers = {Answer::Cancel};
    // In override mode a question is asked instead, and Cancel stops with -40.
    EXPECT_EQ(run(), -40);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Settings Retrieve Error", question, true}}));
    EXPECT_EQ(d.restarts(), 0);

    // OK goes on without a file; the settings read before the write failed still go back.
    const auto before = d.snapshot();
    ui.answers = {Answer::Ok};
    // With OK the update runs without a file: one restart, and the snapshot matches the one
    // before.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Settings Retrieve Error", question, true}}));
    EXPECT_EQ(d.restarts(), 1);
    EXPECT_EQ(d.snapshot(), before);
}

TEST_F(UpdateDialogsTest, ASettingsFileOfAnEarlierRunIsCopiedAsideBeforeASaveWritesOverIt)
{
    startHy8lzr();
    {
        // This stands in for a settings file left over from an earlier run.
        std::ofstream(driver.SettingsPath(), std::ios::binary) << "settings of an earlier run\n";
    }
    EXPECT_EQ(run(), 1);
    const QStringList kept = QDir(QString::fromStdString(dir.root()))
                                 .entryList({"Hygrel 8 LZR.settings.kept-*.txt"}, QDir::Files);
    // Exactly one kept-* copy holds the earlier file's bytes.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(dir.path(kept[0].toStdString())), "settings of an earlier run\n");
    // After a successful run the settings file itself is gone.
    EXPECT_FALSE(settingsFileExists());
}

}  // namespace
}  // namespace vexa::test

namespace vexa::test {
namespace {

// The device-type table decides which models get a closing note; each of them must have one, and
// the Thermon T4 (whose note follows from its calibration, not the table) too.
TEST(ClosingNoteTest, EveryModelTheTableFlagsHasANote)
{
    // Every code in kDeviceTypes is checked, each with a record filled for that code.
    for (unsigned code = 0; code < kDeviceTypes.size(); ++code) {
        TypeRecord record{};
        FillTypeRecord(static_cast<uint8_t>(code), 100, record);
        std::string title;
        std::string text;
        const bool shown = app::InstrumentUpdate::ClosingNote(record, title, text);
        EXPECT_EQ(shown, record.closingNote != 0 || code == 7) << code;
        // A note counts as shown only when both its title and its text are filled.
        EXPECT_EQ(shown, !title.empty() && !text.empty()) << code;
    }
}

}  // namespace
}  // namespace vexa::test

namespace vexa::test {
namespace {

// After a failed connection the loader is asked (at its own rate) only where a loader can be what
// answered: a silent line, not a device that told its type and version.
TEST_F(UpdateDialogsTest, TheLoaderIsAskedOnlyWhereALoaderCanHaveAnswered)
{
    // This is the text shown when nothing answers on the chosen port; it quotes the port's display
    // name.
    const std::string cable = "The " + kCaption + " is unable to connect to your Hygrel 8 LZR\n on Comm Port \"SIM1 (Virtual Port)\"."
                              "\n\nPlease check your serial cable and Comm Port choice.";
    struct ProbeCase {
        const char* name;
        InstrumentDevice::Options model;
        bool cablePulled;
        bool loaderAsked;
        std::string text;
    };
    // The Zr30 answers with its type and version but is too old, so the loader is not asked. With
    // the cable pulled nothing answers, so the loader is asked.
    const ProbeCase cases[] = {
        {"a Zr30 too old to update", sim::instruments::instrumentOf(3, "1.02"), false, false,
         "The " + kCaption + " does not support your Zr30\nrunning version 102."},
        {"nothing answers", Hy8lzr(), true, true, cable},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        options = DefaultOptions();
        ui.clear();
        startInstrument(c.model);
        link->pullCable(c.cablePulled);
        // Both cases stop with kConnectFailed and a single Connection Error box.
        EXPECT_EQ(run(), app::update_status::kConnectFailed);
        EXPECT_EQ(ui.boxes, (std::vector<Box>{{"Connection Error", c.text, false}}));
        // A host write at 57600 baud marks a try at reaching the loader.
        const bool asked = std::any_of(link->writes().begin(), link->writes().end(),
                                       [](const sim::VirtualLink::HostWrite& w) { return w.baud == 57600; });
        EXPECT_EQ(asked, c.loaderAsked);
    }
}

}  // namespace
}  // namespace vexa::test
