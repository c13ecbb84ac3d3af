/*
 * Drives VexaBSLHost against simulated devices on a virtual clock, with each write the host makes
 * recorded along with its time and baud rate. The fixture builds a model device: a LoaderDevice
 * with a start state and boot answer, or a ScriptedDevice with canned replies. It wraps the model
 * in a VirtualLink and registers that link as port "SIM1", which is how the host opens it. Start
 * must run before any host call that uses the port. The tests check the timing of the connection
 * sequence and its retries, BSLCheck's results, frame checksums, how replies are read as
 * acknowledgements, argument checks, and the hand-off of a port owned by another VexaSerial.
 */
#include "serial/Clock.h"
#include "sim/LoaderDevice.h"
#include "sim/ScriptedDevice.h"
#include "TempDir.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vexa::sim::LoaderDevice;
using vexa::sim::ScriptedDevice;
using vexa::sim::SimDevice;
using vexa::sim::VirtualClock;
using vexa::sim::VirtualLink;
using vexa::test::readFile;
using Digits = VexaBSLHost::AddressDigits;

namespace {

// One recorded write, with its time converted to whole milliseconds.
struct Sent {
    uint64_t ms;
    int baud;
    std::string bytes;
    bool operator==(const Sent&) const = default;
};

// Carriage returns print as "\r", so a failed comparison stays readable on one line.
std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    std::string shown;
    for (char c : s.bytes)
        shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    return os << "{" << s.ms << " ms, " << s.baud << ", \"" << shown << "\"}";
}

class LoaderLinkTest : public ::testing::Test {
protected:
    void Start(std::unique_ptr<SimDevice> model, VirtualLink::Options options = {})
    {
        link.reset();  // a case of a table starts afresh: the old link still refers to the old model
        device = std::move(model);
        link = std::make_unique<VirtualLink>(*device, clock, options);
        // Each new link is registered under the same name, "SIM1", that the tests pass to the
        // host.
        ports.add("SIM1", *link);
    }
    void StartLoader(LoaderDevice::Options options = {}, VirtualLink::Options lineOptions = {})
    {
        auto model = std::make_unique<LoaderDevice>(options);
        // The raw pointer is only for state() checks. The model itself is owned by device.
        loader = model.get();
        Start(std::move(model), lineOptions);
    }
    ScriptedDevice& StartScripted()
    {
        auto model = std::make_unique<ScriptedDevice>("\r");
        ScriptedDevice& s = *model;
        Start(std::move(model));
        return s;
    }
    std::vector<Sent> Transmitted() const
    {
        std::vector<Sent> out;
        for (const auto& w : link->writes())
            out.push_back({w.us / 1000, w.baud, w.bytes});
        return out;
    }
    bool Logged(const std::string& text) const { return readFile(logPath).find(text) != std::string::npos; }

    // The clock is declared before useClock, which installs it for the fixture's lifetime. Members
    // are destroyed in reverse order, so the host goes before the log, and link goes before the
    // device it refers to.
    VirtualClock clock;
    vexa::ScopedClock useClock{clock};
    vexa::sim::SimPorts ports;
    std::unique_ptr<SimDevice> device;
    LoaderDevice* loader = nullptr;
    std::unique_ptr<VirtualLink> link;
    vexa::test::TempDir dir;
    std::string logPath = dir.path("loader.errors.txt");
    VexaLog log{logPath, 30};
    VexaBSLHost host{&log};
};

TEST_F(LoaderLinkTest, ConnectsThroughTheApplicationWithBareCharactersThenReadsTheVersion)
{
    StartLoader();
    EXPECT_EQ(host.BSLConnect("SIM1", 57600, true, 3), 110);
    EXPECT_EQ(host.LoaderVersion(), 110);
    EXPECT_TRUE(host.Attached());

    // Here the first send comes after one second, and the prompt goes out 750 ms after the boot
    // command. Each later bare character is 100 ms after the one before.
    const std::vector<Sent> expected = {
        {1000, 9600, "boot TURV\r"},  // after the port settles, to the application at 9600
        {1750, 57600, "\r"},          // the loader's prompt, bare
        {1850, 57600, "P"},           // connect, bare
        {1950, 57600, "g.0095\r"},    // the first frame: the version
    };
    EXPECT_EQ(Transmitted(), expected);
    EXPECT_EQ(loader->state(), LoaderDevice::State::LoaderConnected);
    EXPECT_TRUE(Logged("VexaBSL: BSLInvocation successful (1 tries)"));
    EXPECT_TRUE(Logged("VexaBSL: BSLConnect connected to device running VexaBSL version 110"));

    // A second disconnect, with nothing attached, returns 0.
    EXPECT_EQ(host.BSLDisconnect(), 1);
    EXPECT_FALSE(link->portOpen());
    EXPECT_EQ(host.BSLDisconnect(), 0);
}

