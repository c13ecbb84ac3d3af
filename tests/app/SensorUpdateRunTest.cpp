// Whole digital-sensor updates on the virtual link: through a NIMBO comm device and through a
// Readix, and the recovery of a sensor left in its loader by a cable pulled mid-upload.

#include "SensorUpdateFixture.h"
#include "app/core/EarlierSettings.h"

#include <QDir>

#include <fstream>

#include <algorithm>

namespace vexa::test {
namespace {

class SensorUpdateRunTest : public SensorUpdateFixture {};

const std::vector<std::string> kNormalSteps = {
    "Connecting to MX-7200 Sensor Suite...",
    "Checking Readix battery power...",
    "Saving settings for this digital sensor...",
    "Starting the firmware loader...",
    "Erasing firmware memory...",
    "Uploading new firmware code...",
    "Restarting the MX-7200 Sensor Suite, please wait...",
    "Checking new firmware...",
    "Restoring settings...",
};

TEST_F(SensorUpdateRunTest, NormalUpdateThroughEitherCommDeviceInstallsTheImageAndRestoresTheSensor)
{
    struct Case {
        const char* name;
        Comm::Options comm;
        std::vector<std::string> commLines;  // the comm device's own commands, in order
    };
    const Case cases[] = {
        {"NIMBO comm device", {}, {"get -ver", "get -batt"}},
        {"Readix 1.23 rev B", Readix(), {"get -ver", "get -hver", "get -batt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Comm& comm = Start(Mx7200(), c.comm);
        const Sensor::Options before = sensor().options();

        ASSERT_EQ(run(), 1) << (ui.boxes.empty() ? logText() : ui.boxes.front().text);
        EXPECT_TRUE(ui.boxes.empty());
        std::vector<std::string> steps = ui.steps;
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), "Successfully updated firmware in " + std::to_string(driver.ElapsedSeconds()) + " seconds.");
        steps.pop_back();
        EXPECT_EQ(steps, kNormalSteps);

        // The comm device's lines are all before the hand-off (the login's may come first).
        std::vector<std::string> lines;
        for (const std::string& l : comm.lines())
            if (l.rfind("get ", 0) == 0)
                lines.push_back(l);
        EXPECT_EQ(lines, c.commLines);

        // The single bytes: "]" then the loader check's return 1500 ms later (500 ms pause, then the
        // check's own second); "[" before the save; the loader start's "]" and "P"; "[" after the
        // new code started; "`" at the end.
        const std::string& oob = comm.outOfBand();
        EXPECT_EQ(oob.substr(0, 6), "]\r[]P\r");
        EXPECT_EQ(oob.substr(oob.size() - 2), "[`");
        const long long open = writeAtMs("]");
        ASSERT_GE(open, 0);
        EXPECT_EQ(writeAtMs("\r", open), open + 1500);
        const long long close = writeAtMs("[", open);
        ASSERT_GE(close, 0);
        const auto& writes = link->writes();
        const auto next = std::find_if(writes.begin(), writes.end(),
                                       [&](const auto& w) { return static_cast<long long>(w.us / 1000) > close; });
        ASSERT_NE(next, writes.end());
        EXPECT_EQ(static_cast<long long>(next->us / 1000), close + 500) << "the save follows its pause";

        EXPECT_TRUE(flashHoldsImage());
        const sim::LoaderDevice& loader = *sensor().lastLoader();
        EXPECT_TRUE(loader.violations().empty());
        EXPECT_EQ(loader.restarts(), 1);
        // Calibration, address, serial number and type as before.
        const Sensor::Options& after = sensor().options();
        EXPECT_EQ(after.address, '4');
        EXPECT_EQ(after.x4, before.x4);
        EXPECT_EQ(after.xg, before.xg);
        EXPECT_EQ(after.serialNumber, before.serialNumber);
        EXPECT_EQ(after.type, "]");
        EXPECT_FALSE(comm.bridged());

        EXPECT_FALSE(settingsFileExists());
        EXPECT_EQ(ui.positions.front(), 0);
        EXPECT_EQ(ui.positions.back(), 100);
        EXPECT_EQ(ui.instructions.back(), "You may disconnect your Readix now.");
    }
}

// On request the sensor's settings are read back after the sensor type is set: a sensor that took
// them all back shows nothing more than the step.
TEST_F(SensorUpdateRunTest, ASensorRestoredFaithfullyReadsBackAsSaved)
{
    options.verifySettings = true;
    Start(Mx7200(), {});
    const Sensor::Options before = sensor().options();
    ASSERT_EQ(run(), 1) << (ui.boxes.empty() ? logText() : ui.boxes.front().text);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text;
    const auto restoring = std::find(ui.steps.begin(), ui.steps.end(), "Restoring settings...");
    ASSERT_NE(restoring, ui.steps.end());
    EXPECT_EQ(*(restoring + 1), "Verifying settings...");
    EXPECT_TRUE(driver.Outcome().settingsVerified);
    EXPECT_TRUE(driver.Outcome().settingsDifferences.empty());
    EXPECT_EQ(app::SerialNumberIn(driver.Outcome().settingsAfter), before.serialNumber);
    EXPECT_EQ(sensor().options().x4, before.x4);
    EXPECT_EQ(sensor().options().type, "]");
    EXPECT_FALSE(settingsFileExists());
}

TEST_F(SensorUpdateRunTest, ALoaderWaitingForAConnectionGetsItsResetAndTheSensorIsSavedAsUsual)
{
    Comm& comm = Start();
    for (char c : std::string("?B!"))  // started earlier, never connected
        comm.onByte(static_cast<uint8_t>(c));
    ASSERT_EQ(sensor().lastLoader()->state(), sim::LoaderDevice::State::LoaderWaiting);

    ASSERT_EQ(run(), 1) << logText();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(comm.outOfBand().substr(0, 4), "]\r`[");
    // The reset, then a second before the save's "[".
    const long long reset = writeAtMs("`");
    ASSERT_GE(reset, 0);
    EXPECT_EQ(writeAtMs("[", reset), reset + 1000);
    EXPECT_NE(std::find(ui.steps.begin(), ui.steps.end(), "Saving settings for this digital sensor..."), ui.steps.end());
    EXPECT_TRUE(flashHoldsImage());
    EXPECT_EQ(sensor().options().address, '4');
}

TEST_F(SensorUpdateRunTest, AFileNamedForAnInstrumentIsStillSentByTheBuildsSensorProfile)
{
    Start();
    const std::string path = dir.path("HY8LZR 4.30.txt");
    std::ofstream(path, std::ios::binary) << "@9000\n31 40 00 44\n@FFFE\n00 90\n@12000\n0A 0B\nq\n";
    ASSERT_EQ(host.BSLLoadTIFile(path.c_str()), 1) << host.LoadFailure();
    ASSERT_EQ(host.ImageDeviceType(), 22);
    driver.SetBuild(app::ForLoadedImage(app::kSensorBuild, host.ImageDeviceType(), host.ImageVersion(), host.ImageLength()));

    ASSERT_EQ(run(), 1) << logText();
    EXPECT_TRUE(flashHoldsImage());
    // The erase covers 0x8000..0x17FFF (sensor type 93), not the Hygrel 8 LZR's 0x8000..0x27FFF.
    std::vector<std::string> erases;
    for (const std::string& f : sensor().lastLoader()->frames())
        if (f[0] == 'X')
            erases.push_back(f);
    ASSERT_FALSE(erases.empty());
    EXPECT_EQ(erases.back(), "X17E00");
    EXPECT_TRUE(sensor().lastLoader()->violations().empty());
}

TEST_F(SensorUpdateRunTest, CutCableMidUploadThenSecondRunFinishesFromTheSensorsLoaderKeepingItsXg)
{
    Start();
    const Sensor::Options before = sensor().options();
    ASSERT_TRUE(before.xg.has_value());
    ui.onProgress = [&](int position) {
        if (position == 50)
            link->pullCable();
    };
    const int first = run();
    EXPECT_LT(first, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Firmware Upload Error");
    EXPECT_TRUE(settingsFileExists());  // the only copy of the calibration now
    ASSERT_NE(sensor().runningLoader(), nullptr);
    EXPECT_FALSE(host.Attached());
    EXPECT_FALSE(protocol.Device().IsOpen());  // the comm device's layer closed its own port

    link->pullCable(false);
    ui.onProgress = nullptr;
    const std::size_t mark = logText().size();
    ASSERT_EQ(run(), 1) << logText().substr(mark);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
    const std::vector<std::string> steps(ui.steps.begin(), ui.steps.end() - 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"Connecting to MX-7200 Sensor Suite...", "Checking Readix battery power...",
                                               "Erasing firmware memory...", "Uploading new firmware code...",
                                               "Restarting the MX-7200 Sensor Suite, please wait...",
                                               "Checking new firmware...", "Restoring settings..."}));
    EXPECT_NE(logText().find("BSLCheck found the VexaBSL already active", mark), std::string::npos);
    EXPECT_TRUE(flashHoldsImage());
    const Sensor::Options& after = sensor().options();
    EXPECT_EQ(after.xg, before.xg);
    EXPECT_EQ(after.x4, before.x4);
    EXPECT_EQ(after.address, '4');
    EXPECT_EQ(after.serialNumber, before.serialNumber);
    EXPECT_EQ(after.type, "]");
    EXPECT_FALSE(settingsFileExists());
}

// What a sensor keeps across an update: calibration, address, serial number and type.
std::vector<std::string> SensorSettings(const sim::sdi12::Sdi12Sensor::Options& o)
{
    return {std::string(1, o.address), o.serialNumber, o.x4, o.xa, o.xg.value_or("(none)"), o.type};
}

const char* const kKeepingSteps = "Keeping the settings saved for this MX-7200 Sensor Suite by the earlier run...";

QStringList KeptCopies(const TempDir& dir)
{
    return QDir(QString::fromStdString(dir.root())).entryList({"*.settings.kept-*.txt"}, QDir::Files);
}

// A run cut off after the sensor's new code came up (a pulled cable, a killed updater) leaves it
// blank or half restored, with its settings only in the file. The next run restores that file
// rather than saving the blank sensor over it and "restoring" nothing.
TEST_F(SensorUpdateRunTest, ARunCutOffAfterTheNewFirmwareCameUpLeavesTheSettingsForTheNextRun)
{
    struct Case {
        const char* step;   // the first run's cable is pulled once this step shows
        std::size_t after;  // and the comm device has heard this many more bytes
    };
    const Case cases[] = {
        {"Checking new firmware...", 0},
        {"Restoring settings...", 0},
        {"Restoring settings...", 30},  // the serial number and the address went back, not the calibration
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " + " + std::to_string(c.after));
        QFile::remove(QString::fromStdString(driver.SettingsPath()));
        QFile::remove(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath())));
        Start();
        const std::vector<std::string> before = SensorSettings(sensor().options());
        const std::shared_ptr<bool> armed = PullCableAfter(*link, ui, c.step, c.after);

        // A restore cut off is told in its box and the run goes on; the file stays for another try.
        run();
        ASSERT_TRUE(*armed);
        EXPECT_FALSE(ui.boxes.empty());
        EXPECT_TRUE(settingsFileExists());
        EXPECT_TRUE(QFile::exists(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath()))));
        EXPECT_EQ(sensor().runningLoader(), nullptr);  // the new code runs
        EXPECT_EQ(sensor().options().version, 420);
        EXPECT_NE(SensorSettings(sensor().options()), before);

        *armed = false;
        link->pullCable(false);
        ui.onStep = nullptr;
        const std::size_t mark = logText().size();
        ASSERT_EQ(run(), 1) << logText().substr(mark);
        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
        const auto keeping = std::find(ui.steps.begin(), ui.steps.end(), kKeepingSteps);
        EXPECT_NE(keeping, ui.steps.end());
        if (keeping != ui.steps.end()) {
            EXPECT_EQ(*(keeping - 1), "Saving settings for this digital sensor...");
            EXPECT_EQ(*(keeping + 1), "Starting the firmware loader...");
        }
        EXPECT_TRUE(flashHoldsImage());
        EXPECT_EQ(SensorSettings(sensor().options()), before);
        EXPECT_FALSE(settingsFileExists());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath()))));
        EXPECT_TRUE(KeptCopies(dir).empty()) << KeptCopies(dir).join(", ").toStdString();
        EXPECT_EQ(QDir(QString::fromStdString(dir.root())).entryList({"*.current"}, QDir::Files).size(), 0);
        EXPECT_NE(logText().find("An earlier run erased this sensor's flash: restoring its settings from ", mark),
                  std::string::npos);
    }
}

