// Identification: the shapes of the version answer, the labelled answer of old firmware, the
// capability table, and the baud change.

#include "DeviceFixture.h"

using vexa::test::DeviceFixture;
using vexa::test::Sent;
namespace dev = vexa::device;

namespace {

// Every test starts with a scripted device already opened at 9600 baud on SIM1. script points into
// the fixture's device and must be re-pointed whenever Start replaces that device.
class IdentifyTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        script = &StartScripted();
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_EQ(proto.DSOpen("SIM1", 9600), 1);
    }
    const dev::DeviceRecord& record() const { return proto.Record(); }

    vexa::sim::ScriptedDevice* script = nullptr;
};

TEST_F(IdentifyTest, VersionAnswers)
{
    // The expected number is the version with its point removed and two decimals kept: "2.14"
    // gives 214, and "1.2" gives 120 because a missing second digit counts as zero.
    struct Case {
        const char* answer;
        int result;
        int8_t type;
        const char* typeName;
        int version;
        const char* versionText;
    };
    const Case cases[] = {
        {"\rZR30 2.14\r>", 1, dev::LoggerType::Zr30, "Zr30", 214, "ZR30 2.14"},
        {"\rZR30 1.2\r>", 1, dev::LoggerType::Zr30, "Zr30", 120, "ZR30 1.2"},  // no second digit
        {"\r\rzr3b 2.04\r>", 1, dev::LoggerType::Zr3b, "Zr3b", 204, "zr3b 2.04"},
        {"\rQT7 1.30\r>", 1, dev::LoggerType::QT7, "qT7", 130, "QT7 1.30"},
        {"\rWLX 3.02\r>", 1, dev::LoggerType::WLX9, "WLX9", 302, "WLX 3.02"},
        {"\rTB 1.09\r>", 1, dev::LoggerType::Tarnbox, "Tarnbox", 109, "TB 1.09"},
        {"\rNCD 1.01\r>", 1, dev::LoggerType::CommDevice, "NIMBO Comm Dev", 101, "NCD 1.01"},
        {"\rZR300 1.00\r>", 1, dev::LoggerType::Unknown, "Unknown", 100, "ZR300 1.00"},  // exact words only
        {"\rZR30 1\r>", -30, 0, "", 0, ""},             // no point: not a version
        {"\rZR30 x.14\r>", -30, 0, "", 0, ""},
        {"\rZR30 99999999999.1\r>", -30, 0, "", 0, ""},  // a number that does not fit
        {"\r1.2.3\r>", -30, 0, "", 0, ""},
        {"\rZR30 2.14", -30, 0, "", 0, ""},            // cut off before its end
        {"\r+110+\r>", -80, 0, "", 0, ""},              // the firmware loader answers
        {"g>", -32, 0, "", 0, ""},                      // one character: a relay repeats
    };
    // The fixture's own protocol is closed so that each case can open SIM1 anew on a fresh device.
    proto.DSClose();
    for (const Case& c : cases) {
        SCOPED_TRACE(vexa::test::Shown(c.answer));
        script = &StartScripted();
        // Enough copies are queued that every attempt of every pass hears the same answer;
        // leftovers go away with the device when the next case starts it anew.
        Replies(*script, c.answer, 24);
        // A new protocol per case keeps one case's identification from carrying over; the
        // old-firmware test below shows that a protocol remembers what it found.
        NIMBO_Protocol fresh(&log);
        ASSERT_EQ(fresh.DSOpen("SIM1", 9600), 1);
        EXPECT_EQ(fresh.VerCommand(dev::ShowStep::Skip), c.result);
        const dev::DeviceRecord& r = fresh.Record();
        EXPECT_EQ(r.loggerType, c.type);
        EXPECT_EQ(dev::TextOf(r.versionText), c.versionText);
        EXPECT_EQ(r.versionNumber, c.version);
        // On failure the test expects type, version text and number to stay zero or empty, and
        // newFirmware to stay 0.
        EXPECT_EQ(r.newFirmware, c.result == 1 ? 1 : 0);
        if (c.result == 1) {
            EXPECT_EQ(dev::TextOf(r.LoggerTypeName), c.typeName);
        }
        fresh.DSClose();
    }
}

// Besides the log line, this checks that the record takes the capability word and the 36864
// capacity that the table gives for a Zr30 at 214 with new firmware.
TEST_F(IdentifyTest, VersionFoundIsLogged)
{
    script->reply("\rZR30 2.14\r>");
    EXPECT_EQ(proto.VerCommand(dev::ShowStep::Skip), 1);
    EXPECT_TRUE(logged("SIM1: VerCommand found \"Zr30\" ver 214 ("));
    EXPECT_EQ(record().capabilities, dev::CapabilitiesOf(dev::LoggerType::Zr30, 214, true).word);
    EXPECT_EQ(record().dataCapacity, 36864u);
}

