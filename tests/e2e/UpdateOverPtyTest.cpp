// Whole updates over a real pseudo-terminal: vexabsl-cli update against vexabsl-devsim's Hygrel 8
// LZR, and the recovery of an instrument whose upload was cut off, with the real serial port.

#include "CliProcess.h"
#include "DevsimProcess.h"
#include "sim/instrument/InstrumentDevice.h"
#include "sim/instrument/InstrumentProfiles.h"
#include "sim/PtyDriver.h"
#include "app/core/RunDriver.h"
#include "TempDir.h"
#include "UpdateFixture.h"  // RecordingUi
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "instrument/Vexa_protocol.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using vexa::sim::InstrumentDevice;
using vexa::sim::PtyDriver;
using vexa::test::TempDir;

using vexa::test::CliRun;

// Runs vexabsl-cli with `dir` as its data folder, or `dataDir` when given.
CliRun runCli(const QStringList& args, const TempDir& dir, const QString& dataDir = {})
{
    // Every run gets --data-dir appended, so its logs and settings file stay inside the test's
    // temporary folder. An empty dataDir means dir.root(); a case passes another folder only when
    // the folder itself is under test.
    return vexa::test::RunProgram(
        VEXA_CLI, args + QStringList{"--data-dir", dataDir.isEmpty() ? QString::fromStdString(dir.root()) : dataDir});
}

// Looks only at standard output (run.out). Checks on stderr search run.err directly.
bool has(const CliRun& run, const std::string& text) { return run.out.find(text) != std::string::npos; }

QString q(const std::string& s) { return QString::fromStdString(s); }

