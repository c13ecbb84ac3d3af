/*
 * Tests VexaSerial over a VirtualLink to a ScriptedDevice on a virtual clock, logging to a
 * temporary file at level 40. Ask sends a command line that makes the device answer with its next
 * queued reply. DSWait then collects incoming bytes into the port's buffer until the awaited
 * character arrives, and DSRead hands that buffer over. Members are built in the order they are
 * declared, so the clock exists before the link, and the log is built before the VexaSerial that
 * keeps a pointer to it.
 */
#include "serial/Clock.h"
#include "sim/ScriptedDevice.h"
#include "TempDir.h"
#include "serial/VexaLog.h"
#include "serial/VexaSerial.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <string>

using vexa::sim::ScriptedDevice;
using vexa::sim::VirtualClock;
using vexa::sim::VirtualLink;
using vexa::test::readFile;

namespace {

class VexaSerialTest : public ::testing::Test {
protected:
    // Only SIM1 has a link, so any other name fails to open.
    void SetUp() override { ports.add("SIM1", link); }
    // Sends a command line to the device so that it answers with its next scripted reply.
    void Ask() { ASSERT_EQ(port.DSWrite("?\r", 2), 2); }
    std::string LogText() const { return readFile(logPath); }

    VirtualClock clock;
    vexa::ScopedClock useClock{clock};
    ScriptedDevice device;
    VirtualLink link{device, clock};
    vexa::sim::SimPorts ports;
    vexa::test::TempDir dir;
    std::string logPath = dir.path("test.errors.txt");
    VexaLog log{logPath, 40};
    VexaSerial port{&log};
};

TEST_F(VexaSerialTest, OpenWithBaudZeroRunsAt9600)
{
    // A baud rate of 0 becomes 9600 on both the port and the link, and the log line states the
    // rate.
    ASSERT_EQ(port.DSOpen("SIM1", 0), 1);
    EXPECT_EQ(port.Baud(), 9600);
    EXPECT_EQ(link.hostBaud(), 9600);
    EXPECT_NE(LogText().find("SIM1: DSOpen successfully opened and configured comm port at 9600 baud"),
              std::string::npos);
}

// Failures return the negated platform error, matching the "error 2" in the log. A port already
// held by another VexaSerial returns -5 until that holder closes it.
TEST_F(VexaSerialTest, OpenFailuresAreThePlatformCodes)
{
    EXPECT_EQ(port.DSOpen("COM99", 9600), -2);
    EXPECT_NE(LogText().find("COM99: DSOpen failed to open comm port (error 2)"), std::string::npos);
    EXPECT_FALSE(port.IsOpen());

    VexaSerial holder(&log);
    ASSERT_EQ(holder.DSOpen("SIM1", 9600), 1);
    EXPECT_EQ(port.DSOpen("SIM1", 9600), -5);
    holder.DSClose();
    EXPECT_EQ(port.DSOpen("SIM1", 9600), 1);
}

// Closing a port that was never opened returns 0. Reading before any open returns -60. After a
// close, writes and waits return -21 and each logs its own line.
TEST_F(VexaSerialTest, ClosedPortRefusesTransfers)
{
    char buf[8];
    EXPECT_EQ(port.DSClose(), 0);
    EXPECT_EQ(port.DSRead(buf, 8), -60);  // never opened: no buffer yet
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    EXPECT_EQ(port.DSClose(), 1);
    EXPECT_EQ(port.DSWrite("x", 1), -21);
    EXPECT_EQ(port.DSWait(100, '\r'), -21);
    const std::string text = LogText();
    EXPECT_NE(text.find("VexaSerial: DSWrite tried to write to a closed port"), std::string::npos);
    EXPECT_NE(text.find("VexaSerial: DSWait tried to operate on a closed port"), std::string::npos);
}

// The reply arrives 20 ms after the ask. DSWait returns the awaited '\r' at that moment, and
// DSRead then hands over the 4 buffered bytes without another 100 ms port read.
TEST_F(VexaSerialTest, WaitFindsTheCharacterAndReadHandsOverExactlyTheBufferedText)
{
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    device.reply("+5+\r", 20);
    Ask();
    const uint64_t start = clock.NowUs();
    EXPECT_EQ(port.DSWait(1000, '\r'), '\r');
    EXPECT_EQ(clock.NowUs() - start, 20000u);  // back the moment the reply is there

    char buf[21] = {};
    EXPECT_EQ(port.DSRead(buf, 20), 4);
    EXPECT_STREQ(buf, "+5+\r");
    EXPECT_EQ(clock.NowUs() - start, 20000u);  // the port was not read again
}

TEST_F(VexaSerialTest, WaitTimesOutAfterItsTimeoutPausingBetweenPollsOfLongWaits)
{
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    // 100 ms reads; from the sixth empty read on, a 200 ms pause (with window messages) between reads.
    struct Case {
        int timeoutMs;
        uint64_t returnsAtMs;
        int pumps;
    };
    // The wait makes five plain 100 ms reads, then repeats a 200 ms pause followed by a read. It
    // stops after the first read that ends past the timeout. For 1000 ms that is 600 + 2 × 300 =
    // 1200 ms with 2 pumps. For 5000 ms it is 600 + 15 × 300 = 5100 ms with 15 pumps. For 400 ms
    // the fifth read ends at 500 ms, before any pause.
    for (const Case c : {Case{1000, 1200, 2}, Case{5000, 5100, 15}, Case{400, 500, 0}}) {
        const uint64_t start = clock.NowMs();
        const int pumpsBefore = clock.pumps();
        EXPECT_EQ(port.DSWait(c.timeoutMs, '+'), 0);
        EXPECT_EQ(clock.NowMs() - start, c.returnsAtMs) << c.timeoutMs;
        EXPECT_EQ(clock.pumps() - pumpsBefore, c.pumps) << c.timeoutMs;
    }
    // Without a pause, the window's messages still go through between reads.
    const int checksBefore = clock.messageChecks();
    // A 400 ms wait never reaches a pause, yet it still checks for window messages between its
    // reads.
    EXPECT_EQ(port.DSWait(400, '+'), 0);
    EXPECT_GE(clock.messageChecks() - checksBefore, 4);
}

// The reply has 12 bytes. Asking for 5 returns the first five straight from the buffer at no clock
// cost, and the rest are discarded. The next read has to go to the port, takes one 100 ms read and
// finds nothing.
TEST_F(VexaSerialTest, ReadDropsWhatDoesNotFitAndDoesNotReadThePortInThatCall)
{
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    device.reply("0123456789A\r");
    Ask();
    ASSERT_EQ(port.DSWait(1000, '\r'), '\r');
    char buf[16] = {};
    const uint64_t start = clock.NowUs();
    EXPECT_EQ(port.DSRead(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "01234");
    EXPECT_EQ(clock.NowUs(), start);
    // The other 7 are gone: the next read goes to the port and finds nothing.
    EXPECT_EQ(port.DSRead(buf, 16), 0);
    EXPECT_EQ(clock.NowUs() - start, 100000u);
}

// After the timeout, "abc" stays in the buffer. The next DSRead returns it together with the
// "def\r" that it reads from the port.
TEST_F(VexaSerialTest, AfterATimeoutReadDeliversTheBufferedTextAndThenReadsThePort)
{
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    device.reply("abc");
    Ask();
    EXPECT_EQ(port.DSWait(300, '\r'), 0);
    device.reply("def\r");
    Ask();
    char buf[21] = {};
    EXPECT_EQ(port.DSRead(buf, 20), 7);
    EXPECT_STREQ(buf, "abcdef\r");
}

// The 5 ms sleep gives the second reply time to reach the line. The flush then throws away both
// the buffered "stale\r" and the unread "old", so the read afterwards finds nothing.
TEST_F(VexaSerialTest, FlushEmptiesTheBufferAndWhatTheLineHolds)
{
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    device.reply("stale\r");
    Ask();
    ASSERT_EQ(port.DSWait(1000, '\r'), '\r');
    device.reply("old");
    Ask();
    clock.SleepUs(5000);
    EXPECT_EQ(port.DSFlush(FlushMode::kDiscardReceived), 0);
    char buf[8];
    EXPECT_EQ(port.DSRead(buf, 8), 0);
}

// DSHostBaud returns -6 before any open, 0 when the rate is unchanged and 1 when it changes. The
// empty writes list shows that no bytes reach the device.
TEST_F(VexaSerialTest, HostBaudChangesOnlyTheComputersSide)
{
    EXPECT_EQ(port.DSHostBaud(57600), -6);  // never opened
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    EXPECT_EQ(port.DSHostBaud(9600), 0);
    EXPECT_EQ(port.DSHostBaud(57600), 1);
    EXPECT_EQ(link.hostBaud(), 57600);
    EXPECT_TRUE(link.writes().empty());
}

TEST_F(VexaSerialTest, ALineThatFailsMidWaitGivesMinus21)
{
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    link.vanish();
    // After the link vanishes, the wait, read and write each return -21, and the failed wait logs
    // the platform error.
    EXPECT_EQ(port.DSWait(1000, '\r'), -21);
    char buf[4];
    EXPECT_EQ(port.DSRead(buf, 4), -21);
    EXPECT_EQ(port.DSWrite("x", 1), -21);
    EXPECT_NE(LogText().find("SIM1: DSWait ReadFile failed (error 31)"), std::string::npos);
}

// 3000 bytes with no '\r' fill the buffer, but the wait still ends soon after its 2000 ms timeout,
// within 2400 ms.
TEST_F(VexaSerialTest, AWaitWithAFullBufferStillEndsAtItsTimeout)
{
    ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    device.reply(std::string(3000, 'x'));
    Ask();
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(port.DSWait(2000, '\r'), 0);
    EXPECT_LE(clock.NowMs() - start, 2400u);
}

}  // namespace