// The mark of an erased flash goes only with a run that reached the erase; and a mark the sensor
// on the line does not bear out (it does not run the new version, or it names another serial
// number) leaves the earlier file aside under a dated name and saves this sensor afresh.
TEST_F(SensorUpdateRunTest, ASensorTheEarlierRunDidNotEraseIsSavedAfresh)
{
    struct Case {
        const char* name;
        const char* stopAt;  // the first run's cable is pulled once this step shows
        Sensor::Options second;  // the sensor on the line for the next run
        bool marked;         // the first run left the mark
    };
    Sensor::Options updated = Mx7200();
    updated.version = 420;
    updated.serialNumber = "SN77001";
    updated.x4 = "1.01 0.99 0.02";
    const Case cases[] = {
        {"stopped before the erase", "Starting the firmware loader...", Mx7200(), false},
        {"another sensor, not updated", "Checking new firmware...", Mx7200(), true},
        {"another sensor on the new version", "Checking new firmware...", updated, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(QString::fromStdString(dir.root())).entryList({"*.settings*"}, QDir::Files))
            QFile::remove(QString::fromStdString(dir.path(f.toStdString())));
        Start();
        ui.onStep = [&](const std::string& step) {
            if (step == c.stopAt)
                link->pullCable();
        };
        EXPECT_LT(run(), 0);
        EXPECT_TRUE(settingsFileExists());
        EXPECT_EQ(QFile::exists(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath()))), c.marked);
        const std::string firstFile = readFile(driver.SettingsPath());

        ui.onStep = nullptr;
        if (c.marked)
            Start(c.second);
        else
            link->pullCable(false);
        const std::vector<std::string> before = SensorSettings(sensor().options());
        const std::size_t mark = logText().size();
        ASSERT_EQ(run(), 1) << logText().substr(mark);
        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
        ASSERT_GE(ui.steps.size(), 4u);
        EXPECT_EQ(ui.steps[2], "Saving settings for this digital sensor...");
        EXPECT_EQ(ui.steps[3], "Starting the firmware loader...");
        EXPECT_TRUE(flashHoldsImage());
        EXPECT_EQ(SensorSettings(sensor().options()), before);
        EXPECT_FALSE(settingsFileExists());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(app::ErasedMarkPath(driver.SettingsPath()))));
        // The earlier file, the only copy of the first sensor's settings, is kept aside.
        const QStringList kept = KeptCopies(dir);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(dir.path(kept.front().toStdString())), firstFile);
        EXPECT_EQ(logText().find("An earlier run erased this sensor's flash", mark), std::string::npos);
        EXPECT_EQ(logText().find("does not fit this sensor", mark) != std::string::npos, c.marked);
    }
}

}  // namespace
}  // namespace vexa::test
