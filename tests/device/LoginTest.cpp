// Reaching a logger: connect over a direct serial link with its baud agreement, over a radio link
// with query, wake sequence and login, the radio modem set-up, and letting go.

#include "DeviceFixture.h"
#include "sim/logger/LoggerProfiles.h"
#include "sim/logger/RadioLinkDevice.h"

using vexa::sim::LoggerDevice;
using vexa::sim::RadioLinkDevice;
using vexa::test::DeviceFixture;
using vexa::test::Sent;
namespace dev = vexa::device;
namespace loggers = vexa::sim::loggers;

namespace {

// StartLogger puts a LoggerDevice built from a profile directly on the link. startRadio wraps one
// in a RadioLinkDevice.
class LoginTest : public DeviceFixture {
protected:
    LoggerDevice& StartLogger(LoggerDevice::Options options = loggers::zr30(), bool lineRate = true)
    {
        // lineRate becomes the VirtualLink option; only the echoing relay test turns it off.
        return Start(std::make_unique<LoggerDevice>(std::move(options)), vexa::sim::VirtualLink::Options{lineRate});
    }
    RadioLinkDevice& startRadio(RadioLinkDevice::Options options = {},
                                LoggerDevice::Options logger = loggers::zr30())
    {
        return Start(std::make_unique<RadioLinkDevice>(std::make_unique<LoggerDevice>(std::move(logger)), options));
    }
};

// Baud index 6 means 115200. The connect sends "get -ver" and then "set -baud 4", both at 9600,
// and only afterwards does the host move to the new rate. Disconnect sends code 0, closes the port
// and clears the connection kind and logger type. A second disconnect, with nothing connected,
// returns 0.
TEST_F(LoginTest, SerialConnectAgreesOnTheBaudRateAndDisconnectReturnsToNineThousandSixHundred)
{
    LoggerDevice& logger = StartLogger();
    Block b = MakeBlock(dev::ConnectionKind::Serial, 6);  // 115200
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    EXPECT_EQ(b.baudIndex, 6);
    EXPECT_EQ(proto.Baud(), 115200);
    EXPECT_EQ(logger.lineBaud(), 115200);
    EXPECT_EQ(proto.ConnectionKind(), dev::ConnectionKind::Serial);
    ASSERT_EQ(link->writes().size(), 2u);
    EXPECT_EQ(link->writes()[0].us, 100'000u);  // the port settles first
    EXPECT_EQ(link->writes()[0].bytes, "get -ver\r");
    EXPECT_EQ(link->writes()[1].bytes, "set -baud 4\r");
    EXPECT_EQ(link->writes()[1].baud, 9600);
    EXPECT_TRUE(logged("DeviceLogin communicating with a device running ZR30 2.14 at 115200 baud"));

    // Commands go on at the agreed rate.
    dev::TextField<9> name{};
    EXPECT_EQ(proto.NameCommand(&name, dev::Direction::Read), 1);
    EXPECT_EQ(dev::TextOf(name), "ZR30A");
    // Each recorded write carries the host rate it was sent at.
    EXPECT_EQ(link->writes().back().baud, 115200);

    link->clearRecord();
    EXPECT_EQ(proto.DisconnectDevice(), 1);
    EXPECT_EQ(Wire(), std::vector<std::string>{"set -baud 0\r"});
    EXPECT_EQ(logger.lineBaud(), 9600);
    EXPECT_FALSE(link->portOpen());
    EXPECT_EQ(proto.ConnectionKind(), 0);
    EXPECT_EQ(proto.Record().loggerType, 0);
    EXPECT_EQ(proto.DisconnectDevice(), 0);
}

// With keepPortOpen set, disconnect still resets the logger to 9600 and clears the type. The port
// stays open and the kind stays serial, and the next connect reuses that port.
TEST_F(LoginTest, KeptPortStaysOpenAtNineThousandSixHundredAndIsReused)
{
    LoggerDevice& logger = StartLogger();
    NIMBO_Protocol::Config config;
    config.keepPortOpen = 1;
    ASSERT_EQ(proto.ConfigureProtocol(&config, 1), 1);
    Block b = MakeBlock(dev::ConnectionKind::Serial, 6);
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    EXPECT_EQ(proto.DisconnectDevice(), 1);
    EXPECT_TRUE(link->portOpen());
    EXPECT_EQ(proto.Baud(), 9600);
    EXPECT_EQ(logger.lineBaud(), 9600);
    EXPECT_EQ(proto.ConnectionKind(), dev::ConnectionKind::Serial);
    EXPECT_EQ(proto.Record().loggerType, 0);

    ASSERT_EQ(proto.ConnectDevice(&b), 1);  // no second open of the held port
    EXPECT_EQ(proto.Baud(), 115200);
}

// Destroying a protocol that is still connected resets the logger to 9600 and closes the port,
// even though keepPortOpen was set.
TEST_F(LoginTest, ObjectGoingAwayLetsTheLoggerGo)
{
    LoggerDevice& logger = StartLogger();
    {
        NIMBO_Protocol other(&log);
        NIMBO_Protocol::Config config;
        config.keepPortOpen = 1;
        ASSERT_EQ(other.ConfigureProtocol(&config, 1), 1);
        Block b = MakeBlock(dev::ConnectionKind::Serial, 6);
        ASSERT_EQ(other.ConnectDevice(&b), 1);
    }
    EXPECT_EQ(logger.lines().back(), "set -baud 0");
    EXPECT_EQ(logger.lineBaud(), 9600);
    EXPECT_FALSE(link->portOpen());
}

TEST_F(LoginTest, HostThatDoesNotFollowTheDeviceHearsGarbage)
{
    StartLogger();
    Block b = MakeBlock(dev::ConnectionKind::Serial, 4);  // 38400
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    // DSHostBaud moves only the host's rate, leaving the device at 38400.
    ASSERT_EQ(proto.DSHostBaud(9600), 1);  // behind the device's back
    EXPECT_LT(proto.VerCommand(dev::ShowStep::Skip), 0);
}

// The old profile's logger lacks the baud capability, so the requested index 6 is rewritten to 2
// and the line stays at 9600.
TEST_F(LoginTest, WithoutTheBaudCapabilityTheIndexFallsBackToNineThousandSixHundred)
{
    LoggerDevice::Options old = loggers::oldZr3();
    StartLogger(old);
    Block b = MakeBlock(dev::ConnectionKind::Serial, 6);
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    EXPECT_EQ(b.baudIndex, 2);
    EXPECT_EQ(proto.Baud(), 9600);
    EXPECT_EQ(proto.Record().loggerType, dev::LoggerType::Zr3);
    EXPECT_EQ(Wire(), std::vector<std::string>(6, "get -ver\r"));  // the show is left for later
}

TEST_F(LoginTest, ConnectionKinds)
{
    StartLogger();
    // Kind 0 returns -11; the listed kinds 20 through 120 return -13; 7, 31 and a null block
    // return -10. None of them writes to or opens the port.
    const std::pair<uint8_t, int> cases[] = {{0, -11}, {20, -13}, {40, -13}, {100, -13}, {110, -13},
                                             {120, -13}, {7, -10}, {31, -10}};
    for (const auto& [kind, result] : cases) {
        Block b = MakeBlock(kind);
        EXPECT_EQ(proto.ConnectDevice(&b), result) << int{kind};
    }
    EXPECT_EQ(proto.ConnectDevice(nullptr), -10);
    EXPECT_TRUE(link->writes().empty());
    EXPECT_FALSE(link->portOpen());
}

// With no replies queued, the connect fails with -20 and the port is closed unless keepPortOpen is
// set.
TEST_F(LoginTest, NothingListeningClosesThePortUnlessAskedToKeepIt)
{
    Start(std::make_unique<vexa::sim::ScriptedDevice>("\r"));
    Block b = MakeBlock(dev::ConnectionKind::Serial);
    EXPECT_EQ(proto.ConnectDevice(&b), -20);
    EXPECT_FALSE(link->portOpen());
    EXPECT_TRUE(logged("DeviceLogin: nothing is listening over the serial port"));

    NIMBO_Protocol::Config config;
    config.keepPortOpen = 1;
    ASSERT_EQ(proto.ConfigureProtocol(&config, 1), 1);
    EXPECT_EQ(proto.ConnectDevice(&b), -20);
    EXPECT_TRUE(link->portOpen());
}

// A logger that echoes everything fails a serial connect with -32 and a radio connect with -33,
// each with its own log line.
TEST_F(LoginTest, EchoingRelay)
{
    LoggerDevice::Options relay = loggers::zr30();
    relay.echoAll = true;
    StartLogger(relay, false);
    Block b = MakeBlock(dev::ConnectionKind::Serial);
    EXPECT_EQ(proto.ConnectDevice(&b), -32);
    EXPECT_TRUE(logged("DeviceCommand is hearing echoed commands"));

    b = MakeBlock(dev::ConnectionKind::Radio);
    EXPECT_EQ(proto.ConnectDevice(&b), -33);
    EXPECT_TRUE(logged("QueryCommand is hearing \"query\" -- a relay must be active"));
}

// With no name in the block, the logger is queried and the name it answers is written into both
// the block and the record. The baud index is forced to 2, and CurrentTries reads 5. The login at
// 2630 ms is 2.5 s after an answer heard at 130 ms. Disconnect sends "logout" and then "login
// ZR30A", leaving the radio logged out.
TEST_F(LoginTest, RadioConnectQueriesTheNameAndWritesItBack)
{
    RadioLinkDevice& radio = startRadio();
    Block b = MakeBlock(dev::ConnectionKind::Radio, 6);
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    EXPECT_EQ(dev::TextOf(b.deviceName), "ZR30A");
    EXPECT_EQ(dev::TextOf(proto.Record().deviceName), "ZR30A");
    EXPECT_EQ(b.baudIndex, 2);  // a radio link stays at 9600
    EXPECT_EQ(proto.CurrentTries(), 5u);
    EXPECT_TRUE(radio.loggedIn());
    // The query's answer comes back over the radio; the logger then needs 2.5 s before the login.
    const std::vector<Sent> expected = {{100, "\rquery\r"}, {2630, "login ZR30A\r"}};
    EXPECT_EQ(SentCommands(), expected);
    EXPECT_TRUE(logged("QueryCommand heard from: ZR30A"));

    // Commands pass through to the logger.
    dev::TextField<9> name{};
    EXPECT_EQ(proto.NameCommand(&name, dev::Direction::Read), 1);
    EXPECT_EQ(dev::TextOf(name), "ZR30A");

    link->clearRecord();
    EXPECT_EQ(proto.DisconnectDevice(), 1);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"logout\r", "login ZR30A\r"}));
    EXPECT_FALSE(radio.loggedIn());
    EXPECT_FALSE(link->portOpen());
}

