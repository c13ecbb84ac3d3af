// DPConnect, the access-code login and DPDisconnect on the wire.

#include "InstrumentFixture.h"

using vexa::sim::InstrumentDevice;
using vexa::test::InstrumentFixture;
namespace instruments = vexa::sim::instruments;

namespace {

// The fixture supplies proto, record, link, clock and log; Connect() calls DPConnect on port
// "SIM1" with arguments 2 and 0 and fills record.
class ConnectTest : public InstrumentFixture {};

TEST_F(ConnectTest, OutcomesForVersionAnswers)
{
    // Each case gives one device answer and what DPConnect must report for it: the return value,
    // the type the protocol keeps, and the type left in the caller's record.
    struct Case {
        const char* answer;  // to every "get -ver"
        int result;
        unsigned code;         // the connected device's type
        unsigned recordCode;   // what the caller's record tells: a refused device is still named
    };
    // A type can be named yet refused: "ZR30 1.02" returns -120 and leaves TypeCode() at 0, but
    // record.typeCode is 3, while "ZR30 1.03" connects as type 3.
    const Case cases[] = {
        {"\rHY8LZR 2.14\r>", 1, 22, 22},
        {"\rZR30 1.02\r>", -120, 0, 3},    // too old
        {"\rZR30 1.03\r>", 1, 3, 3},
        {"\rZR3 2.10\r>", -120, 0, 1},     // never updated here
        {"\rHY8LZR\r>", -120, 0, 0},       // no point: not a version
        {"\rFROBNITZ 1.00\r>", -120, 0, 0},
        {"\r+110+\r", -80, 0, 0},          // the firmware loader answers
        {"", -20, 0, 0},                   // nothing listening
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new protocol object for each case, so no type or version from the previous case
        // carries over.
        proto = std::make_unique<Vexa_protocol>(&log);
        vexa::sim::ScriptedDevice& s = StartScripted();
        // The answer is queued eight times, so every repeat of "get -ver" within one DPConnect
        // hears the same reply.
        for (int i = 0; i < 8; ++i)
            s.reply(c.answer);
        // The record is cleared so the expected recordCode is what this DPConnect wrote, not what
        // the previous case left.
        record = vexa::TypeRecord{};
        EXPECT_EQ(Connect(), c.result);
        EXPECT_EQ(proto->Connected(), c.result > 0);
        EXPECT_EQ(proto->TypeCode(), c.code);
        EXPECT_EQ(record.typeCode, c.recordCode);
        // Skip sends no logout, so the next case starts with an empty wire.
        proto->DPDisconnect(Vexa_protocol::Logout::Skip);
    }
    // The log file builds up across all cases, so each outcome's message is checked once the loop
    // is done.
    EXPECT_TRUE(Logged("DPConnect this firmware version is not supported"));
    EXPECT_TRUE(Logged("DPConnect this device must not be supported"));
    EXPECT_TRUE(Logged("DPConnect found the VexaBSL listening (-80)"));
    EXPECT_TRUE(Logged("DPConnect couldn't connect."));
    // Arguments are checked on their own: an empty port name or a null record returns -10, and 13
    // as the third argument returns -11.
    EXPECT_EQ(proto->DPConnect("", 2, 0, &record), -10);
    EXPECT_EQ(proto->DPConnect("SIM1", 2, 0, nullptr), -10);
    EXPECT_EQ(proto->DPConnect("SIM1", 2, 13, &record), -11);  // more than 12 tries
}

TEST_F(ConnectTest, Hygrel8LzrIsIdentifiedWithOneQuestion)
{
    StartInstrument(instruments::hy8lzr("2.14"));
    ASSERT_EQ(Connect(), 1);
    // The Hygrel 8 LZR is identified from its version answer alone; nothing else goes on the wire.
    EXPECT_EQ(Wire(), (std::vector<std::string>{"get -ver\r"}));
    EXPECT_EQ(record.typeCode, 22);
    EXPECT_STREQ(record.displayName.data(), "Hygrel 8 LZR");
    EXPECT_STREQ(record.versionText.data(), "HY8LZR 2.14");
    // "2.14" becomes 214: the version digits with the point removed.
    EXPECT_EQ(record.versionNumber, 214u);
    EXPECT_EQ(record.updatable, 1);
    EXPECT_EQ(proto->VersionText(), "HY8LZR 2.14");
    EXPECT_EQ(proto->VersionNumber(), 214);
    EXPECT_TRUE(Logged("DPConnect successfully connected to device"));
}

TEST_F(ConnectTest, AccessCodeLoginTypesTheCodeAndChecksTheAnswer)
{
    struct Case {
        const char* what;
        InstrumentDevice::LoginAnswer answer;
        int result;
        std::size_t passes;
        std::size_t lineEnds;  // per pass: the command layer asks a silent device three times
    };
    // Both "OK" and the echoed code digits count as a login. Silence returns -25 after three whole
    // passes.
    const Case cases[] = {
        {"OK", InstrumentDevice::LoginAnswer::Ok, 1, 1, 1},
        {"code digits echoed, no OK", InstrumentDevice::LoginAnswer::CodeDigits, 1, 1, 1},
        {"no answer", InstrumentDevice::LoginAnswer::Silent, -25, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        proto = std::make_unique<Vexa_protocol>(&log);
        InstrumentDevice::Options o = instruments::instrumentOf(15);
        o.loginAnswer = c.answer;
        InstrumentDevice& d = StartInstrument(o);
        // Connected() clears the wire record, so Wire() then holds only the login bytes.
        Connected();
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(proto->AccessCodeLogin(), c.result);
        // One character at a time, 100 ms apart, after a 300 ms pause; then the line end.
        std::vector<std::string> pass;
        // Each of the 11 characters of "login *5970" is its own write, followed by lineEnds writes
        // of the line end.
        for (char ch : std::string("login *5970"))
            pass.emplace_back(1, ch);
        pass.insert(pass.end(), c.lineEnds, "\r\n\r");
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.passes; ++i)
            expected.insert(expected.end(), pass.begin(), pass.end());
        EXPECT_EQ(Wire(), expected);
        EXPECT_EQ(link->writes().front().us / 1000 - t0, 300u);
        EXPECT_EQ(link->writes()[1].us - link->writes()[0].us, 100000u);
        // writes[10] is the code's last digit and writes[11] is the first line end, so this gap is
        // the 100 ms character pace plus 10 ms.
        EXPECT_EQ(link->writes()[11].us - link->writes()[10].us, 110000u);  // 100 ms, then 10 ms
        EXPECT_EQ(d.loggedIn(), c.result > 0);
        proto->DPDisconnect(Vexa_protocol::Logout::Skip);
    }
    EXPECT_TRUE(Logged("DPConnect successfully logged into the device ("));
    EXPECT_TRUE(Logged("DPConnect couldn't log into the device ("));
}

TEST_F(ConnectTest, DisconnectLogsOutOnlyWhereTheTypeNeedsTheAccessCode)
{
    // Type 15 needs the access-code login and must hear "logout"; type 22 must hear nothing. Both
    // are disconnected afterwards.
    for (uint8_t code : {uint8_t{15}, uint8_t{22}}) {
        SCOPED_TRACE(int{code});
        proto = std::make_unique<Vexa_protocol>(&log);
        StartInstrument(code);
        Connected();
        EXPECT_EQ(proto->DPDisconnect(Vexa_protocol::Logout::Send), 1);
        EXPECT_EQ(Wire(), code == 15 ? std::vector<std::string>{"logout\r"} : std::vector<std::string>{});
        EXPECT_FALSE(proto->Connected());
    }
}

}  // namespace
