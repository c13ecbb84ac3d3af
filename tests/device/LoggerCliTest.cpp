// vexabsl-cli logger against simulated loggers on a real pseudo-terminal.

#include "CliProcess.h"
#include "DevsimProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <string>

namespace {

using vexa::test::CliRun;

// Runs the built CLI's logger command on the given port, with a data directory in a temporary
// directory that lasts only for this call.
CliRun RunCli(const std::string& port, const QStringList& extra)
{
    vexa::test::TempDir dir;
    QStringList args = {"logger", "--port", QString::fromStdString(port), "--data-dir",
                        QString::fromStdString(dir.root())};
    return vexa::test::RunProgram(VEXA_CLI, args + extra, 120000);
}

// The appended newline makes the text match only where an output line ends, so a longer value such
// as "version_number=2140" would not satisfy "version_number=214".
bool Has(const CliRun& run, const std::string& line)
{
    return run.out.find(line + "\n") != std::string::npos;
}

TEST(LoggerCli, PrintsEverySettingALoggerCanTell)
{
    // An empty port means the simulator never offered a terminal; the ASSERT stops the test before
    // the CLI runs.
    vexa::test::DevsimProcess sim({"logger-zr30"});
    ASSERT_FALSE(sim.port().empty());
    const CliRun run = RunCli(sim.port(), {});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    for (const char* line : {"logger_type_name=Zr30", "version_number=214", "capabilities=0x05E7FFF7",
                             "settings_present=0x0FFFFFFF", "name=ZR30A", "site=North Pond", "latitude=+47.12345",
                             "radio_subchannel=0x1A2B", "auth_key=00112233445566778899AABBCCDDEEFF",
                             "adc15_second=91 93 95 97 99"})
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.out;
}

TEST(LoggerCli, ReadsOnlyTheMaskGiven)
{
    vexa::test::DevsimProcess sim({"logger-qt7"});
    ASSERT_FALSE(sim.port().empty());
    // With read mask 0x4001, the test expects the reported presence word 0x00004005, not the mask
    // itself, and no wake_interval line at all.
    const CliRun run = RunCli(sim.port(), {"--read", "0x4001"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Has(run, "settings_present=0x00004005")) << run.out;
    EXPECT_TRUE(Has(run, "name=QT7B"));
    EXPECT_TRUE(Has(run, "site=North Pond"));
    EXPECT_EQ(run.out.find("wake_interval="), std::string::npos);
}

TEST(LoggerCli, FailuresAreReportedWithTheirStatus)
{
    struct Case {
        const char* device;
        const char* said;
    };
    const Case cases[] = {
        {"logger-relay", "Could not connect to the logger (status -32)."},
        {"logger-blank", "Some settings could not be read (status -36)."},
    };
    // Each failing simulator must make the CLI exit with 1 and print its status code in the
    // message.
    for (const Case& c : cases) {
        vexa::test::DevsimProcess sim({c.device});
        ASSERT_FALSE(sim.port().empty());
        const CliRun run = RunCli(sim.port(), {});
        EXPECT_EQ(run.exitCode, 1) << c.device;
        EXPECT_TRUE(Has(run, c.said)) << run.out;
    }
}

}  // namespace