// Six undecipherable answers are used up: the call fails with -30 only after six sends, and the
// raw answer is quoted in the log.
TEST_F(IdentifyTest, UndecipherableAnswersUseEveryPass)
{
    Replies(*script, "\rhello\r>", 6);
    EXPECT_EQ(proto.VerCommand(dev::ShowStep::Skip), -30);
    // Current tries (3) plus three passes, one attempt each.
    EXPECT_EQ(Wire(), std::vector<std::string>(6, "get -ver\r"));
    EXPECT_TRUE(logged("VerCommand couldn't decipher \"\rhello\r>\""));
    EXPECT_TRUE(logged("VerCommand failed with error -30"));
}

// "$" yields -81, a different code from the -80 given when the loader answers "+110+" in the case
// table; only two commands go out.
TEST_F(IdentifyTest, LoaderPromptTwiceIsTheLoader)
{
    Replies(*script, "$", 6);
    EXPECT_EQ(proto.VerCommand(dev::ShowStep::Skip), -81);
    // Each pass waits for a prompt that never comes (400 ms, one more read), the first pass then
    // gives the loader 3 s; every attempt of a pass hears "$" as an answer.
    const std::vector<Sent> expected = {{0, "get -ver\r"}, {3600, "get -ver\r"}};
    EXPECT_EQ(SentCommands(), expected);
}

// Three empty answers fail with -30 after three sends, not the six that undecipherable answers
// take above.
TEST_F(IdentifyTest, WakingDeviceGetsThreeEmptyAnswers)
{
    Replies(*script, "\r", 3);
    EXPECT_EQ(proto.VerCommand(dev::ShowStep::Skip), -30);
    EXPECT_EQ(Wire().size(), 3u);
}

TEST_F(IdentifyTest, OldFirstGenerationLoggerFallsBackToShow)
{
    // After the six "ERROR" answers, ShowStep::Run makes VerCommand send "show" and read the
    // labelled answer queued next.
    Replies(*script, "\rERROR\r>", 6);  // two passes of three attempts
    script->reply("\rID: OLDZR3\rVersion: 1.45\rRadio: 1\rWake: 900\rResets: 3\r>");
    EXPECT_EQ(proto.VerCommand(dev::ShowStep::Run), 1);
    std::vector<std::string> expected(6, "get -ver\r");
    expected.push_back("show\r");
    EXPECT_EQ(Wire(), expected);
    EXPECT_EQ(record().loggerType, dev::LoggerType::Zr3);
    EXPECT_EQ(record().newFirmware, 0);
    EXPECT_EQ(dev::TextOf(record().deviceName), "OLDZR3");
    EXPECT_EQ(dev::TextOf(record().versionText), "1.45");
    EXPECT_EQ(record().versionNumber, 145);
    EXPECT_EQ(record().wakeInterval, 900);
    EXPECT_EQ(record().radioMode, 1);
    // The reset count is read through ResetCount rather than from the record.
    EXPECT_EQ(proto.ResetCount(), 3);
    // This is the same word the capability table gives for Zr3 at 145 with old firmware.
    EXPECT_EQ(record().capabilities, 0x331Cu);
    EXPECT_TRUE(logged("VerCommand found Zr3 with old firmware"));
    // The log joins name, version, radio, wake and resets with colons.
    EXPECT_TRUE(logged("ParseShowCommand found OLDZR3:1.45:1:900:3"));

    // Identified once, it is asked through "show" alone.
    link->clearRecord();
    script->reply("\rID: OLDZR3\rVersion: 1.45\rRadio: 1\rWake: 900\rResets: 3\r>");
    EXPECT_EQ(proto.VerCommand(dev::ShowStep::Run), 1);
    EXPECT_EQ(Wire(), std::vector<std::string>{"show\r"});
}