TEST_F(LoginTest, RadioConnectWithAKnownNameLogsInAtOnce)
{
    startRadio();
    // A name already in the block skips the query entirely.
    Block b = MakeBlock(dev::ConnectionKind::Radio, 2, "ZR30A");
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    EXPECT_EQ(Wire(), std::vector<std::string>{"login ZR30A\r"});
}

// The asleep link ignores five query passes. After that, 909 lone carriage returns are sent 55 ms
// apart, spanning 908 × 55 = 49940 ms, and the sixth query is answered.
TEST_F(LoginTest, SleepingLoggerIsWokenOnceWithNineHundredNineCarriageReturns)
{
    RadioLinkDevice::Options asleep;
    asleep.awake = false;
    RadioLinkDevice& radio = startRadio(asleep);
    Block b = MakeBlock(dev::ConnectionKind::Radio);
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    EXPECT_TRUE(radio.loggedIn());
    EXPECT_EQ(dev::TextOf(b.deviceName), "ZR30A");

    const std::vector<Sent> s = SentCommands();
    std::vector<uint64_t> wake;
    std::size_t queries = 0;
    for (const Sent& w : s) {
        if (w.bytes == "\r")
            wake.push_back(w.ms);
        if (w.bytes == "\rquery\r")
            ++queries;
    }
    ASSERT_EQ(wake.size(), 909u);
    for (std::size_t i = 1; i < wake.size(); ++i)
        ASSERT_EQ(wake[i] - wake[i - 1], 55u) << i;
    EXPECT_EQ(queries, 6u);  // five unanswered passes, one after the wake sequence
    EXPECT_EQ(s.back().bytes, "login ZR30A\r");
    EXPECT_TRUE(logged("SendWake sent 909 packets"));
    EXPECT_TRUE(logged("QueryCommand didn't get any answers after 5 tries"));
}