void writeText(const std::string& path, const std::string& text)
{
    // Truncates and writes in binary, so the file holds exactly these bytes with no newline
    // translation. The damaged-settings test depends on this when it compares the cut file byte
    // for byte.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(UpdateCli, UpdatesTheHygrel8LzrKeepingItsSettings)
{
    TempDir dir;
    // An empty port path means the simulator did not come up, so every test asserts on it before
    // using the port.
    vexa::test::DevsimProcess sim({"hy8lzr"});
    ASSERT_FALSE(sim.port().empty());
    const QString port = q(sim.port());
    const std::string before = dir.path("before.txt");
    const std::string after = dir.path("after.txt");
    // Settings are read before the update and again after it, and the two files must match byte
    // for byte. That proves the update saved the settings and put every one of them back.
    ASSERT_EQ(runCli({"settings", "--port", port, "--out", q(before)}, dir).exitCode, 0);

    const CliRun update = runCli({"update", "--port", port}, dir);
    EXPECT_EQ(update.exitCode, 0) << update.out;
    EXPECT_TRUE(has(update, "Saving settings for this Hygrel 8 LZR...\n")) << update.out;
    EXPECT_TRUE(has(update, "Successfully updated firmware in ")) << update.out;
    EXPECT_FALSE(has(update, "Error:")) << update.out;
    // After a successful restore the settings file is gone from the data folder, while the errors
    // log named after the caption remains.
    EXPECT_FALSE(QFile::exists(q(dir.path("Hygrel 8 LZR.settings.txt"))));
    EXPECT_TRUE(QFile::exists(q(dir.path("Hygrel 8 LZR Firmware Updater.errors.txt"))));

    const CliRun identify = runCli({"identify", "--port", port}, dir);
    // The device must now report the new version, proving the firmware itself changed and not only
    // the settings.
    EXPECT_TRUE(has(identify, "version=HY8LZR 2.14\n")) << identify.out;
    ASSERT_EQ(runCli({"settings", "--port", port, "--out", q(after)}, dir).exitCode, 0);
    EXPECT_EQ(vexa::test::readFile(after), vexa::test::readFile(before));
}

// The command line's own contract: help names the command as users type it; calling it wrongly
// exits 2, a run that fails exits 1.
TEST(UpdateCli, HelpNamesTheCommandAndUsageErrorsExitTwo)
{
    TempDir dir;
    // Every command's help must exit 0, and its output must start with the usage line:
    // rfind(prefix, 0) == 0 is a starts-with test.
    for (const char* command : {"ports", "loader", "dump", "logger", "identify", "settings", "update", "update-sensor"}) {
        const CliRun help = runCli({command, "--help"}, dir);
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_EQ(help.out.rfind(std::string("Usage: vexabsl-cli ") + command + " [options]", 0), 0u) << help.out;
    }
    struct Case {
        QStringList args;
        const char* said;  // on stderr
    };
    const Case usageErrors[] = {
        {{"update"}, "vexabsl-cli update: --port PORT is required\n"},
        {{"update", "--port", "x", "--factory", "--rep"}, "--factory and --rep are two modes; choose one"},
        {{"loader", "--port", "x", "--baud", "fast"}, "vexabsl-cli loader: --baud takes a positive number"},
        {{"ports", "--bogus"}, "vexabsl-cli ports: Unknown option 'bogus'."},
        {{"dump"}, "vexabsl-cli dump: one output file OUT is required"},
        {{"flash"}, "unknown command 'flash'"},
    };
    for (const Case& c : usageErrors) {
        const CliRun run = runCli(c.args, dir);
        // Usage errors exit 2. Each message is matched as a substring of stderr, so the
        // surrounding text may vary.
        EXPECT_EQ(run.exitCode, 2) << c.said;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // A path that does not exist passes the usage checks but fails when the port is opened. It
    // therefore exits 1, which separates a failed run from misuse.
    const CliRun failed = runCli({"loader", "--port", q(dir.path("no-such-port"))}, dir);
    EXPECT_EQ(failed.exitCode, 1) << failed.out;
}

// A data folder that cannot be one is refused before any port is opened: the settings file goes
// where the user said or nowhere.
TEST(UpdateCli, ADataFolderThatCannotBeOneIsRefused)
{
    TempDir dir;
    const std::string file = dir.path("not-a-folder");
    writeText(file, "a file where the data folder should be\n");
    struct Case {
        QStringList args;
        std::string dataDir;
        std::string said;  // on stderr
    };
    const Case cases[] = {
        {{"update", "--port", "x", "--yes"}, file, "vexabsl-cli update: --data-dir " + file + " is a file, not a folder"},
        {{"update-sensor", "--port", "x"}, file + "/sub",
         "vexabsl-cli update-sensor: --data-dir " + file + "/sub does not exist and cannot be made"},
        {{"identify", "--port", "x"}, file, "vexabsl-cli identify: --data-dir " + file + " is a file, not a folder"},
    };
    // Each case must exit 2 before the port "x" is ever touched, with nothing at all on stdout.
    for (const Case& c : cases) {
        const CliRun run = runCli(c.args, dir, q(c.dataDir));
        EXPECT_EQ(run.exitCode, 2) << c.said;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The file standing in the folder's place is left byte for byte as it was.
    EXPECT_EQ(vexa::test::readFile(file), "a file where the data folder should be\n");

    // A folder the user may not write to. Root writes anywhere, so then the command runs as nobody.
    const std::string readOnly = dir.path("read-only");
    ASSERT_TRUE(QDir().mkpath(q(readOnly)));
    // The root keeps full access for its owner and read and execute for others. Without that, the
    // unprivileged user below could not reach the read-only folder.
    QFile::setPermissions(q(dir.root()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(q(readOnly), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    const QStringList args{"update", "--port", "x", "--yes", "--data-dir", q(readOnly)};
    // Under root (effective uid 0) permissions do not stop writes. So setpriv drops to uid and gid
    // 65534 with no supplementary groups; any other user runs the CLI directly.
    const CliRun asUser =
        geteuid() == 0
            ? vexa::test::RunProgram("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", VEXA_CLI} + args)
            : vexa::test::RunProgram(VEXA_CLI, args);
    EXPECT_EQ(asUser.exitCode, 2);
    // All of stderr is compared, including the trailing line that points to --help.
    EXPECT_EQ(asUser.err,
              "vexabsl-cli update: --data-dir " + readOnly +
                  " is read-only: the diagnostic log and the settings file cannot be kept there\n"
                  "'vexabsl-cli update --help' lists its options.\n");

    const std::string missing = dir.path("new/deeper");
    // A missing nested folder is created rather than refused. A command that opens no port still
    // exits 0.
    EXPECT_EQ(runCli({"ports"}, dir, q(missing)).exitCode, 0);
    EXPECT_TRUE(QFileInfo(q(missing)).isDir());
}

// The recovery of an instrument left in its loader, from a settings file cut short since: the
// new firmware goes in, nothing of the file reaches the device, the file stays as it was, and the
// exit status says the settings are not back.
TEST(UpdateCli, ARecoveryFromADamagedSettingsFileKeepsTheFileAndFails)
{
    TempDir dir;
    const std::string settings = dir.path("Hygrel 8 LZR.settings.txt");
    {
        // Scoped so that this simulator is gone before the one started in its loader takes a port.
        vexa::test::DevsimProcess sim({"hy8lzr"});
        ASSERT_FALSE(sim.port().empty());
        ASSERT_EQ(runCli({"settings", "--port", q(sim.port()), "--out", q(settings)}, dir).exitCode, 0);
    }
    const std::string whole = vexa::test::readFile(settings);
    // Keeps the first half, as a write cut short would. For example, a 1000-byte file keeps bytes
    // 0 to 499.
    const std::string cut = whole.substr(0, whole.size() / 2);
    writeText(settings, cut);

    const std::string state = dir.path("device.state");
    // The --state file receives the device's contents once the simulator stops, which is why it is
    // read only after terminate().
    vexa::test::DevsimProcess sim({"hy8lzr-in-loader", "--state", state});
    ASSERT_FALSE(sim.port().empty());
    const CliRun run = runCli({"update", "--port", q(sim.port()), "--yes"}, dir);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(has(run, "Error: Settings Error\n")) << run.out;
    EXPECT_TRUE(has(run, "The new firmware is installed, but the Hygrel 8 LZR's settings were not all put back "
                         "(status -140).\nThey are kept in " + settings)) << run.out;
    // A recovery that fails must neither rewrite nor delete the damaged file.
    EXPECT_EQ(vexa::test::readFile(settings), cut);

    EXPECT_EQ(sim.terminate(), 0);
    const std::string held = vexa::test::readFile(state);
    EXPECT_NE(held.find("version=2.14\n"), std::string::npos) << held;
    // An empty serial number and config 0 show the device holding its defaults. The absence of any
    // "user 0=" line shows nothing from the cut file was written.
    EXPECT_NE(held.find("setting -sn=\n"), std::string::npos) << held;  // as new: nothing half-restored
    EXPECT_NE(held.find("setting -config=0\n"), std::string::npos) << held;
    EXPECT_EQ(held.find("user 0="), std::string::npos) << held;
}

// Stops before anything is written: the boxes a terminal user sees, and the exit status.
TEST(UpdateCli, RefusalsAndQuestionsWithoutATerminal)
{
    struct Case {
        const char* model;
        QStringList extra;
        const char* shown;
        int status;
    };
    // Both cases stop before writing: a device of another model gives the error box, and a newer
    // version gives a question. Without a terminal the question is answered Cancel, so both cases
    // exit 1 and print their status.
    const Case cases[] = {
        {"TRI:1.50", {}, "Error: Wrong Device\n   The Hygrel 8 LZR Firmware Updater expected to find a Hygrel 8 LZR;", -121},
        {"HY8LZR:2.15", {}, "Question: Newer Firmware\n", -40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        TempDir dir;
        vexa::test::DevsimProcess sim({"--model", c.model, "instrument"});
        ASSERT_FALSE(sim.port().empty());
        const CliRun run = runCli(QStringList{"update", "--port", q(sim.port())} + c.extra, dir);
        EXPECT_TRUE(has(run, c.shown)) << run.out;
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(has(run, "The update stopped (status " + std::to_string(c.status) + ")")) << run.out;
        if (c.status == -40) {
            // Only the question case explains the cancel and names --yes as the way to answer OK.
            EXPECT_TRUE(has(run, "Cancel (no terminal to ask; --yes answers OK)")) << run.out;
        }
    }
}

TEST(UpdateOverPty, ASecondRunFinishesAnUpdateCutOffMidUpload)
{
    TempDir dir;
    // Starts at an older version than the one carried. The snapshot is compared after recovery to
    // show the settings came back unchanged.
    InstrumentDevice device(vexa::sim::instruments::hy8lzr("2.13"));
    const InstrumentDevice::Snapshot before = device.snapshot();
    auto pty = std::make_unique<PtyDriver>(device);
    ASSERT_EQ(pty->open(), 0);
    pty->start();

    VexaLog log(dir.path("Hygrel 8 LZR Firmware Updater.errors.txt"), VexaLog::kVerbose);
    Vexa_protocol protocol(&log);
    VexaBSLHost host(&log);
    vexa::test::RecordingUi ui;
    vexa::app::RunDriver driver(protocol, host, ui, &log, dir.root());
    vexa::app::UpdateOptions options;
    options.portName = pty->portPath();
    // The progress callback fires during the upload. Pulling the cable at position 50 cuts the
    // first run partway through the image.
    ui.onProgress = [&](int position) {
        if (position == 50)
            pty->pullCable();
    };

    const int first = driver.Run(options);
    // The first run must fail with a negative status and exactly one box, and must leave the
    // settings file for the next run.
    EXPECT_LT(first, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Firmware Upload Error");
    EXPECT_TRUE(QFile::exists(q(driver.SettingsPath())));

    // Reconnects and drops the hook, so the second run is not cut as well.
    pty->pullCable(false);
    ui.onProgress = nullptr;
    ui.clear();
    // The second run returns 1 with no box. Its second step starts the loader, and the settings
    // file is consumed and removed.
    EXPECT_EQ(driver.Run(options), 1);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front();
    ASSERT_GE(ui.steps.size(), 2u);
    EXPECT_EQ(ui.steps[1], "Starting the firmware loader...");
    EXPECT_FALSE(QFile::exists(q(driver.SettingsPath())));

    // The PtyDriver must be destroyed before the test reads the device model directly.
    pty.reset();  // the model is the test's alone again
    // The device must hold exactly the host's image and vectors, have its settings back as before,
    // and have its data erased.
    EXPECT_TRUE(device.differencesFrom(std::string(host.ImageText()), host.Vectors()).empty());
    EXPECT_EQ(device.snapshot(), before);
    EXPECT_TRUE(device.dataErased());
}

}  // namespace