// ShowStep::Skip identifies the old firmware without sending "show", so ParseShowCommand(nullptr)
// parses the reply queued after the six "ERROR" answers. "LONGNAME99" is kept as its first eight
// characters. Version 1.05 returns -13 yet leaves name and version stored. Parses that fail return
// -30, with an empty name and -1 as the version.
TEST_F(IdentifyTest, ShowAnswers)
{
    struct Case {
        const char* answer;
        int result;
        const char* name;
        int version;
    };
    const Case cases[] = {
        {"\rID: OLDZR3\rVersion: 1.45\rRadio: 1\rWake: 900\rResets: 3\r>", 1, "OLDZR3", 145},
        {"\rID: LONGNAME99\rVersion: 1.45\rRadio: 1\rWake: 900\rResets: 3\r>", 1, "LONGNAME", 145},
        {"\rID: OLDZR3\rVersion: 1.05\rRadio: 1\rWake: 900\rResets: 3\r>", -13, "OLDZR3", 105},
        {"\rID: OLDZR3\rVersion: 1.45\rRadio: 1\rWake: 900\r>", -30, "", -1},  // no reset count
        {"\rVersion: 1.45\rRadio: 1\rWake: 900\rResets: 3\r>", -30, "", -1},
        {"\rID: OLDZR3\rVersion:", -30, "", -1},  // label at the very end
        {"\rID:", -30, "", -1},
        {"\r\r>", -30, "", -1},
    };
    proto.DSClose();
    for (const Case& c : cases) {
        SCOPED_TRACE(vexa::test::Shown(c.answer));
        script = &StartScripted();
        Replies(*script, "\rERROR\r>", 6);
        script->reply(c.answer);
        NIMBO_Protocol fresh(&log);
        ASSERT_EQ(fresh.DSOpen("SIM1", 9600), 1);
        EXPECT_EQ(fresh.VerCommand(dev::ShowStep::Skip), 1);  // identified as old firmware, show skipped
        EXPECT_EQ(fresh.ParseShowCommand(nullptr), c.result);
        EXPECT_EQ(dev::TextOf(fresh.Record().deviceName), c.name);
        EXPECT_EQ(fresh.Record().versionNumber, c.version);
        fresh.DSClose();
    }
}

// Once current firmware is identified, ParseShowCommand refuses with -11 and sends nothing it can
// parse.
TEST_F(IdentifyTest, ShowIsRefusedOnCurrentFirmware)
{
    script->reply("\rZR30 2.14\r>");
    ASSERT_EQ(proto.VerCommand(dev::ShowStep::Skip), 1);
    EXPECT_EQ(proto.ParseShowCommand(nullptr), -11);
    EXPECT_TRUE(logged("ParseShowCommand doesn't work with devices running \"new\" firmware."));
}

// CapabilitiesOf is a pure lookup, so no fixture is needed. Within one type, each higher version
// threshold ORs further bits into the word, while the capacity stays fixed per type. For example,
// Zr30 goes from 0x7737 at 104 to 0x77B7 at 105, adding 0x80. The last four types all share 0x1005
// with no capacity.
TEST(CapabilityTable, EachLoggerTypeAndVersionThreshold)
{
    struct Case {
        int8_t type;
        int version;
        bool newFirmware;
        uint32_t word;
        uint32_t capacity;
    };
    const Case cases[] = {
        {dev::LoggerType::Zr3, 145, false, 0x331C, 3384},
        {dev::LoggerType::Zr3, 201, true, 0x371F, 3384},
        {dev::LoggerType::Zr30, 104, true, 0x7737, 36864},
        {dev::LoggerType::Zr30, 105, true, 0x77B7, 36864},
        {dev::LoggerType::Zr30, 108, true, 0x77F7, 36864},
        {dev::LoggerType::Zr30, 112, true, 0xFFF7, 36864},
        {dev::LoggerType::Zr30, 114, true, 0x7FFF7, 36864},
        {dev::LoggerType::Zr30, 118, true, 0xC7FFF7, 36864},
        {dev::LoggerType::Zr30, 119, true, 0xE7FFF7, 36864},
        {dev::LoggerType::Zr30, 200, true, 0x1E7FFF7, 36864},
        {dev::LoggerType::Zr30, 202, true, 0x5E7FFF7, 36864},
        {dev::LoggerType::Tarnbox, 104, true, 0x4503, 28672},
        {dev::LoggerType::Tarnbox, 105, true, 0x4583, 28672},
        {dev::LoggerType::Tarnbox, 109, true, 0x24583, 28672},
        {dev::LoggerType::Zr3b, 203, true, 0x74BE, 3348},
        {dev::LoggerType::Zr3b, 204, true, 0x474BE, 3348},
        {dev::LoggerType::CommDevice, 100, true, 0x3007, 0},
        {dev::LoggerType::Calibrator, 100, true, 0x10026, 0},
        {dev::LoggerType::Readix, 100, true, 0x1D3083, 5000},
        {dev::LoggerType::QT7, 100, true, 0x5E3FFF7, 36864},
        {dev::LoggerType::WLX9, 100, true, 0x7C3F6F7, 36864},
        {dev::LoggerType::Unknown, 300, true, 0x1005, 0},
        {dev::LoggerType::UnknownLogger, 300, true, 0x1005, 0},
        {dev::LoggerType::Tarnlink, 300, true, 0x1005, 0},
        {dev::LoggerType::Generic, 300, true, 0x1005, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << int{c.type} << " version " << c.version);
        const dev::Capabilities got = dev::CapabilitiesOf(c.type, c.version, c.newFirmware);
        EXPECT_EQ(got.word, c.word);
        EXPECT_EQ(got.dataCapacity, c.capacity);
    }
}

