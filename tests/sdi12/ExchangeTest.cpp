// The one exchange with a sensor: wake character, recovery and attempts, on the wire and the clock.

#include "SdiFixture.h"
#include "sim/sdi12/SensorProfiles.h"

#include <array>
#include <optional>

using vexa::test::SdiFixture;
using vexa::test::Wire;

namespace {

using Behaviour = vexa::sim::sdi12::Sdi12Sensor::Behaviour;
using vexa::sim::sdi12::sensorOf;

// A Q7E 3.56 that answers "?X8!" with its type after 40 ms.
vexa::sim::sdi12::Sdi12Sensor::Options q7e(Behaviour behaviour = Behaviour::Normal)
{
    // The arguments of sensorOf are the type letter, the six-character model field and the
    // version.
    auto o = sensorOf("z", "Q7E   ", 356);
    o.behaviour = behaviour;
    return o;
}

// A command that draws nothing: the wait for its carriage return (2000 ms, polled), then the
// recovery's three breaks 30 ms apart and "?!".
const std::vector<Wire> kFirstAttemptUnanswered = {
    {0, "|"}, {175, "?X8!"}, {2375, "|"}, {2405, "|"}, {2435, "|"}, {2465, "?!"},
};

class ExchangeTest : public SdiFixture {
protected:
    int Send(const char* command, int capacity = 64)
    {
        // With 0x7F in every byte, a test can tell the bytes that the call wrote, and its
        // terminating '\0', from the ones it left alone.
        buffer.fill('\x7F');
        // size goes in as the capacity and comes back as the number of bytes stored, which can be
        // less than the value returned.
        size = capacity;
        return sdi.SDISendCommand(command, buffer.data(), &size, &elapsed);
    }
    // Uses the size that came back, so only the stored bytes are compared.
    std::string reply() const { return std::string(buffer.data(), static_cast<std::size_t>(size)); }
    // The sensor answers "?X8!" with these replies in turn ("" is silence), then as itself.
    void X8Replies(std::vector<std::string> replies)
    {
        // The lambda owns the replies and a counter, and it is mutable so that n advances with
        // each "X8". Any other command, or an "X8" after the list ends, returns nullopt and lets
        // the sensor answer as itself.
        sensor().intercept = [replies = std::move(replies), n = std::size_t{0}](
                                 const std::string& body) mutable -> std::optional<std::string> {
            if (body != "X8" || n >= replies.size())
                return std::nullopt;
            return replies[n++];
        };
    }

