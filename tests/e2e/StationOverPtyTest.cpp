// Station runs over real pseudo-terminals: several simulated instruments updated at once by
// `vexabsl-cli update --port A --port B`, each through a process of its own, with one summary,
// one run report and one diagnostic log.

#include "CliProcess.h"
#include "DevsimProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace {

using vexa::test::DevsimProcess;
using vexa::test::TempDir;

QString q(const std::string& s) { return QString::fromStdString(s); }

vexa::test::CliRun runCli(const QStringList& args, const TempDir& dir)
{
    return vexa::test::RunProgram(VEXA_CLI, args + QStringList{"--data-dir", q(dir.root())});
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "/dev/pts/5" -> "pts_5": the port's word in the station's file names.
std::string tagOf(const std::string& port) { return "pts_" + port.substr(port.rfind('/') + 1); }

// The records of a run report, by port.
std::map<std::string, QJsonObject> recordsByPort(const std::string& path, QJsonObject& report)
{
    QFile file(q(path));
    std::map<std::string, QJsonObject> records;
    if (!file.open(QIODevice::ReadOnly))
        return records;
    report = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue& r : report["records"].toArray())
        records[r.toObject()["port"].toString().toStdString()] = r.toObject();
    return records;
}

// Two instruments of one type, told apart only by their settings, updated at once: each ends with
// its own settings, and the report, the summary and the log name each by port and serial number.
TEST(Station, TwoInstrumentsOfOneTypeEachKeepTheirOwnSettings)
{
    TempDir dir;
    DevsimProcess a({"--set", "-sn=LZR20001", "--set", "-config=11111", "hy8lzr"});
    DevsimProcess b({"--set", "-sn=LZR20002", "--set", "-config=22222", "hy8lzr"});
    ASSERT_FALSE(a.port().empty());
    ASSERT_FALSE(b.port().empty());
    const std::string beforeA = dir.path("a-before.txt"), beforeB = dir.path("b-before.txt");
    ASSERT_EQ(runCli({"settings", "--port", q(a.port()), "--out", q(beforeA)}, dir).exitCode, 0);
    ASSERT_EQ(runCli({"settings", "--port", q(b.port()), "--out", q(beforeB)}, dir).exitCode, 0);
    ASSERT_NE(vexa::test::readFile(beforeA), vexa::test::readFile(beforeB));

    const std::string json = dir.path("report.json");
    const vexa::test::CliRun run = runCli({"update", "--port", q(a.port()), "--port", q(b.port()), "--yes", "--json", q(json)}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(has(run.out, "Updating 2 devices at once")) << run.out;
    for (const auto& [port, serial] : {std::pair{a.port(), "LZR20001"}, std::pair{b.port(), "LZR20002"}}) {
        EXPECT_TRUE(has(run.out, port + "  Hygrel 8 LZR  " + serial + "  2.13    2.14   restored  ")) << run.out;
        EXPECT_TRUE(has(run.out, "[" + port + "] Restoring settings...\n")) << run.out;
    }

    // Each device holds what it held before, not the other's.
    const std::string afterA = dir.path("a-after.txt"), afterB = dir.path("b-after.txt");
    ASSERT_EQ(runCli({"settings", "--port", q(a.port()), "--out", q(afterA)}, dir).exitCode, 0);
    ASSERT_EQ(runCli({"settings", "--port", q(b.port()), "--out", q(afterB)}, dir).exitCode, 0);
    EXPECT_EQ(vexa::test::readFile(afterA), vexa::test::readFile(beforeA));
    EXPECT_EQ(vexa::test::readFile(afterB), vexa::test::readFile(beforeB));

    QJsonObject report;
    const std::map<std::string, QJsonObject> records = recordsByPort(json, report);
    EXPECT_EQ(report["command"].toString(), "update");
    EXPECT_EQ(report["exitStatus"].toInt(), 0);
    ASSERT_EQ(records.size(), 2u);
    const std::string log = dir.path("Hygrel 8 LZR Firmware Updater.errors.txt");
    for (const auto& [port, serial] : {std::pair{a.port(), "LZR20001"}, std::pair{b.port(), "LZR20002"}}) {
        SCOPED_TRACE(port);
        const QJsonObject r = records.at(port);
        EXPECT_EQ(r["outcome"].toString(), "updated");
        EXPECT_EQ(r["status"].toInt(), 1);
        EXPECT_EQ(r["deviceBefore"]["serialNumber"].toString(), serial);
        EXPECT_EQ(r["deviceBefore"]["version"].toString(), "2.13");
        EXPECT_EQ(r["deviceAfter"]["version"].toString(), "2.14");
        EXPECT_TRUE(r["settingsRestored"].toBool());
        EXPECT_TRUE(r["settingsAfter"].isNull());  // not read back unless asked
        EXPECT_EQ(r["settingsFile"].toString().toStdString(), dir.path("Hygrel 8 LZR." + tagOf(port) + ".settings.txt"));
        EXPECT_EQ(r["log"].toString().toStdString(), log);
        EXPECT_FALSE(r["steps"].toArray().isEmpty());
        EXPECT_EQ(r["steps"].toArray().last()["outcome"].toString(), "ok");
        // The log's section of this device, named by its port and serial number.
        EXPECT_TRUE(has(vexa::test::readFile(log), "station run: device on " + port + ", serial number " + serial));
    }
    // Nothing of the devices' own files is left: settings put back, logs moved into sections.
    EXPECT_EQ(QDir(q(dir.root())).entryList({"Hygrel 8 LZR.*"}, QDir::Files), QStringList{});
}

// A device found in its loader restores only the file saved from its own port, even with another
// device's file beside it and a single run's file of the same type in the folder.
TEST(Station, ARecoveryRestoresOnlyTheFileSavedFromItsOwnPort)
{
    TempDir dir;
    const std::string own = dir.path("own.txt"), other = dir.path("other.txt");
    {
        DevsimProcess ownDevice({"--set", "-sn=LZR30003", "--set", "-config=33333", "hy8lzr"});
        DevsimProcess otherDevice({"--set", "-sn=LZR40004", "--set", "-config=44444", "hy8lzr"});
        ASSERT_EQ(runCli({"settings", "--port", q(ownDevice.port()), "--out", q(own)}, dir).exitCode, 0);
        ASSERT_EQ(runCli({"settings", "--port", q(otherDevice.port()), "--out", q(other)}, dir).exitCode, 0);
    }
    const std::string state = dir.path("recovered.state");
    DevsimProcess stranded({"--state", state, "hy8lzr-in-loader"});
    DevsimProcess running({"--set", "-sn=LZR50005", "hy8lzr"});
    ASSERT_FALSE(stranded.port().empty());
    ASSERT_FALSE(running.port().empty());
    ASSERT_TRUE(QFile::copy(q(own), q(dir.path("Hygrel 8 LZR." + tagOf(stranded.port()) + ".settings.txt"))));
    ASSERT_TRUE(QFile::copy(q(other), q(dir.path("Hygrel 8 LZR.settings.txt"))));

    const std::string json = dir.path("report.json");
    const vexa::test::CliRun run = runCli(
        {"update", "--port", q(stranded.port()), "--port", q(running.port()), "--yes", "--json", q(json)}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(stranded.terminate(), 0);
    const std::string held = vexa::test::readFile(state);
    EXPECT_TRUE(has(held, "setting -sn=LZR30003\n")) << held;
    EXPECT_TRUE(has(held, "setting -config=33333\n")) << held;

    QJsonObject report;
    const std::map<std::string, QJsonObject> records = recordsByPort(json, report);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records.at(stranded.port())["foundInLoader"].toBool());
    EXPECT_TRUE(records.at(stranded.port())["restoredFrom"].toString().startsWith(
        "the settings of serial number LZR30003, saved "));
    EXPECT_TRUE(has(run.out, "[" + stranded.port() + "] Found in its firmware loader; its settings were taken from "
                             "the file holding the settings of serial number LZR30003, saved "))
        << run.out;
    EXPECT_EQ(records.at(running.port())["deviceBefore"]["serialNumber"].toString(), "LZR50005");
    // The log says whose settings went back, and the single run's file is left alone.
    EXPECT_TRUE(has(vexa::test::readFile(dir.path("Hygrel 8 LZR Firmware Updater.errors.txt")),
                    "Found in its loader: restoring the settings of serial number LZR30003, saved "));
    EXPECT_EQ(vexa::test::readFile(dir.path("Hygrel 8 LZR.settings.txt")), vexa::test::readFile(other));
}

// Nobody can be asked in a station run: without --yes a question is answered Cancel, and the
// summary says which device stopped at which question; one failed device fails the run.
TEST(Station, QuestionsAreAnsweredByTheOptionsAndTheSummarySaysWhereEachStopped)
{
    TempDir dir;
    DevsimProcess newer({"--model", "HY8LZR:2.15", "instrument"});
    DevsimProcess other({"--model", "TRI:1.50", "instrument"});
    ASSERT_FALSE(newer.port().empty());
    ASSERT_FALSE(other.port().empty());
    const vexa::test::CliRun run = runCli({"update", "--port", q(newer.port()), "--port", q(other.port())}, dir);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(has(run.out, "every question is answered Cancel (--yes answers OK).")) << run.out;
    EXPECT_TRUE(has(run.out, "[" + newer.port() + "] Question: Newer Firmware -> Cancel\n")) << run.out;
    EXPECT_TRUE(has(run.out, "stopped (-40) at the question \"Newer Firmware\" (Cancel)\n")) << run.out;
    EXPECT_TRUE(has(run.out, "stopped (-121): Wrong Device\n")) << run.out;
}

TEST(Station, CallsThatCannotMakeAStationRunAreRefused)
{
    TempDir dir;
    struct Case {
        QStringList args;
        const char* says;
    };
    const Case cases[] = {
        {{"update", "--port", "/dev/ttyVEXA1", "--port", "/dev/ttyVEXA1"}, "a port is given twice"},
        {{"update", "--port", "/dev/ttyVEXA1", "--port", "/dev/ttyVEXA2", "--factory", "--new-serial", "X1"},
         "--new-serial names one device; give one --port"},
        {{"update", "--port", "/dev/ttyVEXA1", "--json", "/nonexistent-folder/r.json"}, "the folder for FILE does not exist"},
    };
    for (const Case& c : cases) {
        const vexa::test::CliRun run = runCli(c.args, dir);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(has(run.err, c.says)) << c.says;
    }
}

}  // namespace