TEST_F(LoaderLinkTest, ConnectsWithLineRateEmulation)
{
    StartLoader({}, VirtualLink::Options{true});
    EXPECT_EQ(host.BSLConnect("SIM1", 57600, false, 3), 110);
}

TEST_F(LoaderLinkTest, SilentDeviceGetsThreeBootAttemptsAndNoWorkingLoader)
{
    LoaderDevice::Options silent;
    silent.bootAnswer = LoaderDevice::BootAnswer::Silent;
    StartLoader(silent);
    // The last argument, 3, allows three boot attempts. After all of them fail the result is -112,
    // and the port is left closed.
    EXPECT_EQ(host.BSLConnect("SIM1", 57600, false, 3), -112);

    std::vector<uint64_t> boots;
    for (const Sent& s : Transmitted())
        if (s.bytes == "boot TURV\r")
            boots.push_back(s.ms);
    // Each attempt: 750 ms for the answer, the read's 100 ms, then 175 ms before the next.
    EXPECT_EQ(boots, (std::vector<uint64_t>{1000, 2025, 3050}));
    EXPECT_FALSE(link->portOpen());
    EXPECT_FALSE(host.Attached());
    EXPECT_TRUE(Logged("BSLConnect failed to connect to device (error -112)"));
}

TEST_F(LoaderLinkTest, ApplicationAnswersDecideTheConnection)
{
    struct Case {
        LoaderDevice::BootAnswer answer;
        int result;
        int bootAttempts;
    };
    // A missing answer ends the connection after one boot attempt. An error answer is retried
    // until all three attempts are used and then gives -110.
    const Case cases[] = {
        {LoaderDevice::BootAnswer::Missing, -112, 1},
        {LoaderDevice::BootAnswer::Error, -110, 3},
    };
    for (const Case& c : cases) {
        LoaderDevice::Options options;
        options.bootAnswer = c.answer;
        StartLoader(options);
        EXPECT_EQ(host.BSLConnect("SIM1", 57600, false, 3), c.result);
        int boots = 0;
        for (const Sent& s : Transmitted())
            boots += s.bytes == "boot TURV\r";
        EXPECT_EQ(boots, c.bootAttempts);
        EXPECT_FALSE(link->portOpen());
        EXPECT_TRUE(Logged("BSLInvocation failed with error " + std::to_string(c.result)));
    }
}

TEST_F(LoaderLinkTest, LoaderAlreadyRunningIsUsedAt9600)
{
    LoaderDevice::Options running;
    running.startIn = LoaderDevice::State::LoaderConnected;
    StartLoader(running);
    EXPECT_EQ(host.BSLConnect("SIM1", 57600, false, 3), 110);
    const std::vector<Sent> expected = {
        {1000, 9600, "boot TURV\r"},
        {1750, 9600, "g.0095\r"},  // "?" came back at once
    };
    EXPECT_EQ(Transmitted(), expected);
    EXPECT_TRUE(Logged("BSLInvocation found the VexaBSL already active"));
}

TEST_F(LoaderLinkTest, LoaderWaitingForAConnectionIsConnected)
{
    LoaderDevice::Options waiting;
    waiting.startIn = LoaderDevice::State::LoaderWaiting;
    StartLoader(waiting);
    EXPECT_EQ(host.BSLConnect("SIM1", 57600, false, 3), 110);
    EXPECT_EQ(loader->state(), LoaderDevice::State::LoaderConnected);
}

TEST_F(LoaderLinkTest, CheckTellsRunningFromWaitingFromNothing)
{
    struct Case {
        LoaderDevice::State state;
        int result;
    };
    // The result tells the states apart: -80 for connected, -81 for waiting and -21 for the
    // application. The one "\r" is always sent 1000 ms after the call, at the requested rate.
    for (const Case c : {Case{LoaderDevice::State::LoaderConnected, -80},
                         Case{LoaderDevice::State::LoaderWaiting, -81},
                         Case{LoaderDevice::State::Application, -21}}) {
        LoaderDevice::Options options;
        options.startIn = c.state;
        StartLoader(options);
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(host.BSLCheck("SIM1", 57600), c.result);
        ASSERT_EQ(Transmitted().size(), 1u);
        EXPECT_EQ(Transmitted()[0], (Sent{start + 1000, 57600, "\r"}));
        // Disconnecting between cases lets the next check open the port afresh.
        host.BSLDisconnect();
    }
    // A port name that is not registered gives -2.
    EXPECT_EQ(host.BSLCheck("COM42", 57600), -2);
}

