// vexabsl-cli identify and settings against simulated instruments on a real pseudo-terminal.

#include "CliProcess.h"
#include "DevsimProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using vexa::test::CliRun;

CliRun RunCli(const QStringList& args, const vexa::test::TempDir& dir)
{
    return vexa::test::RunProgram(VEXA_CLI, args + QStringList{"--data-dir", QString::fromStdString(dir.root())}, 120000);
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

// The run reports of identify and settings: the device as identified, and the settings captured.
TEST(InstrumentCli, IdentifyAndSettingsWriteTheirRecordsOnRequest)
{
    vexa::test::TempDir dir;
    vexa::test::DevsimProcess sim({"--set", "-sn=LZR77777", "hy8lzr"});
    ASSERT_FALSE(sim.port().empty());
    const QString port = QString::fromStdString(sim.port());
    const auto record = [&](const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(file.readAll()).object()["records"].toArray().first().toObject()
                   : QJsonObject();
    };

    const std::string identifyJson = dir.path("identify.json");
    ASSERT_EQ(RunCli({"identify", "--port", port, "--json", QString::fromStdString(identifyJson)}, dir).exitCode, 0);
    const QJsonObject identified = record(identifyJson);
    EXPECT_EQ(identified["outcome"].toString(), "identified");
    EXPECT_EQ(identified["port"].toString(), port);
    EXPECT_EQ(identified["device"]["type"].toString(), "Hygrel 8 LZR");
    EXPECT_EQ(identified["device"]["version"].toString(), "2.13");
    EXPECT_TRUE(identified["device"]["updatable"].toBool());

    const std::string settingsJson = dir.path("settings.json");
    const std::string out = dir.path("saved.txt");
    ASSERT_EQ(RunCli({"settings", "--port", port, "--out", QString::fromStdString(out), "--json",
                      QString::fromStdString(settingsJson)},
                     dir)
                  .exitCode,
              0);
    const QJsonObject saved = record(settingsJson);
    EXPECT_EQ(saved["outcome"].toString(), "saved");
    EXPECT_EQ(saved["device"]["serialNumber"].toString(), "LZR77777");
    EXPECT_EQ(saved["settingsFile"].toString().toStdString(), out);
    const QJsonArray settings = saved["settings"].toArray();
    EXPECT_TRUE(std::any_of(settings.begin(), settings.end(), [](const QJsonValue& v) {
        return v["key"].toString() == "config" && v["value"].toString() == "48213";
    }));

    // Nothing on the port: the record says so, with the status.
    const std::string failedJson = dir.path("failed.json");
    EXPECT_EQ(RunCli({"identify", "--port", "/dev/ttyVEXA9", "--json", QString::fromStdString(failedJson)}, dir).exitCode,
              1);
    EXPECT_EQ(record(failedJson)["outcome"].toString(), "not identified");
    EXPECT_LT(record(failedJson)["status"].toInt(), 0);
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
