// vexabsl-cli dump, run as the user runs it.

#include "TempDir.h"
#include "loader/CarriedImage.h"
#include "loader/VexaBSLHost.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

using vexa::test::readFile;

namespace {

struct CliRun {
    int exitCode;
    std::string output;
};

// Runs the built command-line tool named by VEXA_CLI and waits up to 30 seconds for it. Standard
// output and standard error are joined into one string, so a message check finds its text on
// either stream.
CliRun RunCli(const QStringList& args)
{
    QProcess p;
    p.start(VEXA_CLI, args);
    p.waitForFinished(30000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString()};
}

// Each dump is checked against a listing that VexaBSLHost writes in-process with BSLWriteTIFile.
// The tool must give the same bytes for the same image.
TEST(DumpCommandTest, WritesTheHeldImageOrTheFilesAndReportsWhyAFileIsRefused)
{
    vexa::test::TempDir dir;
    const QString data = QString::fromStdString(dir.root());
    const std::string reference = dir.path("reference.txt");
    // A host with a null log still writes its carried image. That listing is the reference the
    // tool's default dump must equal byte for byte.
    VexaBSLHost host(nullptr);
    ASSERT_EQ(host.BSLWriteTIFile(reference.c_str()), 1);

    const std::string carried = dir.path("carried.txt");
    CliRun r = RunCli({"dump", QString::fromStdString(carried), "--data-dir", data});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(carried), readFile(reference));
    EXPECT_NE(r.output.find("HY8LZR 2.14"), std::string::npos) << r.output;

    // The sensor variant's image: its own listing, its type 10.
    const std::string sensorReference = dir.path("sensor-reference.txt");
    VexaBSLHost sensorHost(nullptr, vexa::kSensorCarriedImage);
    ASSERT_EQ(sensorHost.BSLWriteTIFile(sensorReference.c_str()), 1);
    const std::string sensor = dir.path("sensor.txt");
    r = RunCli({"dump", QString::fromStdString(sensor), "--sensor", "--data-dir", data});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(sensor), readFile(sensorReference));
    // Guards against the --sensor flag being ignored, since the sensor listing must differ from
    // the default one.
    EXPECT_NE(readFile(sensor), readFile(reference));
    EXPECT_NE(r.output.find("Wrote the firmware image MX7200 4.20 (74782 characters, device type 10)"), std::string::npos)
        << r.output;

    const std::string file = dir.path("HY8-2-30.txt");
    // The bytes 12 34 at 8000 list as the word 3412. The listing then gives all 16 vectors: 15
    // unset ones as FFFF and the last as 8000, split into two lines of 32 characters. The name
    // HY8-2.30 comes from the file name HY8-2-30.
    std::ofstream(file) << "@8000\n12 34\n@FFFE\n00 80\nq\n";
    const std::string loaded = dir.path("loaded.txt");
    r = RunCli({"dump", QString::fromStdString(loaded), "--firmware", QString::fromStdString(file), "--data-dir", data});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(loaded), "@08000\n3412\n@FFE0\nFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\nFFFFFFFFFFFFFFFFFFFFFFFFFFFF8000\n");
    EXPECT_NE(r.output.find("HY8-2.30"), std::string::npos) << r.output;

    std::ofstream(file) << "@8000\n12 34\nq\n";
    const std::string refused = dir.path("refused.txt");
    r = RunCli({"dump", QString::fromStdString(refused), "--firmware", QString::fromStdString(file), "--data-dir", data});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("(status -100): not a valid TI-Text file: line 3: no vector section"), std::string::npos)
        << r.output;
    EXPECT_EQ(readFile(refused), "");
}

}  // namespace