// The radio answers but no logger does, so the connect fails with -20 and closes the port.
TEST_F(LoginTest, NobodyAtTheFarEndOfTheRadio)
{
    RadioLinkDevice::Options empty;
    empty.loggerPresent = false;
    startRadio(empty);
    Block b = MakeBlock(dev::ConnectionKind::Radio);
    EXPECT_EQ(proto.ConnectDevice(&b), -20);
    EXPECT_TRUE(logged("DeviceLogin: nothing is listening over the radio"));
    EXPECT_FALSE(link->portOpen());
}

// With configureRadio set, the modem is told its channel and sub-channel before the login.
// Sub-channel 0x1234 is sent as the hex digits "1234". The sequence ends with ATWR saving the
// settings once and ATCN leaving command mode.
TEST_F(LoginTest, RadioModemIsConfiguredBeforeTheLogin)
{
    RadioLinkDevice& radio = startRadio();
    Block b = MakeBlock(dev::ConnectionKind::Radio, 2, "ZR30A");
    b.configureRadio = 1;
    b.radioChannel = 5;
    b.radioSubChannel = 0x1234;
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"+++", "ATHP5\r", "ATDT1234\r", "ATWR\r", "ATCN\r", "login ZR30A\r"}));
    EXPECT_EQ(radio.modemChannel(), 5u);
    EXPECT_EQ(radio.modemSubChannel(), 0x1234u);
    EXPECT_EQ(radio.modemSaves(), 1);
    EXPECT_TRUE(logged("Rq2Config saved configuration"));
}

