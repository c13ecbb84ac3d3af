// The checks around a transfer and the two value readers, on the wire.

#include "InstrumentFixture.h"

#include <cstdlib>

using vexa::sim::InstrumentDevice;
using vexa::test::InstrumentFixture;
namespace instruments = vexa::sim::instruments;

namespace {

class ChecksTest : public InstrumentFixture {};

// DPCheckFirmware sends post, or post -init in PostInit mode. "Code Good!" gives 1 and "Code
// Corrupt!" gives -1. Any other answer is retried, up to three sends, then the call returns -30.
TEST_F(ChecksTest, SelfTestRetriesAnUnclearAnswerTwiceWithAPause)
{
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        vexa::SelfTestMode mode;
        int result;
        std::size_t exchanges;
    };
    using enum vexa::SelfTestMode;
    // An answer naming neither result, so it counts as unclear.
    const std::string garbled = "\rself test running\r>";
    // Each case lists the scripted answers in order, the mode, the expected result and how many
    // commands must reach the wire.
    const Case cases[] = {
        {"good", {"\rCode Good!\r>"}, Post, 1, 1},
        {"corrupt at once", {"\rCode Corrupt!\r>"}, PostInit, -1, 1},
        {"unclear, then good", {garbled, "\rCode Good!\r>"}, Post, 1, 2},
        {"never clear", {garbled, garbled, garbled}, PostInit, -30, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called per case. The exact Wire comparison below relies on each case starting with an
        // empty record.
        vexa::sim::ScriptedDevice& s = ConnectedScripted();
        for (const std::string& a : c.answers)
            s.reply(a);
        // t0 is in milliseconds while write stamps are in microseconds, hence the divisions by
        // 1000.
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(proto->DPCheckFirmware(c.mode), c.result);
        const std::string command = c.mode == PostInit ? "post -init\r" : "post\r";
        EXPECT_EQ(Wire(), std::vector<std::string>(c.exchanges, command));
        if (c.exchanges == 3) {
            // Each pass after an unclear answer pauses a second before the next.
            EXPECT_EQ(link->writes()[1].us / 1000 - t0, 1000u);
            // 1000000 µs between the second and third send is the one-second pause. The next check
            // shows the call also waits a second after the third unclear answer before returning
            // -30.
            EXPECT_EQ(link->writes()[2].us - link->writes()[1].us, 1000000u);
            EXPECT_GE(clock.NowMs() - link->writes()[2].us / 1000, 1000u);
        }
    }
    // The log accumulates across cases, so each result's message is checked once after the loop.
    EXPECT_TRUE(Logged("DPCheckFirmware: Device reports good firmware code!"));
    EXPECT_TRUE(Logged("DPCheckFirmware: Device reports corrupt firmware code!"));
    EXPECT_TRUE(Logged("DPCheckFirmware can't determine firmware code status"));
}

// Leading line breaks, blanks and a trailing % are skipped when reading the number. percent is
// untouched for a non-number (-30) but set to -1 when the exchange fails (-34) or the answer is
// empty (-31).
TEST_F(ChecksTest, BatteryAnswers)
{
    struct Case {
        std::string answer;
        int result;
        int percent;
    };
    const Case cases[] = {
        {"\r85\r>", 1, 85},
        {"\r\r\n 7%\r>", 1, 7},
        {"\rlow\r>", -30, -5},      // unchanged
        {"\rERROR\r>", -34, -1},    // the exchange failed
        {"\r\r>", -31, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        vexa::sim::ScriptedDevice& s = ConnectedScripted();
        // Every retry finds the same answer. Only the first command sent is checked.
        for (int i = 0; i < 3; ++i)
            s.reply(c.answer);
        // The sentinel -5 shows whether the call wrote to percent.
        int percent = -5;
        EXPECT_EQ(proto->DPCheckBattery(&percent), c.result);
        EXPECT_EQ(percent, c.percent);
        EXPECT_EQ(Wire().front(), "get -batt\r");
    }
    // A null out pointer gives -10.
    EXPECT_EQ(proto->DPCheckBattery(nullptr), -10);
    EXPECT_TRUE(Logged("DPCheckBattery: 85% battery ("));
}

// DPEraseData sends "yes" and erases only on types with data to erase. Other types return -13 and
// send nothing, and a broken DataFlash gives -65 after the send.
TEST_F(ChecksTest, EraseDataByType)
{
    struct Case {
        uint8_t code;
        bool broken;
        int result;
        std::vector<std::string> wire;
    };
    const Case cases[] = {
        {22, false, 1, {"yes\r"}},
        {7, false, 1, {"yes\r"}},
        {15, true, -65, {"yes\r"}},
        {20, false, -13, {}},  // a Hygrel Prep has nothing to erase
        {17, false, -13, {}},
        {24, false, -13, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.code});
        // A fresh protocol object for each case, since each case starts its own instrument.
        proto = std::make_unique<Vexa_protocol>(&log);
        InstrumentDevice::Options o = instruments::instrumentOf(c.code);
        o.brokenDataFlash = c.broken;
        InstrumentDevice& d = StartInstrument(o);
        Connected();
        EXPECT_EQ(proto->DPEraseData(), c.result);
        EXPECT_EQ(Wire(), c.wire);
        // The device reports erased data only when the call returned 1. The broken-flash case got
        // the command but erased nothing.
        EXPECT_EQ(d.dataErased(), c.result == 1);
    }
    vexa::sim::ScriptedDevice& s = ConnectedScripted();
    // Three copies so each retry gets the same answer. -34 is the failed-exchange result also seen
    // in the battery cases.
    Replies(s, "\rAre you sure?\r>", 3);  // a question mark is an error answer to the command layer
    EXPECT_EQ(proto->DPEraseData(), -34);
    EXPECT_TRUE(Logged("DPEraseData erased device data ("));
    EXPECT_TRUE(Logged("DPEraseData failed due to a broken DataFlash ("));
}

// DPSetTime sends the device time as seconds since the device epoch. With TZ at UTC and the test
// clock at that epoch, the value sent is 0.
TEST_F(ChecksTest, SetTimeOnASecondsTypeAtTheDeviceEpoch)
{
    // TZ is saved here and restored at the end so later tests keep their zone. tzset makes each
    // change take effect for the C time functions.
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    InstrumentDevice& d = StartInstrument(instruments::hy8lzr());
    Connected();
    EXPECT_GT(proto->DPSetTime(), 0);  // the clock stands at 2000-01-01 00:00:00
    EXPECT_EQ(Wire(), (std::vector<std::string>{"set -sec 0\r"}));
    EXPECT_EQ(d.seconds(), 0);
    EXPECT_TRUE(Logged("DPSetTime set the time to: 0"));

    // A type without the set-time flag sends nothing.
    proto = std::make_unique<Vexa_protocol>(&log);
    StartInstrument(20);
    Connected();
    // -13 is the result DPEraseData gives for types that lack the operation.
    EXPECT_EQ(proto->DPSetTime(), -13);
    EXPECT_TRUE(Wire().empty());
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// GetValueString strips a leading CR or CR LF, or reads from the start without one, and stops at
// the next CR. An answer that is only the prompt is asked again. The copy is cut to the capacity,
// and the quoted case ends at its closing double quote.
TEST_F(ChecksTest, ValueStringAnswerShapes)
{
    struct Case {
        std::vector<std::string> answers;
        int result;
        const char* value;
        std::size_t exchanges;
    };
    const Case cases[] = {
        {{"\rLZR10234\r>"}, 1, "LZR10234", 1},
        {{"\r\nLZR10234\r>"}, 1, "LZR10234", 1},
        {{"LZR10234\r>"}, 1, "LZR10234", 1},
        {{"\r>", "\r>", "\rLZR1\r>"}, 1, "LZR1", 3},  // only the prompt: asked again
        {{"\rUnknown Error\r>", "\r>", "\r\r\n\r>"}, -30, "", 3},
        {{"\rABCDEFGHIJKLMNOPQRSTUVWXYZ\r>"}, 1, "ABCDEFGHIJ", 1},  // cut to the capacity
        {{"\r12 \"quoted\" text\r>"}, 1, "12 \"quoted", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front());
        vexa::sim::ScriptedDevice& s = ConnectedScripted();
        for (const std::string& a : c.answers)
            s.reply(a);
        // Ten x's fill the buffer so leftovers would show. The empty expected value in the failing
        // case proves the buffer is cleared. Capacity 10 keeps the eleventh byte for the
        // terminator.
        char value[11] = "xxxxxxxxxx";
        EXPECT_EQ(proto->GetValueString("get -sn", 2000, value, 10), c.result);
        EXPECT_STREQ(value, c.value);
        EXPECT_EQ(Wire(), std::vector<std::string>(c.exchanges, "get -sn\r"));
    }
    EXPECT_TRUE(Logged("GetValueString found a leading prompt character executing command \"get -sn\" ("));
    EXPECT_TRUE(Logged("GetValueString found get -sn \"LZR10234\" ("));
}

// GetValueLong reads a signed number after the first CR, or from the start when there is none.
// Three unusable answers, including 99999999999, give -30.
TEST_F(ChecksTest, ValueLongAnswerShapes)
{
    struct Case {
        std::vector<std::string> answers;
        int result;
        long value;
    };
    const Case cases[] = {
        {{"\r45\r>"}, 1, 45},
        {{"\r\n-12\r>"}, 1, -12},
        {{"7>"}, 1, 7},  // no carriage return: read from the start
        {{"\rtwelve\r>", "\rtwelve\r>", "\r99999999999\r>"}, -30, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front());
        vexa::sim::ScriptedDevice& s = ConnectedScripted();
        for (const std::string& a : c.answers)
            s.reply(a);
        long value = -1;
        EXPECT_EQ(proto->GetValueLong("get -tau", 2000, &value), c.result);
        EXPECT_EQ(value, c.value);
    }
    // A null out pointer gives -10, as with DPCheckBattery.
    EXPECT_EQ(proto->GetValueLong("get -tau", 2000, nullptr), -10);
}

}  // namespace
