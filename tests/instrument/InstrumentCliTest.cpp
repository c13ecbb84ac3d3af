// vexabsl-cli identify and settings against simulated instruments on a real pseudo-terminal.

#include "DevsimProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CliRun {
    int exitCode = -1;
    std::string out;
};

CliRun RunCli(const QStringList& args, const vexa::test::TempDir& dir)
{
    QProcess p;
    p.start(VEXA_CLI, args + QStringList{"--data-dir", QString::fromStdString(dir.root())});
    CliRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput().toStdString();
    return run;
}

bool Has(const CliRun& run, const std::string& line)
{
    return run.out.find(line + "\n") != std::string::npos;
}

// The instrument the "instrument" row of the simulator serves, for one test.
class ScopedInstrumentChoice {
public:
    explicit ScopedInstrumentChoice(const char* choice) { setenv("VEXABSL_DEVSIM_INSTRUMENT", choice, 1); }
    ~ScopedInstrumentChoice() { unsetenv("VEXABSL_DEVSIM_INSTRUMENT"); }
};

TEST(InstrumentCli, IdentifyPrintsTheTypeRecord)
{
    vexa::test::TempDir dir;
    vexa::test::DevsimProcess sim({"hy8lzr"});
    ASSERT_FALSE(sim.port().empty());
    const CliRun run = RunCli({"identify", "--port", QString::fromStdString(sim.port())}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    for (const char* line : {"type_code=22", "display_name=Hygrel 8 LZR", "version=HY8LZR 2.13", "version_number=213",
                             "updatable=1", "settings=1", "erase=1", "battery=0", "restart_wait_ms=8000",
                             "flash_erase=0x08000-0x27FFF", "vectors=0xFFCA", "loader_baud=57600"})
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.out;
    EXPECT_EQ(run.out.find("battery_percent="), std::string::npos);
}

TEST(InstrumentCli, IdentifyTellsTheBatteryWhereTheTypeChecksIt)
{
    ScopedInstrumentChoice thermon("TT:1.50");
    vexa::test::TempDir dir;
    vexa::test::DevsimProcess sim({"instrument"});
    ASSERT_FALSE(sim.port().empty());
    const CliRun run = RunCli({"identify", "--port", QString::fromStdString(sim.port())}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Has(run, "display_name=Thermon T4")) << run.out;
    EXPECT_TRUE(Has(run, "battery_percent=85")) << run.out;
}

TEST(InstrumentCli, IdentifyRefusesAnUnsupportedVersion)
{
    ScopedInstrumentChoice tooOld("HYLT:1.10");
    vexa::test::TempDir dir;
    vexa::test::DevsimProcess sim({"instrument"});
    ASSERT_FALSE(sim.port().empty());
    const CliRun run = RunCli({"identify", "--port", QString::fromStdString(sim.port())}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run, "This device type or firmware version is not supported. (status -120).")) << run.out;
}

TEST(InstrumentCli, SettingsWritesASettingsFile)
{
    vexa::test::TempDir dir;
    vexa::test::DevsimProcess sim({"hy8lzr"});
    ASSERT_FALSE(sim.port().empty());
    const std::string out = dir.path("backup.settings.txt");
    const CliRun run =
        RunCli({"settings", "--port", QString::fromStdString(sim.port()), "--out", QString::fromStdString(out)}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Has(run, "Saved the settings (flags 0x38000806) to " + out)) << run.out;
    std::ifstream in(out, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\nformat=\"2\"\r\ntype=\"HY8LZR\"\r\n", 0), 0u);
    EXPECT_NE(text.str().find("sn=\"LZR10234\"\r\n"), std::string::npos);
}

}  // namespace
