// vexabsl-devsim's comm device with a sensor behind it, through the real serial port on a
// pseudo-terminal: the comm device's own commands, a save of the sensor and its loader start.

#include "DevsimProcess.h"
#include "device/NIMBO_Protocol.h"
#include "sim/sdi12/Sdi12Devsim.h"
#include "sdi12/VexaSDI12.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using vexa::test::DevsimProcess;

// Upper bound on how long the devsim may take to log the expected number of heard bytes before
// they are compared.
constexpr std::chrono::seconds kLogTimeout{5};

struct Case {
    const char* choice;  // VEXABSL_DEVSIM_SENSOR
    // Expected in the record that ConnectDevice fills in; with the version, it tells which kind of
    // comm device answered.
    int8_t loggerType;
    int version;
    const char* hardwareRevision;  // answer to "get -hver"; nullptr: not asked
    uint8_t sensorType;
    const char* lastRead;  // the save's last calibration read
};

class CommDeviceOverPty : public ::testing::TestWithParam<Case> {};

TEST_P(CommDeviceOverPty, IdentifiesItselfAndPassesTheSensorThrough)
{
    const Case& c = GetParam();
    // The sensor choice lives in the environment only while the DevsimProcess is built, and is
    // removed at once so that the next case starts without it.
    setenv(vexa::sim::sdi12::kSensorChoiceVariable, c.choice, 1);
    DevsimProcess devsim({"commdev", "--log"});
    unsetenv(vexa::sim::sdi12::kSensorChoiceVariable);
    ASSERT_FALSE(devsim.port().empty());

    NIMBO_Protocol proto(nullptr);
    NIMBO_Protocol::ConnectionBlock block;
    vexa::device::StoreText(block.portName, devsim.port());
    block.kind = vexa::device::ConnectionKind::Serial;
    // ConnectDevice returns 1 on success, and only then does Record hold the logger type and
    // version checked below.
    ASSERT_EQ(proto.ConnectDevice(&block), 1);
    EXPECT_EQ(proto.Record().loggerType, c.loggerType);
    EXPECT_EQ(proto.Record().versionNumber, c.version);

    char answer[32];
    // size goes in as the capacity of answer, and is set again before the next command.
    int size = sizeof answer;
    int elapsed = 0;
    EXPECT_GT(proto.DeviceCommand("get -batt\r", '>', 2000, answer, &size, &elapsed), 0);
    EXPECT_STREQ(answer, "\r85\r>");
    // Only the Readix case asks for the hardware revision, so the expected log further down adds
    // "get -hver\r" only when it is asked.
    if (c.hardwareRevision != nullptr) {
        size = sizeof answer;
        EXPECT_GT(proto.DeviceCommand("get -hver\r", '>', 1500, answer, &size, &elapsed), 0);
        EXPECT_STREQ(answer, c.hardwareRevision);
    }

    // Built over the connected proto, so every SDI-12 command of the save and the loader start
    // goes through the comm device.
    VexaSDI12 sdi(nullptr, &proto);
    EXPECT_EQ(sdi.SDISaveSensorInfo(), 1);
    EXPECT_EQ(sdi.SensorType(), c.sensorType);
    EXPECT_EQ(sdi.SerialNumber(), "SN40117");
    EXPECT_EQ(sdi.SDIInvokeVexaBSL(), 1);
    // Each SDI-12 command is heard after its "|". For the Nimbo case this gives "get -ver\rget
    // -batt\r|?I!|?X8!|?X#!|?!|?X4!|?Xa!|?B!]P", and "]P" is what the loader start sends after
    // "?B!".
    const std::string expected = std::string("get -ver\rget -batt\r") + (c.hardwareRevision ? "get -hver\r" : "") +
                                 "|?I!|?X8!|?X#!|?!|?X4!" + c.lastRead + "|?B!]P";
    // heard waits up to kLogTimeout for as many bytes as expected holds, so a short log fails the
    // comparison instead of hanging.
    EXPECT_EQ(devsim.heard(expected.size(), kLogTimeout), expected);
    EXPECT_EQ(proto.DisconnectDevice(), 1);
}

INSTANTIATE_TEST_SUITE_P(Devsim, CommDeviceOverPty,
                         ::testing::Values(Case{"nimbo:q7e-380", 8, 150, nullptr, 'z', "|?Xa!"},
                                           Case{"readix:mx7200", 10, 123, "\rB\r>", ']', "|?Xg!"}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // The case name is picked by logger type alone: 8 gives "Nimbo" and
                             // any other value "Readix".
                             return param.param.loggerType == 8 ? std::string("Nimbo") : std::string("Readix");
                         });

}  // namespace