// A frame is the command, then each value in 4 or 5 hex digits, then ".", a 4-digit hex sum and
// the terminator. The sum counts every character before it, the "." included. For "X1000": 88 + 49
// + 3 × 48 + 46 = 327 = 0x147.
TEST_F(LoaderLinkTest, FramesCarryTheirChecksum)
{
    struct Case {
        char command;
        std::vector<uint32_t> values;
        Digits digits;
        std::string frame;
    };
    const Case cases[] = {
        {'X', {0x01000}, Digits::kFive, "X01000.0177\r"},
        {'X', {0x1000}, Digits::kFour, "X1000.0147\r"},
        {'@', {0x8400}, Digits::kFour, "@8400.013A\r"},
        {'V', {0xFFE0, 0x1}, Digits::kFour, "VFFE00001.0246\r"},
    };
    ScriptedDevice& s = StartScripted();
    ASSERT_EQ(host.BSLCheck("SIM1", 9600), -21);  // attaches the port
    for (const Case& c : cases) {
        // Clearing the record per case makes writes()[0] this case's frame.
        link->clearRecord();
        s.reply("+\r");
        char reply[32];
        long ms = -1;
        EXPECT_EQ(host.BSLCommandValues(c.command, c.values.data(), static_cast<int>(c.values.size()), '\r', reply,
                                        &ms, c.digits),
                  2);
        ASSERT_EQ(link->writes().size(), 1u);
        EXPECT_EQ(link->writes()[0].bytes, c.frame);
    }
    link->clearRecord();
    s.reply("+110+\r");
    char reply[32];
    // The result is the reply's length: "+110+\r" gives 6.
    EXPECT_EQ(host.BSLCommand('g', nullptr, 0, '\r', reply, nullptr), 6);
    EXPECT_EQ(link->heard(), "g.0095\r");
    // A character above 127 counts as its signed value: 46 + 'W' (87) - 56 = 77.
    link->clearRecord();
    s.reply("+\r");
    EXPECT_EQ(host.BSLCommand('W', "\xC8", 1, '\r', reply, nullptr), 2);
    EXPECT_EQ(link->heard(), "W\xC8.004D\r");
}

TEST_F(LoaderLinkTest, AcknowledgementIsAPlusInTheFirstOrSecondPlace)
{
    struct Case {
        std::string reply;
        int result;
    };
    const Case cases[] = {
        {"+\r", 2}, {"x+\r", 3}, {"-\r", -1}, {"?\r", -1}, {"ok\r", -1}, {"ab+\r", -1}, {"", -21},
    };
    ScriptedDevice& s = StartScripted();
    ASSERT_EQ(host.BSLCheck("SIM1", 9600), -21);
    for (const Case& c : cases) {
        s.reply(c.reply, 3);
        char reply[32];
        long ms = -1;
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(host.BSLCommandValues('X', std::vector<uint32_t>{0x8000}.data(), 1, '\r', reply, &ms, Digits::kFour),
                  c.result)
            << c.reply;
        if (c.reply.empty()) {
            EXPECT_EQ(clock.NowMs() - start, 1300u);  // the 1000 ms wait, then one more read
        } else {
            // The reported time equals the delay that was scripted for the reply.
            EXPECT_EQ(ms, 3);
            EXPECT_STREQ(reply, c.reply.c_str());
        }
    }
}