TEST(LoggerTypeList, ModelWordsNameTheirRowsAndTheListEndsWithItsMarker)
{
    for (const dev::LoggerTypeRow& row : dev::kLoggerTypes) {
        // A range-for yields references into the array, so this difference is the row's index, and
        // every row's type must equal its position.
        EXPECT_EQ(row.type, &row - dev::kLoggerTypes.data());
        if (!row.modelWord.empty()) {
            EXPECT_EQ(dev::LoggerTypeOfModelWord(row.modelWord), row.type);
        }
    }
    EXPECT_EQ(dev::kLoggerTypes.back().name, "END of List");
    // Type numbers 13 and -1 both name as "Unknown".
    EXPECT_EQ(dev::LoggerTypeName(13), "Unknown");
    EXPECT_EQ(dev::LoggerTypeName(-1), "Unknown");
}

// The baud tests first identify a current-firmware Zr30, because without that SetBaudCommand
// refuses with -1. The wire record is then cleared so that only baud commands are counted.
class BaudTest : public IdentifyTest {
protected:
    void SetUp() override
    {
        IdentifyTest::SetUp();
        script->reply("\rZR30 2.14\r>");
        ASSERT_EQ(proto.VerCommand(dev::ShowStep::Skip), 1);
        link->clearRecord();
    }
};

TEST_F(BaudTest, RateCodes)
{
    // Each doubling from 9600 takes the next code, 0 through 6. A rate with no code, such as
    // 14400, sends code 0 and is logged.
    const std::pair<int, const char*> cases[] = {
        {9600, "set -baud 0\r"},   {19200, "set -baud 1\r"},  {38400, "set -baud 2\r"},
        {57600, "set -baud 3\r"},  {115200, "set -baud 4\r"}, {230400, "set -baud 5\r"},
        {460800, "set -baud 6\r"}, {14400, "set -baud 0\r"},  // no code: asks for 9600
    };
    for (const auto& [rate, command] : cases) {
        link->clearRecord();
        script->reply("\rOK\r>");
        EXPECT_EQ(proto.SetBaudCommand(rate), 1);
        EXPECT_EQ(Wire(), std::vector<std::string>{command});
    }
    EXPECT_TRUE(logged("SetBaudCommand: unsupported baud rate 14400, using 9600"));
    EXPECT_TRUE(logged("SetBaudCommand set device baud rate to 115200"));
}

// Silence succeeds at 9600 after one exchange. At 19200 it fails with -21 after nine sends, and
// the time adds up to 3 × (3 × 1950 + 1500) + 100 = 22150 ms.
TEST_F(BaudTest, SilenceCountsAsSuccessOnlyForNineThousandSixHundred)
{
    EXPECT_EQ(proto.SetBaudCommand(9600), 1);
    EXPECT_EQ(Wire().size(), 3u);  // one exchange of three silent attempts

    link->clearRecord();
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(proto.SetBaudCommand(19200), -21);
    EXPECT_EQ(Wire().size(), 9u);  // three passes
    // Each pass: three silent attempts (the 1500 ms wait ends at the poll after it, 1800 ms; one
    // more read; 50 ms) and, the host being at 9600 baud, 1500 ms more; then 100 ms at the end.
    EXPECT_EQ(clock.NowMs() - start, 3 * (3 * 1950 + 1500) + 100u);
    EXPECT_TRUE(logged("SetBaudCommand failed with error -21"));
}

// A bare prompt is retried and logged, and the following "OK" then succeeds after two sends.
// Unrecognised text fails at once with -30 after a single send.
TEST_F(BaudTest, AnswersWithoutOk)
{
    script->reply("\r>");  // a prompt alone: asked again
    script->reply("\rOK\r>");
    EXPECT_EQ(proto.SetBaudCommand(19200), 1);
    EXPECT_EQ(Wire().size(), 2u);
    EXPECT_TRUE(logged("SetBaudCommand failed (heard prompt): trying again"));

    link->clearRecord();
    script->reply("\rWHAT");
    EXPECT_EQ(proto.SetBaudCommand(19200), -30);
    EXPECT_EQ(Wire().size(), 1u);
    EXPECT_TRUE(logged("SetBaudCommand failed: heard: \rWHAT"));
}

// With nothing identified, the record's name is empty, so the log shows "()" and nothing is
// written.
TEST_F(IdentifyTest, BaudChangeNeedsCurrentFirmware)
{
    EXPECT_EQ(proto.SetBaudCommand(19200), -1);
    EXPECT_TRUE(Wire().empty());
    EXPECT_TRUE(logged("SetBaudCommand: device () can't change baud rate"));
}

}  // namespace
