// The serial port over a real pseudo-terminal when things go wrong: the adapter vanishes in the
// middle of a read, the simulator dies, a second program wants a port that is held.

#include "DevsimProcess.h"
#include "TempDir.h"
#include "serial/VexaSerial.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using vexa::test::DevsimProcess;

constexpr int kWaitMs = 2000;
constexpr char kBoot[] = "boot TURV\r";
constexpr int kBootLength = sizeof kBoot - 1;

TEST(PortOverPty, AdapterVanishingDuringAWaitFailsTheWaitAndLaterReads)
{
    // The device never answers; it disappears once it has heard the whole command.
    DevsimProcess devsim({"loader-silent", "--vanish-after-bytes", std::to_string(kBootLength)});
    ASSERT_FALSE(devsim.port().empty());
    VexaSerial port;
    ASSERT_EQ(port.DSOpen(devsim.port().c_str(), 9600), 1);
    ASSERT_EQ(port.DSWrite(kBoot, kBootLength), kBootLength);

    EXPECT_EQ(port.DSWait(kWaitMs, '\r'), -21);
    char buf[32];
    EXPECT_EQ(port.DSRead(buf, sizeof buf), -21);
    EXPECT_EQ(port.DSWrite(kBoot, kBootLength), -21);
    EXPECT_EQ(port.DSClose(), 1);
}

TEST(PortOverPty, KilledSimulatorFailsWaitsAndWrites)
{
    DevsimProcess devsim({"loader"});
    ASSERT_FALSE(devsim.port().empty());
    VexaSerial port;
    ASSERT_EQ(port.DSOpen(devsim.port().c_str(), 9600), 1);

    devsim.kill();

    EXPECT_EQ(port.DSWait(kWaitMs, '\r'), -21);
    EXPECT_EQ(port.DSWrite(kBoot, kBootLength), -21);
    EXPECT_EQ(port.DSClose(), 1);
}

TEST(PortOverPty, PortHeldByAnotherObjectIsInUse)
{
    DevsimProcess devsim({"loader"});
    ASSERT_FALSE(devsim.port().empty());
    VexaSerial first;
    VexaSerial second;
    ASSERT_EQ(first.DSOpen(devsim.port().c_str(), 9600), 1);

    EXPECT_EQ(second.DSOpen(devsim.port().c_str(), 9600), -5);

    // Free again once the holder lets go.
    EXPECT_EQ(first.DSClose(), 1);
    EXPECT_EQ(second.DSOpen(devsim.port().c_str(), 9600), 1);
}

TEST(PortOverPty, LinkReachesTheDeviceAndGoesWithTheSimulator)
{
    vexa::test::TempDir dir;
    const std::string link = dir.path("ttyVEXA0");
    DevsimProcess devsim({"loader", "--link", link});
    ASSERT_FALSE(devsim.port().empty());

    VexaSerial port;
    ASSERT_EQ(port.DSOpen(link.c_str(), 9600), 1);
    ASSERT_EQ(port.DSWrite(kBoot, kBootLength), kBootLength);
    ASSERT_EQ(port.DSWait(kWaitMs, '$'), '$');
    char reply[32] = {};
    const int n = port.DSRead(reply, sizeof reply - 1);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(reply, "OK\r\n$");
    port.DSClose();

    EXPECT_EQ(devsim.terminate(), 0);
    struct stat st{};
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

}  // namespace