// A modem that stays silent makes Rq2Config log -21, and the connect reports -23 and closes the
// port.
TEST_F(LoginTest, RadioModemThatNeverEntersCommandModeFailsTheConnect)
{
    Start(std::make_unique<vexa::sim::ScriptedDevice>("\r"));
    Block b = MakeBlock(dev::ConnectionKind::Radio, 2, "ZR30A");
    b.configureRadio = 1;
    EXPECT_EQ(proto.ConnectDevice(&b), -23);
    EXPECT_FALSE(link->portOpen());
    EXPECT_TRUE(logged("Rq2Config failed to get into AT command mode: -21"));
}

// Read direction sends each AT query without an argument and leaves flags as given. It returns the
// radio's values, and ATCN leaves the modem out of command mode.
TEST_F(LoginTest, RadioModemRead)
{
    RadioLinkDevice& radio = startRadio();
    ASSERT_EQ(proto.DSOpen("SIM1", 9600), 1);
    int32_t channel = 0;
    int32_t sub = 0;
    dev::TextField<9> version{};
    uint32_t flags = dev::Setting::Radio;
    EXPECT_EQ(proto.Rq2Config(&channel, &sub, &version, dev::Direction::Read, &flags), 1);
    EXPECT_EQ(flags, dev::Setting::Radio);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(sub, 0x3332);
    EXPECT_EQ(dev::TextOf(version), "1075");
    EXPECT_EQ(Wire(), (std::vector<std::string>{"+++", "ATHP\r", "ATDT\r", "ATVR\r", "ATCN\r"}));
    EXPECT_FALSE(radio.atMode());
}

TEST_F(LoginTest, DeviceNameRules)
{
    const std::pair<const char*, int> cases[] = {
        {"ZR30A", 1},     {"a-b_c.d", 1}, {"", -53},         {nullptr, -53},      {"NINECHARS", -54},
        {"ERROR", -52},   {"login", -52}, {"Login", 1},      {"OK", -52},         {"A B", -50},
        {"A\x7F", -50},   {"A\xFF", -50}, {"A?", -51},       {"A,B", -51},        {"A>", -51},
        {"A\\", -51},     {"A\x80", -56}, {"\tA", -50},
    };
    for (const auto& [name, result] : cases)
        EXPECT_EQ(proto.CheckDeviceName(name), result) << (name != nullptr ? name : "(none)");
}

// The name is checked before anything is sent, so "NINECHARS" writes nothing. An empty name sends
// a bare "login", and a reply with no prompt fails it with -30.
TEST_F(LoginTest, LoginAnswers)
{
    vexa::sim::ScriptedDevice& script = StartScripted();
    ASSERT_EQ(proto.DSOpen("SIM1", 9600), 1);
    EXPECT_EQ(proto.LoginCommand("NINECHARS"), -54);
    script.reply("\r\r>");  // a bare prompt: logged in
    EXPECT_EQ(proto.LoginCommand("ZR30A"), 1);
    script.reply("\rWelcome to the logger ZR30A\r>");  // the prompt lies beyond what is kept
    EXPECT_EQ(proto.LoginCommand("ZR30A"), 1);
    script.reply("\rWHO\r");
    EXPECT_EQ(proto.LoginCommand(""), -30);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"login ZR30A\r", "login ZR30A\r", "login\r"}));
}

}  // namespace
