// The comm device model: its own commands, and the bytes that open and close its bridge to the
// sensor's loader, as the digital-sensor update uses them.

#include "SdiFixture.h"
#include "sim/sdi12/SensorProfiles.h"
#include "serial/Timing.h"
#include "loader/VexaBSLHost.h"

using vexa::test::SdiFixture;

namespace {

using vexa::sim::LoaderDevice;
using vexa::sim::sdi12::findSensorProfile;

class CommDeviceTest : public SdiFixture {
protected:
    // Sends one comm-device command and returns the text read up to the '>' prompt within 1500 ms.
    // The result of DeviceCommand is not checked, so the caller sees a failure only as a
    // mismatched answer.
    std::string Command(const char* text)
    {
        char answer[32];
        int size = sizeof answer;
        int elapsed = 0;
        proto.DeviceCommand(text, '>', 1500, answer, &size, &elapsed);
        return answer;
    }
};

TEST_F(CommDeviceTest, OwnCommands)
{
    struct Case {
        Comm::Kind kind;
        const char* command;
        const char* answer;
    };
    // The Nimbo device reports "Unsupported" for "get -hver" while the Readix device answers "B",
    // and a command that neither knows draws "ERROR".
    const Case cases[] = {
        {Comm::Kind::Nimbo, "get -ver\r", "\rNCD 1.50\r>"},
        {Comm::Kind::Nimbo, "get -batt\r", "\r85\r>"},
        {Comm::Kind::Nimbo, "get -hver\r", "\rUnsupported\r>"},
        {Comm::Kind::Readix, "get -ver\r", "\rRD 1.50\r>"},
        {Comm::Kind::Readix, "get -hver\r", "\rB\r>"},
        {Comm::Kind::Readix, "hello\r", "\rERROR\r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Comm::Options options;
        options.kind = c.kind;
        // Start closes the port of the previous row and builds a new device of the row's kind, so
        // no row sees state left by another.
        Start(findSensorProfile("q7e-380")->make(), options);
        EXPECT_EQ(Command(c.command), c.answer);
    }
}

TEST_F(CommDeviceTest, LendsOnlyAnOpenPortAndKeepsItAfterTheLoan)
{
    NIMBO_Protocol closed(&log);
    VexaBSLHost host(&log);
    // A protocol whose port never opened lends a null port, and BSLHandOff refuses such a loan
    // with -11.
    EXPECT_EQ(closed.LendPort().port, nullptr);
    EXPECT_EQ(host.BSLHandOff(closed.LendPort(), false, 10), -11);

    Start(findSensorProfile("q7e-380")->make());
    const vexa::PortLoan loan = proto.LendPort();
    ASSERT_NE(loan.port, nullptr);
    ASSERT_NE(loan.readBuffer, nullptr);
    // The loan names the port that Start opened in the fixture.
    EXPECT_STREQ(loan.portName, "SIM1");
    ASSERT_EQ(host.BSLHandOff(loan, false, 10), 1);
    // Releasing the loan leaves the port with proto: it stays open and a one-byte write through it
    // still returns 1.
    EXPECT_EQ(host.BSLRelease(), 1);
    EXPECT_TRUE(proto.IsOpen());
    EXPECT_EQ(proto.DSWrite("[", 1), 1);
}

TEST_F(CommDeviceTest, LoaderCheckThroughTheBridge)
{
    struct Case {
        const char* name;
        const char* before;  // SDI-12 command sent first; nullptr: none
        bool connect;        // "]" and "P" after it, as the loader start sends them
        int check;           // BSLCheck through the bridge
        bool reset;          // "`" sent after a waiting loader was found
        int saveAfter;       // SDISaveSensorInfo after "["
        std::string outOfBand;
    };
    // outOfBand holds the bytes that the comm device took for itself instead of passing to the
    // sensor. The "\r" between "]" and "[" is written by the loader host during its check; the
    // other bytes are the test's own writes.
    const Case cases[] = {
        {"sensor in its application", nullptr, false, -21, false, 1, "]\r["},
        // Started, never connected: "`" makes the loader give way to the sensor's application.
        {"loader waiting", "?B!", false, -81, true, 1, "]\r`["},
        {"loader running", "?B!", true, -80, false, -21, "]P]\r["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Comm& comm = Start(findSensorProfile("q7e-380")->make());
        if (c.before != nullptr) {
            ASSERT_GT(sdi.SDISendCommand(c.before, nullptr, nullptr, nullptr), 0);
        }
        if (c.connect) {
            ASSERT_EQ(proto.DSWrite("]", 1), 1);
            ASSERT_EQ(proto.DSWrite("P", 1), 1);
        }
        // "]" opens the bridge to the sensor's loader, and the sleep gives the device time before
        // the host takes the port.
        ASSERT_EQ(proto.DSWrite("]", 1), 1);
        DSSleep(500);
        VexaBSLHost host(&log);
        ASSERT_EQ(host.BSLHandOff(proto.LendPort(), false, 10), 1);
        // Each state of the sensor gives its own code: -21 while it runs its application, -81 for
        // a loader that was started but not connected, and -80 for one already connected with
        // "]P".
        EXPECT_EQ(host.BSLCheck(proto.PortName(), 9600), c.check);
        host.BSLRelease();
        if (c.reset) {
            ASSERT_EQ(proto.DSWrite("`", 1), 1);
            DSSleep(1000);
        }
        // "[" closes the bridge. After that the save works only where the sensor is back in its
        // application, so the running-loader case gets -21.
        ASSERT_EQ(proto.DSWrite("[", 1), 1);
        DSSleep(500);
        // Two attempts keep the failing save in the running-loader case short.
        sdi.SetAttempts(2);
        EXPECT_EQ(sdi.SDISaveSensorInfo(), c.saveAfter);
        EXPECT_EQ(comm.outOfBand(), c.outOfBand);
    }
}

}  // namespace
