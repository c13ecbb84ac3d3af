// Saving a sensor's description, starting its loader through the comm device, and writing the
// description back after its new code has started.

#include "SdiFixture.h"
#include "sim/sdi12/SensorProfiles.h"
#include "serial/Timing.h"
#include "loader/VexaBSLHost.h"

#include <algorithm>

using vexa::test::SdiFixture;
using vexa::test::Wire;

namespace {

using Options = vexa::sim::sdi12::Sdi12Sensor::Options;
using vexa::sim::LoaderDevice;
using vexa::sim::sdi12::findSensorProfile;
using vexa::sim::sdi12::sensorOf;

// The Xa text that the q7e-380 profile reports. The save reads it, and the restore must write the
// same text back.
constexpr const char* kFirstNewDefault = "1 1.39619 2.03054 2.54573 2.9907";

Options Profile(const char* name)
{
    // A non-fatal check, so that a missing profile name fails the test but still hands back
    // default Options and lets the test go on.
    const auto* p = findSensorProfile(name);
    EXPECT_NE(p, nullptr) << name;
    return p != nullptr ? p->make() : Options{};
}

class SaveRestoreTest : public SdiFixture {};

TEST_F(SaveRestoreTest, SaveReadsTheSensorsDescription)
{
    Start(Profile("q7e-380"));
    // A stale Xg is set first, so that a save of a sensor without Xg is seen to clear it.
    sdi.SetCalXg("stale", true);
    EXPECT_EQ(sdi.SDISaveSensorInfo(), 1);
    // The order in which the save asks, with "?!" between the serial number and X4.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"?I!", "?X8!", "?X#!", "?!", "?X4!", "?Xa!"}));
    EXPECT_EQ(sdi.Address(), '0');
    // The reply's address character and the two characters after it are left out of Info. The
    // version, 380, is read from the three digits after the model.
    EXPECT_EQ(sdi.Info(), "HALVERN Q7E   380A01");
    EXPECT_EQ(sdi.SensorVersion(), 380);
    EXPECT_EQ(sdi.SensorType(), 'z');
    EXPECT_EQ(sdi.SerialNumber(), "SN40117");
    EXPECT_EQ(sdi.CalX4(), "1.25 +0 0.5 +0");
    EXPECT_EQ(sdi.CalXa(), kFirstNewDefault);
    EXPECT_FALSE(sdi.HasXg());
    EXPECT_EQ(sdi.CalXg(), "");
}

TEST_F(SaveRestoreTest, SaveOfEachKindOfSensor)
{
    struct Case {
        const char* profile;
        int result;
        uint8_t type;
        bool numeric;
        std::string serialNumber, calX4;
        bool hasXg;
    };
    // The query-only and silent rows fail the save with -22 and -21, and leave the type at 0, the
    // serial number empty and X4 empty.
    const Case cases[] = {
        {"mx7200", 1, ']', false, "SN40117", "0.998 1.002 0.01", true},
        {"rg8", 1, '^', false, "SN40117", "", false},
        {"dl9-330", 1, 'u', false, "SN40117", "2.500 -1.250000e+02 1.250000e+00 0.000000e+00 13.0 7.5", false},
        {"lvc-330", 1, 't', false, "SN40117", "2.500 -1.250000e+02 1.250000e+00 0.000000e+00 13.0 7.5", false},
        {"dl9-350", 1, 'u', false, "SN40117", "2.500 -1.250000e+02 1.250000e+00 0.000000e+00 13.0 7.5", false},
        {"numeric", 1, 108, true, "SN40117", "1.25 -1 0.5 -1", false},
        {"nbqm", 1, '}', false, "SN40117", "1.25 -1 0.5 -1", false},
        {"query-only", -22, 0, false, "", "", false},
        {"silent", -21, 0, false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Start(Profile(c.profile));
        EXPECT_EQ(sdi.SDISaveSensorInfo(), c.result);
        EXPECT_EQ(sdi.SensorType(), c.type);
        EXPECT_EQ(sdi.NumericType(), c.numeric);
        EXPECT_EQ(sdi.SerialNumber(), c.serialNumber);
        EXPECT_EQ(sdi.CalX4(), c.calX4);
        EXPECT_EQ(sdi.HasXg(), c.hasXg);
    }
}

TEST_F(SaveRestoreTest, SaveStopsWhereTheDescriptionWouldBeWrong)
{
    struct Case {
        const char* name;
        Options sensor;
        std::map<std::string, std::vector<std::string>> script;
        int result;
    };
    // An eight-value X4 on a dl9-330, which the save cannot convert, so it fails with -30.
    Options eight = Profile("dl9-330");
    eight.x4 = "2.5 100.0 900.0 0 12.0 14.0 0 0";
    const Case cases[] = {
        {"unreadable version", Profile("q7e-380"), {{"I", {"013HALVERN Q7E   3\r\n"}}}, -30},
        {"old X4 form that cannot be converted", eight, {}, -30},
        {"X4 cut short", Profile("q7e-380"), {{"X4", {"0 1.25 -1 0."}}}, -30},
        // What the sensor cannot tell is left empty, and the save goes on.
        {"no serial number", Profile("q7e-380"), {{"X#", {"0\r\n"}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.sensor);
        ScriptReplies(c.script);
        EXPECT_EQ(sdi.SDISaveSensorInfo(), c.result);
    }
    // The last row left no serial number, so SDISetSensorSN has nothing to write: it returns 0 and
    // logs why.
    EXPECT_EQ(sdi.SerialNumber(), "");
    EXPECT_EQ(sdi.SDISetSensorSN(), 0);
    EXPECT_TRUE(logged("SDISetSensorSN didn't find a valid serial number"));
}

TEST_F(SaveRestoreTest, InvokeStartsTheLoaderAndBridgesToIt)
{
    Comm& comm = Start(Profile("q7e-380"));
    // Values set before the call; the checks after it show that the loader start leaves them as
    // the caller set them.
    sdi.SetAttempts(3);
    sdi.SetTimeoutMs(1500);
    EXPECT_EQ(sdi.SDIInvokeVexaBSL(), 1);
    // "?B!" follows its wake character at 175 ms and is answered at 215, at once followed by "]".
    // "P" comes 100 ms after that, and the call returns 100 ms after "P", at 415.
    EXPECT_EQ(WireLog(), (std::vector<Wire>{{0, "|"}, {175, "?B!"}, {215, "]"}, {315, "P"}}));
    EXPECT_EQ(clock.NowMs(), 415u);
    EXPECT_EQ(sdi.Attempts(), 3u);
    EXPECT_EQ(sdi.TimeoutMs(), 1500u);
    // Both bridge bytes are taken by the comm device, and neither is passed to the sensor.
    EXPECT_EQ(comm.outOfBand(), "]P");
    ASSERT_NE(sensor().lastLoader(), nullptr);
    EXPECT_EQ(sensor().lastLoader()->state(), LoaderDevice::State::LoaderConnected);
    char answer[8] = {};
    // With the bridge open, the loader answers directly: a single "#", so DSRead returns 1.
    EXPECT_EQ(proto.DSRead(answer, 7), 1);
    EXPECT_STREQ(answer, "#");
}

TEST_F(SaveRestoreTest, InvokeOnASensorThatDoesNotAnswer)
{
    struct Case {
        const char* profile;
        int result;
        std::vector<Wire> wire;
    };
    const Case cases[] = {
        {"no-bsl", -112, {{0, "|"}, {175, "?B!"}}},
        // One attempt with a 1000 ms wait, its recovery, then the bridge regardless.
        {"silent", 1, {{0, "|"}, {175, "?B!"}, {1475, "|"}, {1505, "|"}, {1535, "|"}, {1565, "?!"}, {2265, "]"},
                       {2365, "P"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Start(Profile(c.profile));
        const uint64_t t0 = clock.NowMs();
        // The no-bsl sensor answers "?B!" by reporting that no loader is present, which gives -112
        // with no bridge bytes. The silent sensor gets the bridge anyway and returns 1.
        EXPECT_EQ(sdi.SDIInvokeVexaBSL(), c.result);
        EXPECT_EQ(WireLog(t0), c.wire);
        // Each row, the failing one included, ends with the attempt count and timeout back at
        // their defaults.
        EXPECT_EQ(sdi.Attempts(), VexaSDI12::kDefaultAttempts);
        EXPECT_EQ(sdi.TimeoutMs(), VexaSDI12::kDefaultTimeoutMs);
    }
    EXPECT_TRUE(logged("SDIInvokeVexaBSL: sensor reported a missing VexaBSL"));
}

TEST_F(SaveRestoreTest, UpdateThroughTheCommDeviceRestoresTheDescription)
{
    Comm& comm = Start(Profile("q7e-380"));
    ASSERT_EQ(sdi.SDISaveSensorInfo(), 1);
    ASSERT_EQ(sdi.SDIInvokeVexaBSL(), 1);

    // The loader host borrows the comm device's port; the new code starts after the vectors.
    VexaBSLHost host(&log);
    // The host borrows the port with a value of 3, attaches to the loader and sends the vectors.
    // After the release, "[" closes the bridge, and the sleep lets the new code start.
    ASSERT_EQ(host.BSLHandOff(proto.LendPort(), false, 3), 1);
    ASSERT_EQ(host.BSLAttach(), 1);
    ASSERT_EQ(host.BSLSendVectors(), 1);
    host.BSLRelease();
    ASSERT_EQ(proto.DSWrite("[", 1), 1);
    DSSleep(2000);
    // The bridge opened with "]P". The host's "\r" follows, and "[" is the last byte that the
    // device took for itself.
    EXPECT_EQ(comm.outOfBand().substr(0, 3), "]P\r");
    EXPECT_EQ(comm.outOfBand().back(), '[');

    EXPECT_EQ(sdi.SDICheckBinary(), 1);
    // Exactly one restart of the loader lies behind the good code check.
    EXPECT_EQ(sensor().lastLoader()->restarts(), 1);
    // The sensor came up as new.
    EXPECT_EQ(sensor().options().serialNumber, "");
    EXPECT_EQ(sensor().options().x4, "");
    // The restore writes the saved serial number, address, X4 and Xa back into the sensor, which
    // came up empty.
    EXPECT_EQ(sdi.SDIRestoreSensorInfo(), 1);
    EXPECT_EQ(sensor().options().serialNumber, "SN40117");
    EXPECT_EQ(sensor().options().address, '0');
    EXPECT_EQ(sensor().options().x4, "1.25 +0 0.5 +0");
    EXPECT_EQ(sensor().options().xa, kFirstNewDefault);
    // 261 is the family code that accepts only the types listed for it in SensorTest, and 'z' is
    // not one of them, so -30 is returned. Passing 'z' itself is written as the type.
    EXPECT_EQ(sdi.SDISetSensorType(261), -30);  // a Q7E is no WPT
    EXPECT_EQ(sdi.SDISetSensorType('z'), 1);
    EXPECT_EQ(sensor().options().type, "z");
}

TEST_F(SaveRestoreTest, RestoreOutcomes)
{
    struct Case {
        const char* name;
        std::map<std::string, std::vector<std::string>> script;
        int result;
    };
    // A serial number that is refused or unanswered is still only logged, and the restore returns
    // 1. A missing address confirmation gives -30, a refused calibration gives -34, and -34 is
    // returned when both fail. Five copies of a reply cover every attempt.
    const Case cases[] = {
        {"everything confirmed", {}, 1},
        {"serial number refused", {{"X#", Times("3ERROR\r\n", 5)}}, 1},
        {"serial number unanswered", {{"X#", Times("3\r\n", 5)}}, 1},
        {"address not confirmed", {{"A", {"0\r\n"}}}, -30},
        {"calibration refused", {{"X5", Times("3ERROR\r\n", 5)}}, -34},
        {"address and calibration fail", {{"A", {"0\r\n"}}, {"X5", Times("3ERROR\r\n", 5)}}, -34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Profile("q7e-420"));
        // A sensor description unlike the q7e-420's own, so that each restore has to write every
        // item.
        sdi.SetAddress('3');
        sdi.SetSensorType('z', false);
        sdi.SetSerialNumber("SN777");
        sdi.SetCalX4("1 2 3");
        sdi.SetCalXa("4 5 6");
        ScriptReplies(c.script);
        EXPECT_EQ(sdi.SDIRestoreSensorInfo(), c.result);
        const std::vector<std::string> sent = Commands();
        // The serial number goes first, to the "?" address. The address change is sent to address
        // 0, and the calibration is sent as X5 with the saved X4 text after it.
        EXPECT_EQ(sent.front(), "?X#SN777!");
        EXPECT_NE(std::find(sent.begin(), sent.end(), "0A3!"), sent.end());
        EXPECT_NE(std::find(sent.begin(), sent.end(), "?X51 2 3!"), sent.end());
    }
    // Written by the rows in which the serial number was accepted.
    EXPECT_TRUE(logged("SDISetSensorSN successfully set sensor serial number to \"SN777\""));
}

}  // namespace