TEST_F(LoaderLinkTest, FrameArgumentsAreCheckedBeforeAnythingIsSent)
{
    StartScripted();
    char reply[32];
    std::vector<uint32_t> values(129, 0x1234);
    // Before a port is attached the call fails with -21, ahead of any argument check.
    EXPECT_EQ(host.BSLCommand('g', nullptr, 0, '\r', reply, nullptr), -21);  // not attached
    ASSERT_EQ(host.BSLCheck("SIM1", 9600), -21);
    link->clearRecord();
    // 129 values are too many at any width. 128 five-digit values make 640 characters, and 513
    // data characters are also refused; all of these give -11.
    EXPECT_EQ(host.BSLCommandValues('V', values.data(), 129, '+', reply, nullptr, Digits::kFour), -11);
    EXPECT_EQ(host.BSLCommandValues('W', values.data(), 128, '\r', reply, nullptr, Digits::kFive), -11);  // 640 characters
    EXPECT_EQ(host.BSLCommand('W', std::string(513, 'F').c_str(), 513, '\r', reply, nullptr), -11);
    // 'X' with no values gives -10, as does a null reply buffer.
    EXPECT_EQ(host.BSLCommand('X', nullptr, 0, '\r', reply, nullptr), -10);
    EXPECT_EQ(host.BSLCommand('g', nullptr, 0, '\r', nullptr, nullptr), -10);
    // None of the refused frames reached the line.
    EXPECT_TRUE(link->writes().empty());
}

// Another object's port, lent to the loader host (as the digital-sensor update does).
class Lender : public VexaSerial {
public:
    using VexaSerial::PortHandle;
    using VexaSerial::ReadBuffer;
    using VexaSerial::VexaSerial;
};

TEST_F(LoaderLinkTest, HandOffUsesTheLentPortAndReleaseGivesItBackOpen)
{
    LoaderDevice::Options waiting;
    waiting.startIn = LoaderDevice::State::LoaderWaiting;
    StartLoader(waiting);
    Lender owner(&log);
    ASSERT_EQ(owner.DSOpen("SIM1", 9600), 1);

    // A null read buffer is refused with -11 and logged.
    EXPECT_EQ(host.BSLHandOff(owner.PortHandle(), nullptr, "SIM1", false, 0), -11);
    EXPECT_TRUE(Logged("BSLHandOff called with some NULL parameters"));
    ASSERT_EQ(host.BSLHandOff(owner.PortHandle(), owner.ReadBuffer(), "SIM1", false, 0), 1);
    // A try count of 0 handed over leaves Tries() at 3.
    EXPECT_EQ(host.Tries(), 3u);
    EXPECT_EQ(host.BSLAttach(), 1);
    // With a lent port there is no boot command. The prompt is sent at once at the owner's 9600,
    // and "P" follows 200 ms later.
    EXPECT_EQ(Transmitted(), (std::vector<Sent>{{0, 9600, "\r"}, {200, 9600, "P"}}));
    EXPECT_TRUE(Logged("BSLAttach successful (1 tries)"));

    char reply[32];
    EXPECT_EQ(host.BSLCommand('g', nullptr, 0, '\r', reply, nullptr), 6);
    EXPECT_EQ(host.BSLRelease(), 1);
    EXPECT_FALSE(host.Attached());
    // Release detaches the host but leaves the port open, and the owner can still write to it.
    EXPECT_TRUE(link->portOpen());
    EXPECT_EQ(owner.DSWrite("\r", 1), 1);
}

TEST_F(LoaderLinkTest, AttachToARunningLoaderReportsItActive)
{
    LoaderDevice::Options running;
    running.startIn = LoaderDevice::State::LoaderConnected;
    StartLoader(running);
    Lender owner(&log);
    ASSERT_EQ(owner.DSOpen("SIM1", 9600), 1);
    ASSERT_EQ(host.BSLHandOff(owner.PortHandle(), owner.ReadBuffer(), "SIM1", false, 3), 1);
    EXPECT_EQ(host.BSLAttach(), 1);
    // A loader that is already running answers the prompt, so only "\r" is sent.
    EXPECT_EQ(link->heard(), "\r");
    EXPECT_TRUE(Logged("BSLAttach found the VexaBSL already active"));
    host.BSLRelease();
}

TEST_F(LoaderLinkTest, AttachToSilenceFailsAfterItsAttempts)
{
    StartScripted();
    Lender owner(&log);
    ASSERT_EQ(owner.DSOpen("SIM1", 9600), 1);
    ASSERT_EQ(host.BSLHandOff(owner.PortHandle(), owner.ReadBuffer(), "SIM1", false, 2), 1);
    EXPECT_EQ(host.BSLAttach(), -110);
    // With two tries handed over, the prompt and "P" are each sent twice before the call gives
    // -110.
    EXPECT_EQ(link->heard(), "\rP\rP");
    EXPECT_TRUE(Logged("BSLAttach failed with error -110"));
    host.BSLRelease();
}

}  // namespace
