// Identification, address, type, code check and sensor names.

#include "SdiFixture.h"
#include "sim/sdi12/SensorProfiles.h"
#include "sdi12/SensorTables.h"

#include <algorithm>

using vexa::test::SdiFixture;
using vexa::test::Wire;

namespace {

using Options = vexa::sim::sdi12::Sdi12Sensor::Options;
using Behaviour = vexa::sim::sdi12::Sdi12Sensor::Behaviour;
using vexa::sim::sdi12::sensorOf;

class SensorTest : public SdiFixture {};

TEST_F(SensorTest, IdentificationReplies)
{
    struct Case {
        const char* name;
        std::string reply;  // to "?I!"
        int result;
        char address;
        std::string info;
    };
    // Info is the reply after the address and two more characters, cut to 36 characters (17 + 19
    // 'x'). A failed version read still stores Info and the address, and a '#' in place of the
    // address leaves the preset '0'.
    const Case cases[] = {
        {"identification", "313HALVERN Q7E   356A01\r\n", 356, '3', "HALVERN Q7E   356A01"},
        {"version digits end the reply", "013HALVERN Q7E   402\r\n", 402, '0', "HALVERN Q7E   402"},
        {"info cut to 36 characters", "013HALVERN Q7E   356" + std::string(40, 'x') + "\r\n", 356, '0',
         "HALVERN Q7E   356" + std::string(19, 'x')},
        {"too short for the version", "013HALVERN Q7E   35\r\n", -30, '0', "HALVERN Q7E   35"},
        {"version after the carriage return", "013HALVERN Q7E\r\n   356", -30, '0', "HALVERN Q7E"},
        {"non-digit in the version", "013HALVERN Q7E   3x6\r\n", -30, '0', "HALVERN Q7E   3x6"},
        {"no address", "#13HALVERN Q7E   356\r\n", -30, '0', "HALVERN Q7E   356"},
        {"address alone", "0\r\n", -30, '0', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(sensorOf("z", "Q7E   ", 356));
        // The address and version are reset before each row, so that a failed read shows as
        // version 0.
        sdi.SetAddress('0');
        sdi.SetSensorVersion(0);
        ScriptReplies({{"I", {c.reply}}});
        EXPECT_EQ(sdi.SDIGetSensorVersion(), c.result);
        EXPECT_EQ(sdi.SensorVersion(), c.result > 0 ? c.result : 0);
        EXPECT_EQ(sdi.Address(), c.address);
        EXPECT_EQ(sdi.Info(), c.info);
    }
    EXPECT_TRUE(logged("SDIGetSensorVersion found sensor info: HALVERN Q7E   356A01"));
}

TEST_F(SensorTest, AddressChangeGoesToAddressZero)
{
    Start(sensorOf("z", "Q7E   ", 356));
    // The address change is sent as "0A3!" and is taken as done only when the sensor confirms the
    // new address.
    EXPECT_EQ(sdi.SDISetSensorAddress('3'), 1);
    EXPECT_EQ(sensor().options().address, '3');
    EXPECT_TRUE(logged("SDISetSensorAddress successfully set sensor address to '3'"));
    // The sensor at "3" no longer answers "0A4!".
    EXPECT_EQ(sdi.SDISetSensorAddress('4'), -22);
    EXPECT_EQ(Commands().front(), "0A3!");
    EXPECT_EQ(Commands()[1], "0A4!");

    Start(sensorOf("z", "Q7E   ", 356));
    ScriptReplies({{"A", {"0\r\n"}}});
    // The reply names address 0 instead of 5, so the change is not confirmed and -30 is returned.
    EXPECT_EQ(sdi.SDISetSensorAddress('5'), -30);
    EXPECT_TRUE(logged("SDISetSensorAddress could not set sensor address to '5'"));
    // Each character here is refused with -11 before any write, so "0A5!" stays the only command
    // sent.
    for (char bad : {'\0', '\r', '!', '?', ' '}) {
        EXPECT_EQ(sdi.SDISetSensorAddress(bad), -11);
    }
    EXPECT_EQ(Commands(), std::vector<std::string>{"0A5!"});
}

TEST_F(SensorTest, SerialNumberReplies)
{
    struct Case {
        const char* name;
        std::string reply;  // to "?X#!"
        int result;
        std::string serialNumber;
    };
    // The blank after the address is optional. A reply that is empty or only a blank returns 0 and
    // clears the stale value, and the number is cut to 32 characters.
    const Case cases[] = {
        {"serial number", "0 SN40117\r\n", 1, "SN40117"},
        {"without the blank", "0SN40117\r\n", 1, "SN40117"},
        {"none", "0\r\n", 0, ""},
        {"blank only", "0 \r\n", 0, ""},
        {"cut to 32 characters", "0 " + std::string(40, 'S') + "\r\n", 1, std::string(32, 'S')},
        {"without carriage return", "0 SN4", 1, "SN4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(sensorOf("z", "Q7E   ", 356));
        sdi.SetSerialNumber("stale");
        ScriptReplies({{"X#", {c.reply}}});
        EXPECT_EQ(sdi.SDIGetSensorSN(), c.result);
        EXPECT_EQ(sdi.SerialNumber(), c.serialNumber);
    }
}

TEST_F(SensorTest, TypeReplies)
{
    struct Case {
        const char* name;
        std::string reply;  // to "?X8!"
        int result;
        uint8_t type;
        bool numeric;
    };
    // Unusable replies fall back to the identification, whose model "WPT-8 " names no type.
    const Case cases[] = {
        {"letter", "0 z\r\n", 1, 'z', false},
        {"letter without the blank", "0y\r\n", 1, 'y', false},
        {"number", "0 12\r\n", 1, 12, true},
        {"number of three digits", "0 108\r\n", 1, 108, true},
        {"number cut to three digits", "0 1234\r\n", 1, 123, true},
        {"digits then letters", "0 1a\r\n", 1, 1, true},
        {"number beyond one byte", "0 300\r\n", -1, 0, false},
        {"zero", "0 0\r\n", -1, 0, false},
        {"nothing after the blank", "0 \r\n", -1, 0, false},
        {"address alone", "0\r\n", -1, 0, false},
        {"address alone without carriage return", "0", -1, 0, false},
        {"control character", "0 \x01\r\n", -1, 0, false},
        {"above ASCII", "0 \xe9\r\n", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(sensorOf("l", "WPT-8 ", 362));
        // A numeric preset, so that each row is seen to overwrite or clear both the type and the
        // numeric flag.
        sdi.SetSensorType('q', true);
        ScriptReplies({{"X8", {c.reply}}});
        EXPECT_EQ(sdi.SDIGetSensorType(), c.result);
        EXPECT_EQ(sdi.SensorType(), c.type);
        EXPECT_EQ(sdi.NumericType(), c.numeric);
    }
    EXPECT_TRUE(logged("SDIGetSensorType couldn't detirmine sensor type"));
}

TEST_F(SensorTest, TypeFallbackThroughTheIdentification)
{
    struct Case {
        const char* model;
        int result;
        uint8_t type;
    };
    const Case cases[] = {
        {"Q7E   ", 1, 'z'},
        {"NB-QM ", 1, '}'},
        {"NB-QE ", 1, 127},
        {"Q7EX  ", -1, 0},
        {"NB-QM1", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The sensor stays silent only to "?X8!", so the type has to come from the
        // identification's six-character model field, which must match in full: "Q7EX  " and
        // "NB-QM1" are not recognised.
        Options o = sensorOf("}", c.model, 301);
        o.behaviour = Behaviour::X8Silent;
        Start(o);
        // A new object has no identification read yet, so it must ask "?I!".
        VexaSDI12 fresh(&log, &proto);
        EXPECT_EQ(fresh.SDIGetSensorType(), c.result);
        EXPECT_EQ(fresh.SensorType(), c.type);
        EXPECT_FALSE(fresh.NumericType());
        // Five unanswered "?X8!", each with its recovery, then the identification once.
        EXPECT_EQ(Commands().size(), 11u);
        EXPECT_EQ(Commands().back(), "?I!");
    }
    EXPECT_TRUE(logged("SDIGetSensorType recieved error -22"));
    // 125 is the '}' that NB-QM maps to, logged as a number.
    EXPECT_TRUE(logged("SDIGetSensorType found sensor type as \"125\""));

    // An identification already read is not asked again.
    Options o = sensorOf("}", "NB-QM ", 301);
    o.behaviour = Behaviour::X8Silent;
    Start(o);
    // Reading the version first stores the identification, so the type fallback uses the stored
    // text and does not ask again.
    ASSERT_EQ(sdi.SDIGetSensorVersion(), 301);
    EXPECT_EQ(sdi.SDIGetSensorType(), 1);
    EXPECT_EQ(sdi.SensorType(), '}');
    const std::vector<std::string> sentCommands = Commands();
    EXPECT_EQ(std::count(sentCommands.begin(), sentCommands.end(), "?I!"), 1);
}

TEST_F(SensorTest, SetTypeResolvesFamilies)
{
    struct Case {
        uint32_t code;
        uint8_t sensorType;
        bool numeric;
        int result;
        std::vector<std::string> commands;
    };
    const std::vector<std::string> none;
    // Codes 260 to 264 each accept only the types listed with them. A code below 256 is written as
    // the type itself, as a letter or as decimal according to the current numeric flag. Codes 0,
    // 13, 200, 255 and 300, and 256 on a numeric type, are refused with -11 before any write.
    const Case cases[] = {
        {260, 's', false, 1, {"?X9 s!"}},  {260, 'n', false, 1, {"?X9 n!"}},  {260, 'z', false, -30, none},
        {261, 'l', false, 1, {"?X9 l!"}},  {261, 'y', false, 1, {"?X9 y!"}},  {261, 108, true, 1, {"?X9 108!"}},
        {261, 'z', false, -30, none},      {262, 't', false, 1, {"?X9 t!"}},  {262, 'e', false, 1, {"?X9 e!"}},
        {262, 'u', false, -30, none},      {263, 'p', false, 1, {"?X9 p!"}},  {263, 'f', false, 1, {"?X9 f!"}},
        {263, 'q', false, -30, none},      {264, 'c', false, 1, {"?X9 c!"}},  {264, 'g', false, 1, {"?X9 g!"}},
        {264, 0, false, -30, none},        {'z', 'x', false, 1, {"?X9 z!"}},  {120, 122, true, 1, {"?X9 120!"}},
        {0, 'z', false, -11, none},        {255, 'z', false, -11, none},      {300, 'z', false, -11, none},
        {256, 'z', true, -11, none},       {'\r', 'z', false, -11, none},     {200, 'z', false, -11, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " on " << int(c.sensorType));
        Start(sensorOf("z", "Q7E   ", 356));
        sdi.SetSensorType(c.sensorType, c.numeric);
        EXPECT_EQ(sdi.SDISetSensorType(c.code), c.result);
        EXPECT_EQ(Commands(), c.commands);
    }
    // Each family logs its own name when it refuses a type.
    for (const char* word : {"SPX", "WPT", "LVC", "HV-x", "MT-5X00"}) {
        EXPECT_TRUE(logged(std::string("SDISetSensorType didn't get a valid ") + word + " Sensor type (2"));
    }
    EXPECT_TRUE(logged("SDISetSensorType successfully set sensor type to \"108\""));

    Start(sensorOf("z", "Q7E   ", 356));
    sdi.SetSensorType('z', false);
    // An "ERROR" answer to X9 fails with -30 after one write; no retry is made for it.
    ScriptReplies({{"X9", {"0ERROR\r\n"}}});
    EXPECT_EQ(sdi.SDISetSensorType('z'), -30);
    EXPECT_EQ(Commands(), std::vector<std::string>{"?X9 z!"});  // one write, not repeated
}

TEST_F(SensorTest, CodeCheckVerdicts)
{
    struct Case {
        const char* name;
        std::string reply;  // to "?post!"; "" is silence
        int result;
    };
    // Only "Code Good" gives 1 and "Code Corrupt" gives -66. Any other text gives -1, and silence
    // through all five attempts gives -22.
    const Case cases[] = {
        {"good", "0Code Good\r\n", 1},
        {"corrupt", "0Code Corrupt\r\n", -66},
        {"no verdict", "0Code ?\r\n", -1},
        {"silent", "", -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(sensorOf("z", "Q7E   ", 356));
        ScriptReplies({{"post", Times(c.reply, 5)}});
        EXPECT_EQ(sdi.SDICheckBinary(), c.result);
    }
}

TEST_F(SensorTest, SensorNames)
{
    // Every row in the table must come back under its own code.
    for (const auto& row : vexa::sdi12::kSensorNames) {
        EXPECT_EQ(VexaSDI12::SensorName(row.code), row.name);
    }
    EXPECT_EQ(VexaSDI12::SensorName('z'), "Q7E Sensor");
    EXPECT_EQ(VexaSDI12::SensorName(127), "NIMBO-RX Sensor");
    EXPECT_EQ(VexaSDI12::SensorName(264), "MT-5x00 Family");
    EXPECT_EQ(VexaSDI12::SensorName(263), "Unknown Sensor (type 263)");
    EXPECT_EQ(VexaSDI12::SensorName(0), "Unknown Sensor (type 0)");
    // The full text would need 32 characters, so it stops after 31 and the closing parenthesis is
    // lost.
    EXPECT_EQ(VexaSDI12::SensorName(4294967295u), "Unknown Sensor (type 4294967295");  // 31 and the end

    char small[8];
    // An 8-byte buffer just holds "MX-7200" and its '\0', and the call returns 1; a null buffer
    // gives -10.
    EXPECT_EQ(VexaSDI12::SensorName(']', small, sizeof small), 1);
    EXPECT_STREQ(small, "MX-7200");
    EXPECT_EQ(VexaSDI12::SensorName(']', nullptr), -10);
}

}  // namespace
