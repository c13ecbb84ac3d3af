// The digital-sensor update over a real pseudo-terminal: vexabsl-cli update-sensor against
// vexabsl-devsim's NIMBO comm device with an MX-7200 Sensor Suite behind it.

#include "CliProcess.h"
#include "DevsimProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <string>

namespace {

using vexa::test::TempDir;

using vexa::test::CliRun;

// Every run gets --data-dir, so settings files and logs land in the test's own temporary folder.
CliRun runCli(const QStringList& args, const TempDir& dir)
{
    return vexa::test::RunProgram(VEXA_CLI, args + QStringList{"--data-dir", QString::fromStdString(dir.root())});
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(UpdateSensorCli, UpdatesTheSensorBehindTheCommDeviceAndRestoresIt)
{
    TempDir dir;
    // The simulator plays the comm device with the MX-7200 behind it.
    vexa::test::DevsimProcess sim({"--model", "nimbo:mx7200", "commdev"});
    ASSERT_FALSE(sim.port().empty());
    const CliRun update = runCli({"update-sensor", "--port", QString::fromStdString(sim.port())}, dir);
    EXPECT_EQ(update.exitCode, 0) << update.out;
    EXPECT_TRUE(has(update.out, "Updating the MX-7200 Sensor Suite on " + sim.port() + " to MX7200 4.20.\n")) << update.out;
    EXPECT_TRUE(has(update.out, "Saving settings for this digital sensor...\n")) << update.out;
    EXPECT_TRUE(has(update.out, "Successfully updated firmware in ")) << update.out;
    EXPECT_TRUE(has(update.out, "You may disconnect your Readix now.")) << update.out;
    EXPECT_FALSE(has(update.out, "Error:")) << update.out;
    // The settings saved during the update are expected to be gone once they have been restored.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.path("MX-7200 Sensor Suite.settings.txt"))));
    // The diagnostic log is read from the data folder under the updater's name.
    const std::string log = vexa::test::readFile(dir.path("MX-7200 Sensor Suite Firmware Updater.errors.txt"));
    EXPECT_TRUE(has(log, "SDICheckBinary found good firmware")) << log;
    EXPECT_TRUE(has(log, "DPRestoreInfo successfully restored device setting")) << log;
    EXPECT_TRUE(has(log, "SDISetSensorType successfully set sensor type to \"93\"")) << log;
}

TEST(UpdateSensorCli, TheSensorTypeIsACodeALetterOrAName)
{
    TempDir dir;
    // A type that names nothing is a usage error; a Q7E chosen by name meets an MX-7200.
    const CliRun wrong = runCli({"update-sensor", "--port", "x", "--sensor-type", "Q9Z"}, dir);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(has(wrong.err, "--sensor-type takes a code, a letter or a sensor name")) << wrong.err;
    // Covers a numeric code, a letter and a sensor name. Each names a type other than the MX-7200,
    // so each run should stop at the Wrong Sensor Type question with status -40 and exit 1.
    for (const char* type : {"122", "z", "q7e sensor"}) {
        SCOPED_TRACE(type);
        // Each type gets a fresh simulator, so every case starts from the same device state.
        vexa::test::DevsimProcess sim({"--model", "nimbo:mx7200", "commdev"});
        ASSERT_FALSE(sim.port().empty());
        const CliRun run = runCli({"update-sensor", "--port", QString::fromStdString(sim.port()), "--sensor-type", type}, dir);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(has(run.out, "Question: Wrong Sensor Type\n")) << run.out;
        EXPECT_TRUE(has(run.out, "The update stopped (status -40)")) << run.out;
    }
}

}  // namespace
