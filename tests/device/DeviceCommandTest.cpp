// The one exchange of the command protocol: attempts, answers and what the caller gets back.

#include "DeviceFixture.h"

#include <array>

using vexa::test::DeviceFixture;
using vexa::test::Sent;

namespace {

class DeviceCommandTest : public DeviceFixture {
protected:
    // Each test starts with a scripted device on an opened SIM1 port at 9600; the assert stops the
    // test if the open does not return 1.
    void SetUp() override
    {
        script = &StartScripted();
        ASSERT_EQ(proto.DSOpen("SIM1", 9600), 1);
    }
    // The buffer is filled with 0x7F first, so the checks on the answer and its closing zero see
    // only what DeviceCommand wrote; answerSize goes in as the room in the buffer and comes back
    // as the answer's length, and 400 is the wait in milliseconds.
    int Command(const char* text, int size = 32, char terminator = '>')
    {
        buffer.fill('\x7F');
        answerSize = size;
        return proto.DeviceCommand(text, terminator, 400, buffer.data(), &answerSize, &elapsed);
    }
    std::string answer() const { return std::string(buffer.data(), static_cast<std::size_t>(answerSize)); }

    vexa::sim::ScriptedDevice* script = nullptr;
    std::array<char, 64> buffer{};
    int answerSize = 0;
    int elapsed = 0;
};

TEST_F(DeviceCommandTest, AnswerOutcomes)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;  // one per attempt; "" is silence
        int result;
        int attempts;
        std::string answer;
    };
    // A positive result is the answer's length, e.g. 12 for "\rZR30 2.14\r>"; negative results are
    // error codes. Error, help and Unsupported replies are sent again up to three attempts, while
    // an echoed command ends the exchange after one.
    const Case cases[] = {
        {"answer", {"\rZR30 2.14\r>"}, 12, 1, "\rZR30 2.14\r>"},
        {"echo stops at once", {"get -ver\r\r>"}, -32, 1, ""},
        {"empty answer", {"\r\r>"}, -31, 1, "\r\r>"},
        {"error retried, then answer", {"\rERROR\r>", "\rZR30 2.14\r>"}, 12, 2, "\rZR30 2.14\r>"},
        {"help line retried", {"\r? commands\r>", "\r? commands\r>", "\r? commands\r>"}, -34, 3, "\r? commands\r>"},
        {"unsupported retried", {"\rUnsupported\r>", "\rUnsupported\r>", "\rUnsupported\r>"}, -34, 3,
         "\rUnsupported\r>"},
        {"silent after an error", {"\rERROR\r>", "", ""}, -22, 3, ""},
        {"silent then answer", {"", "\rZR30 2.14\r>"}, 12, 2, "\rZR30 2.14\r>"},
        {"every attempt silent", {"", "", ""}, -21, 3, ""},
        {"answer without prompt", {"\rZR30 2.14\r"}, 11, 1, "\rZR30 2.14\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the record lets Wire() count only this case's attempts.
        link->clearRecord();
        for (const std::string& r : c.replies)
            script->reply(r);
        EXPECT_EQ(Command("get -ver\r"), c.result);
        EXPECT_EQ(answer(), c.answer);
        EXPECT_EQ(answerSize, static_cast<int>(c.answer.size()));
        // Even a failed exchange, with length 0, must leave a zero over the 0x7F fill.
        EXPECT_EQ(buffer[static_cast<std::size_t>(answerSize)], '\0');
        EXPECT_EQ(Wire(), std::vector<std::string>(static_cast<std::size_t>(c.attempts), "get -ver\r"));
    }
    EXPECT_TRUE(logged("SIM1: DeviceCommand is hearing echoed commands -- device is broken? Relay active?"));
    EXPECT_TRUE(logged("SIM1: DeviceCommand: device returned empty answer"));
}

TEST_F(DeviceCommandTest, SilentAttemptsFollowTheWaitTheReadAndAPause)
{
    EXPECT_EQ(Command("get -ver\r"), -21);
    // Each attempt: the 400 ms wait (polled every 100 ms), one more read, then 50 ms.
    const std::vector<Sent> expected = {{0, "get -ver\r"}, {650, "get -ver\r"}, {1300, "get -ver\r"}};
    EXPECT_EQ(SentCommands(), expected);
    EXPECT_EQ(elapsed, 1950);
}

