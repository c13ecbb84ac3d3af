// vexabsl-cli doctor as a user runs it, against vexabsl-devsim on a pseudo-terminal: what answers on
// the line, a port someone else holds, a missing port, and a device node this user may not open.

#include "CliProcess.h"
#include "DevsimProcess.h"
#include "TempDir.h"
#include "serial/PortFacts.h"
#include "app/core/PortDoctor.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using vexa::test::DevsimProcess;
using vexa::test::TempDir;

using vexa::test::CliRun;

CliRun Doctor(const std::string& port, const TempDir& dir)
{
    return vexa::test::RunProgram(
        VEXA_CLI, {"doctor", "--port", QString::fromStdString(port), "--data-dir", QString::fromStdString(dir.root())},
        60000);
}

bool Has(const CliRun& run, const std::string& text) { return run.out.find(text) != std::string::npos; }

TEST(DoctorCli, SaysWhatAnswersOnTheLine)
{
    TempDir dir;
    {
        DevsimProcess device({"hy8lzr"});
        ASSERT_FALSE(device.port().empty());
        const CliRun run = Doctor(device.port(), dir);
        EXPECT_TRUE(Has(run, "opens: yes")) << run.out;
        EXPECT_TRUE(Has(run, "At 9600 baud: Hygrel 8 LZR running HY8LZR 2.13.")) << run.out;
    }
    {
        DevsimProcess loader({"loader-running"});
        ASSERT_FALSE(loader.port().empty());
        const CliRun run = Doctor(loader.port(), dir);
        EXPECT_TRUE(Has(run, "the device's firmware loader did")) << run.out;
    }
    const CliRun missing = Doctor(dir.path("ttyNOPE"), dir);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Has(missing, "opens: no [Error -2]")) << missing.out;
    EXPECT_TRUE(Has(missing, "Problem: There is no port ")) << missing.out;
}

TEST(DoctorCli, NamesTheProgramThatHoldsThePort)
{
    TempDir dir;
    DevsimProcess device({"hy8lzr"});
    ASSERT_FALSE(device.port().empty());
    const int held = open(device.port().c_str(), O_RDWR | O_NOCTTY);  // a second open, by this test
    ASSERT_GE(held, 0);
    const vexa::PortFacts facts = vexa::GatherPortFacts(device.port());
    bool found = false;
    for (const vexa::PortHolder& holder : facts.holders)
        found = found || holder.pid == getpid();
    EXPECT_TRUE(found);
    const CliRun run = Doctor(device.port(), dir);
    EXPECT_TRUE(Has(run, "(process " + std::to_string(getpid()) + ")")) << run.out;
    close(held);
}

// A device node only its owner may use, looked at by another user: the facts and the fix. Needs the
// privilege to change user, which only root has.
TEST(DoctorCli, ADeviceNodeThisUserMayNotOpen)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to look at the node as another user";
    TempDir dir;
    const std::string node = dir.path("ttyLOCKED");
    std::ofstream(node) << "";
    ASSERT_EQ(chmod(node.c_str(), 0600), 0);
    ASSERT_EQ(chmod(dir.root().c_str(), 0755), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
        const vexa::PortFacts facts = vexa::GatherPortFacts(node);
        const auto findings = vexa::app::DiagnosePort(facts, {}, -5);
        const bool told = !facts.userMayOpen && !findings.empty() && findings[0].blocking &&
                          findings[0].problem.find("is not in it") != std::string::npos &&
                          findings[0].fix.find("sudo usermod -aG") != std::string::npos;
        _exit(told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "this machine does not let the test change user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
