// The pty driver in-process: a device model on the driver's thread, the real serial port on the
// test's thread, a real pseudo-terminal between them.

#include "sim/DevsimEchoDevice.h"
#include "sim/PtyDriver.h"
#include "serial/VexaSerial.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <ostream>
#include <string>

namespace {

using vexa::sim::Direction;
using vexa::sim::EchoDevice;
using vexa::sim::PtyDriver;

constexpr int kWaitMs = 2000;
constexpr int kSilenceMs = 300;  // long enough for an echo that is coming
constexpr std::chrono::seconds kHeardTimeout{5};
constexpr char kPing[] = "ping\r";
// sizeof counts the terminating NUL, so this is 5.
constexpr int kPingLength = sizeof kPing - 1;

// Gives the bytes the device is expected to hear when the computer sends faster than the device's
// rate. The HostTooFast row compares against this.
std::string garbled(const std::string& text)
{
    std::string out;
    for (char c : text)
        out.push_back(static_cast<char>(vexa::sim::garble(static_cast<uint8_t>(c))));
    return out;
}

// Reads at most 63 bytes so the buffer keeps a terminating zero. A result of 0 or a negative error
// gives an empty string, which never equals kPing.
std::string readReply(VexaSerial& port)
{
    char reply[64] = {};
    const int n = port.DSRead(reply, sizeof reply - 1);
    return n > 0 ? std::string(reply, static_cast<std::size_t>(n)) : std::string();
}

// The driver running an echo device, and the computer's port opened on it at `hostBaud`.
struct EchoOverPty {
    // device is declared before driver, so it is built first and the driver receives a live
    // device. opened stays false if either the driver or the port fails to open.
    explicit EchoOverPty(PtyDriver::Options options = {}, int deviceBaud = 0, int hostBaud = 57600,
                         PtyDriver::Fault fault = {})
        : device(deviceBaud), driver(device, options)
    {
        opened = driver.open() == 0;
        // The fault is set before start(), so no byte crosses the line before the hook is in
        // place.
        driver.setFault(std::move(fault));
        driver.start();
        opened = opened && port.DSOpen(driver.portPath().c_str(), hostBaud) == 1;
    }
    EchoDevice device;
    PtyDriver driver;
    VexaSerial port;
    bool opened = false;
};

TEST(PtyDriver, EchoesALineAndRecordsBothDirections)
{
    EchoOverPty line;
    ASSERT_TRUE(line.opened);
    ASSERT_EQ(line.port.DSWrite(kPing, kPingLength), kPingLength);
    ASSERT_EQ(line.port.DSWait(kWaitMs, '\r'), '\r');
    EXPECT_EQ(readReply(line.port), kPing);
    // heardText is what reached the device and saidText is what it sent back; for an echo device
    // both are the ping.
    EXPECT_EQ(line.driver.heardText(), kPing);
    EXPECT_EQ(line.driver.saidText(), kPing);
}

struct RateCase {
    const char* name;
    int deviceBaud;
    int hostBaud;
    bool answered;  // the computer gets the echo
};

// The FollowsHost row gives the device 0, the same as EchoOverPty's default, and expects the echo
// at 57600.
const RateCase kRateCases[] = {
    // name           device  computer  answered
    {"SameRate",      9600,   9600,     true},
    {"FollowsHost",   0,      57600,    true},
    {"HostTooFast",   9600,   57600,    false},
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class PtyDriverLineRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(PtyDriverLineRate, DeviceHearsTheComputerOnlyAtItsRate)
{
    const RateCase& c = GetParam();
    EchoOverPty line({.lineRate = true, .linkPath = {}}, c.deviceBaud, c.hostBaud);
    ASSERT_TRUE(line.opened);
    ASSERT_EQ(line.port.DSWrite(kPing, kPingLength), kPingLength);

    // With lineRate the bytes reach the device one at a time, so this waits for all 5 before the
    // recorded text is compared.
    ASSERT_TRUE(line.driver.waitHeard(kPingLength, kHeardTimeout));
    EXPECT_EQ(line.driver.heardText(), c.answered ? std::string(kPing) : garbled(kPing));
    // Each byte takes its time on the line at the computer's rate.
    const auto heard = line.driver.heard();
    // Starts at 1 because each step compares a byte's timestamp with the one before it.
    for (std::size_t i = 1; i < heard.size(); ++i)
        EXPECT_GE(heard[i].us - heard[i - 1].us, vexa::sim::byteTimeUs(c.hostBaud)) << "byte " << i;
    // In HostTooFast the device hears no '\r', so no echo is awaited.
    if (c.answered) {
        ASSERT_EQ(line.port.DSWait(kWaitMs, '\r'), '\r');
        EXPECT_EQ(readReply(line.port), kPing);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PtyDriverLineRate, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& p) { return p.param.name; });

TEST(PtyDriver, FaultHookChangesWhatTheComputerGets)
{
    // Only the ToHost direction is changed, so the echo comes back as "pong\r" while the device
    // still heard "ping\r". Returning true passes the byte on.
    EchoOverPty line({}, 0, 57600, [](Direction dir, uint8_t& byte, uint64_t) {
        if (dir == Direction::ToHost && byte == 'i')
            byte = 'o';
        return true;
    });
    ASSERT_TRUE(line.opened);
    ASSERT_EQ(line.port.DSWrite(kPing, kPingLength), kPingLength);
    ASSERT_EQ(line.port.DSWait(kWaitMs, '\r'), '\r');
    EXPECT_EQ(readReply(line.port), "pong\r");
    EXPECT_EQ(line.driver.heardText(), kPing);
}

TEST(PtyDriver, PulledCableLosesWhatTheComputerSends)
{
    EchoOverPty line;
    ASSERT_TRUE(line.opened);
    line.driver.pullCable();
    // The write still succeeds on the computer's side. Nothing reaches the device, so the 300 ms
    // wait times out with 0 and heardText stays empty.
    ASSERT_EQ(line.port.DSWrite(kPing, kPingLength), kPingLength);
    EXPECT_EQ(line.port.DSWait(kSilenceMs, '\r'), 0);
    EXPECT_EQ(line.driver.heardText(), "");
}

TEST(PtyDriver, VanishedAdapterFailsTheComputersWait)
{
    EchoOverPty line;
    ASSERT_TRUE(line.opened);
    line.driver.vanish();
    // After vanish the wait fails with -21 instead of running out its 2000 ms.
    EXPECT_EQ(line.port.DSWait(kWaitMs, '\r'), -21);
    EXPECT_TRUE(line.driver.vanished());
}

// The soak's control (vexabsl-devsim --control) plugs a vanished adapter in again: a new
// pseudo-terminal behind the same link, where the same device model answers a newly opened port.
TEST(PtyDriver, ReplugAfterVanishServesTheSameDeviceBehindTheSameLink)
{
    // The process id in the link name keeps parallel test runs from sharing a link.
    const std::string link = ::testing::TempDir() + "vexa-replug-" + std::to_string(::getpid());
    PtyDriver::Options options;
    options.linkPath = link;
    EchoOverPty line(options);
    ASSERT_TRUE(line.opened);
    const std::string before = line.driver.slavePath();
    line.driver.vanish();
    EXPECT_EQ(line.port.DSWait(kWaitMs, '\r'), -21);
    line.port.DSClose();

    std::promise<int> replugged;
    // replug runs on the driver's thread through post, and the promise carries its result back.
    // The wait is bounded, so a task that never runs fails the test instead of hanging it.
    line.driver.post([&] { replugged.set_value(line.driver.replug()); });
    std::future<int> result = replugged.get_future();
    ASSERT_EQ(result.wait_for(kHeardTimeout), std::future_status::ready);
    ASSERT_EQ(result.get(), 0);
    EXPECT_FALSE(line.driver.vanished());

    VexaSerial again;
    // Opening by the link, not by the old slave path, shows that the link now leads to the new
    // pseudo-terminal.
    ASSERT_EQ(again.DSOpen(link.c_str(), 57600), 1);
    ASSERT_EQ(again.DSWrite(kPing, kPingLength), kPingLength);
    ASSERT_EQ(again.DSWait(kWaitMs, '\r'), '\r');
    EXPECT_EQ(readReply(again), kPing);
    again.DSClose();
    EXPECT_FALSE(before.empty());
}

}  // namespace