TEST_F(DeviceCommandTest, ExtraTimeOutLengthensEveryWait)
{
    NIMBO_Protocol::Config config;
    // With one attempt, the 1000 extra milliseconds stretch the 400 ms wait far enough to catch a
    // reply at 1200 ms, which is then the elapsed time.
    config.serialTries = 1;
    config.extraTimeoutMs = 1000;
    ASSERT_EQ(proto.ConfigureProtocol(&config, 1), 1);
    script->reply("\rZR30 2.14\r>", 1200);  // later than the command's own 400 ms
    EXPECT_EQ(Command("get -ver\r"), 12);
    EXPECT_EQ(elapsed, 1200);
}

TEST_F(DeviceCommandTest, LongAnswerIsCutToTheBufferAndLogged)
{
    script->reply("\rABCDEFGHIJKLMNOPQR\r>");
    // Room for 10 keeps 9 characters and the zero, "\rABCDEFGH", yet the result is the full
    // answer's 21 bytes; the log counts the 12 left over, 21 minus 9.
    EXPECT_EQ(Command("get -site\r", 10), 21);
    EXPECT_EQ(answer(), "\rABCDEFGH");
    EXPECT_TRUE(logged("DeviceCommand got 12 more bytes than expected (get -site\r)"));
}

TEST_F(DeviceCommandTest, BinaryAnswerEndsAtItsFirstZeroByte)
{
    // The line is text: a zero byte ends it, and the prompt behind it is never seen.
    script->reply(std::string("\rAB\0CD\r>", 8));
    // The result 3 is the length of "\rAB", the text before the zero byte.
    EXPECT_EQ(Command("get -site\r"), 3);
    EXPECT_EQ(answer(), "\rAB");
}

TEST_F(DeviceCommandTest, ClosedPortPassesTheSerialCodeThrough)
{
    // After the port is closed the write fails, and its code -21 comes back unchanged, the same
    // code as an exchange where every attempt was silent.
    proto.DSClose();
    EXPECT_EQ(Command("get -ver\r"), -21);
    EXPECT_TRUE(logged("DeviceCommand got unexpected response (-21) from DCommWrite"));
}

TEST_F(DeviceCommandTest, ConfigurationIsCheckedBeforeItIsTaken)
{
    struct Case {
        uint32_t serialTries, radioTries;
        int8_t echo;
        uint32_t extra;
        int result;
        uint32_t serialAfter, radioAfter;
    };
    // A rejected row returns -11 and leaves the defaults of 3 serial and 5 radio tries, so no part
    // of a bad configuration is taken; zero tries also mean the defaults, and 30000 ms is the
    // largest extra time-out taken.
    const Case cases[] = {
        {0, 0, 0, 0, 1, 3, 5},           // zero means the defaults
        {12, 1, 3, 30000, 1, 12, 1},     // the limits
        {13, 5, 0, 0, -11, 3, 5},        // too many serial tries
        {3, 13, 0, 0, -11, 3, 5},        // too many radio tries
        {3, 5, 4, 0, -11, 3, 5},         // echo mode
        {3, 5, -1, 0, -11, 3, 5},        // echo mode
        {3, 5, 0, 30001, -11, 3, 5},     // extra time-out
    };
    for (const Case& c : cases) {
        // A fresh protocol per case means each read-back is compared against untouched defaults,
        // not an earlier case's values.
        NIMBO_Protocol fresh(&log);
        NIMBO_Protocol::Config config;
        config.serialTries = c.serialTries;
        config.radioTries = c.radioTries;
        config.echoMode = c.echo;
        config.extraTimeoutMs = c.extra;
        EXPECT_EQ(fresh.ConfigureProtocol(&config, 1), c.result);
        NIMBO_Protocol::Config out;
        // A second argument of 0 reads the current configuration into out instead of setting it.
        EXPECT_EQ(fresh.ConfigureProtocol(&out, 0), 1);
        EXPECT_EQ(out.serialTries, c.serialAfter);
        EXPECT_EQ(out.radioTries, c.radioAfter);
        EXPECT_EQ(fresh.CurrentTries(), c.serialAfter);
    }
}

}  // namespace