    // Big enough for the largest capacity that any case passes, which is 300.
    std::array<char, 300> buffer{};
    int size = 0;
    int elapsed = 0;
};

TEST_F(ExchangeTest, WakeCharacterThenCommandThenReply)
{
    Start(q7e());
    EXPECT_EQ(Send("?X8!"), 5);
    EXPECT_EQ(reply(), "0 z\r\n");
    EXPECT_EQ(size, 5);
    // Timing: the wake character at 0, the command 175 ms later, and the reply 40 ms after that,
    // so 175 + 40 = 215.
    EXPECT_EQ(elapsed, 215);
    EXPECT_EQ(WireLog(), (std::vector<Wire>{{0, "|"}, {175, "?X8!"}}));
    EXPECT_EQ(sdi.Response(), "0 z\r\n");
    EXPECT_TRUE(logged("VexaSDI12: SDISendCommand sent \"?X8!\""));
    EXPECT_TRUE(logged("VexaSDI12: SDISendCommand recieved \"0 z"));
}

TEST_F(ExchangeTest, NeverAnsweringSensorEndsAfterTheFirstRecovery)
{
    Start(q7e(Behaviour::Silent));
    // Since the recovery's "?!" also goes unanswered, no further attempt is made and the result is
    // -21 instead of running out of attempts.
    EXPECT_EQ(Send("?X8!"), -21);
    EXPECT_EQ(WireLog(), kFirstAttemptUnanswered);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(buffer[0], '\0');
    // The last write, "?!", is at 2465, and waiting in vain for its answer brings the total to
    // 3165, which is 700 ms more.
    EXPECT_EQ(elapsed, 3165);
}

TEST_F(ExchangeTest, QueryOnlySensorRunsOutOfAttemptsAlternatingTheWakeCharacter)
{
    Start(q7e(Behaviour::QueryOnly));
    // Every recovery shows a sensor is there, so attempts go on until they run out: five "?X8!" in
    // all, and then -22.
    EXPECT_EQ(Send("?X8!"), -22);
    // Each recovery's "?!" is answered after 40 ms; the next attempt follows at once, with the
    // wake character every other time.
    std::vector<Wire> expected = kFirstAttemptUnanswered;
    const std::vector<Wire> rest = {
        {2505, "?X8!"},                                                      // attempt 1: no "|"
        {4705, "|"}, {4735, "|"}, {4765, "|"}, {4795, "?!"},
        {4835, "|"}, {5010, "?X8!"},                                         // attempt 2
        {7210, "|"}, {7240, "|"}, {7270, "|"}, {7300, "?!"},
        {7340, "?X8!"},                                                      // attempt 3
        {9540, "|"}, {9570, "|"}, {9600, "|"}, {9630, "?!"},
        {9670, "|"}, {9845, "?X8!"},                                         // attempt 4
        {12045, "|"}, {12075, "|"}, {12105, "|"}, {12135, "?!"},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(WireLog(), expected);
    EXPECT_EQ(size, 0);
    // The last "?!" is at 12135 and its answer comes 40 ms later, so elapsed is 12175.
    EXPECT_EQ(elapsed, 12175);
}

TEST_F(ExchangeTest, SecondAttemptGoesWithoutTheWakeCharacter)
{
    Start(q7e());
    // Only the first "?X8!" is silent. The recovery is answered by the sensor itself, and the
    // retry at 2505, sent without the wake character, gets the real reply.
    X8Replies({""});
    EXPECT_EQ(Send("?X8!"), 5);
    EXPECT_EQ(reply(), "0 z\r\n");
    std::vector<Wire> expected = kFirstAttemptUnanswered;
    expected.push_back({2505, "?X8!"});
    EXPECT_EQ(WireLog(), expected);
}

TEST_F(ExchangeTest, OneAttemptEndsAfterTheFirstRecovery)
{
    struct Case {
        const char* name;
        Behaviour behaviour;
        int result;
    };
    // The answer to "?!" shows that a sensor is there; it never stands in for the command's reply.
    const Case cases[] = {
        {"sensor answers only \"?!\"", Behaviour::QueryOnly, -22},
        {"sensor answers nothing", Behaviour::Silent, -21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(q7e(c.behaviour));
        // With one attempt, the exchange stops after the first recovery whatever that recovery
        // finds; its answer only picks -22 over -21.
        sdi.SetAttempts(1);
        // The clock keeps running across rows while each Start brings a new link, so the wire
        // times are measured from t0.
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(Send("?X8!"), c.result);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(WireLog(t0), kFirstAttemptUnanswered);
    }
}

TEST_F(ExchangeTest, WhatTheCallerGetsOfAReply)
{
    struct Case {
        const char* name;
        std::string sensorReply;
        int capacity;
        int result;
        std::string reply;
        const char* log;
    };
    // Two characters of address and blank, 300 digits and CR LF make 304 bytes, which is more than
    // the 256 that the reply is cut to.
    const std::string longLine = "0 " + std::string(300, '7') + "\r\n";
    // In the second row, the return value is the reply's full length of 14. The buffer of 6 holds
    // "0 123" and its '\0', and 14 - 5 = 9 bytes are reported as extra. With capacity 0, the
    // length is still returned but nothing is stored.
    const Case cases[] = {
        {"reply without carriage return", "0 z", 64, 3, "0 z", nullptr},
        {"reply longer than the buffer", "0 1234567890\r\n", 6, 14, "0 123",
         "DeviceCommand got 9 more bytes than expected (?X8!)"},
        {"no buffer room at all", "0 z\r\n", 0, 5, "", nullptr},
        {"reply longer than the sensor's 256 bytes", longLine, 300, 256, longLine.substr(0, 256), nullptr},
        {"zero byte ends the text", std::string("0 z\0q\r\n", 7), 64, 3, "0 z", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(q7e());
        X8Replies({c.sensorReply});
        EXPECT_EQ(Send("?X8!", c.capacity), c.result);
        EXPECT_EQ(reply(), c.reply);
        // Whenever there is room, the stored text is followed by '\0'. With capacity 0 no byte is
        // written, so the 0x7F fill stays in place.
        if (c.capacity > 0) {
            EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '\0');
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log));
        }
    }
}

TEST_F(ExchangeTest, FailuresBeforeAnyReply)
{
    Start(q7e());
    // A null or empty command, and an object without a protocol, all fail with -10 before any
    // buffer is used, which is why null buffers are accepted here.
    EXPECT_EQ(sdi.SDISendCommand(nullptr, nullptr, nullptr, nullptr), -10);
    EXPECT_EQ(sdi.SDISendCommand("", nullptr, nullptr, nullptr), -10);
    VexaSDI12 unattached(&log, nullptr);
    EXPECT_EQ(unattached.SDISendCommand("?!", nullptr, nullptr, nullptr), -10);

    // With the port closed, the first write fails, and the call gives -21 without a single byte
    // reaching the link.
    proto.DSClose();
    EXPECT_EQ(Send("?X8!"), -21);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(logged("SDISendCommand got unexpected response (-21) from DCommWrite"));
    EXPECT_TRUE(link->writes().empty());
}

}  // namespace
