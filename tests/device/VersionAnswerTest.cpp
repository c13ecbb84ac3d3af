// The classifier of one "get -ver" answer, on its own: what each kind of answer stands for.

#include "device/AnswerScan.h"
#include "device/DeviceTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace dev = vexa::device;
using V = dev::VersionVerdict;

// One row: the read's return code and answer text go in, and the expected verdict and status come
// out.
struct Case {
    const char* what;
    int rc;
    std::string answer;
    V verdict;
    int status;
};

// The answer text is judged before the return code, so a version line gives status 1 even with rc
// -34. Silence and failures with no usable text pass the return code through as the status.
TEST(VersionAnswer, EachKindOfAnswer)
{
    const Case cases[] = {
        {"version", 12, "\rZR30 2.14\r>", V::Version, 1},
        {"error answer with a version", -34, "\rZR30 2.14\r>", V::Version, 1},
        {"one character and a prompt", 2, "x>", V::Relay, -32},
        {"bare carriage return", 1, "\r", V::Empty, -30},
        {"bare prompt", 1, ">", V::Empty, -30},
        {"version line without its end", 10, "\rZR30 2.14", V::CutOff, -30},
        {"a point but no version", 8, "\rabc.def\r>", V::Unreadable, -30},
        {"major version alone", 8, "\rZR30 1\r.>", V::Unreadable, -30},
        {"loader connected", 6, "\r+VBSL\r", V::LoaderRunning, -80},
        {"plus too short", 4, "\r+X\r", V::Plus, -30},
        {"plus not first", 6, "\rA+BC\r", V::Plus, -30},
        {"loader waiting", 3, "\r$\r", V::LoaderWaiting, -81},
        {"refused", -34, "\rUnsupported\r>", V::Refused, -34},
        {"something else", 8, "\rhello\r>", V::Undecipherable, -30},
        {"silence", -21, "", V::Silent, -21},
        {"empty answer", -31, "\r\r>", V::Failed, -31},
        {"closed port", -5, "", V::Failed, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dev::VersionAnswer a = dev::ClassifyVersionAnswer(c.rc, c.answer);
        EXPECT_EQ(a.verdict, c.verdict);
        EXPECT_EQ(a.status, c.status);
    }
}

// The version number is the major times 100 plus the minor as two digits: "2.14" gives 214, "1.2"
// gives 120 and "3.05" gives 305. The logger type comes from the first word in upper case, and an
// unknown word gives Unknown.
TEST(VersionAnswer, VersionLineFields)
{
    struct Line {
        std::string answer;
        std::string text;
        int32_t number;
        int8_t type;
    };
    const Line lines[] = {
        {"\r\rZR30 2.14\r>", "ZR30 2.14", 214, dev::LoggerType::Zr30},
        {"\rzr30 1.2\r>", "zr30 1.2", 120, dev::LoggerType::Zr30},  // the word is matched in upper case
        {"\rNIMBO_CAL 3.05 build 7\r>", "NIMBO_CAL 3.05 build", 305, dev::LoggerType::Calibrator},
        {"\rXYZ 1.00\r>", "XYZ 1.00", 100, dev::LoggerType::Unknown},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.answer);
        // The answer's length is passed as a successful return code.
        const dev::VersionAnswer a = dev::ClassifyVersionAnswer(static_cast<int>(l.answer.size()), l.answer);
        ASSERT_EQ(a.verdict, V::Version);
        EXPECT_EQ(a.versionText, l.text);
        EXPECT_EQ(a.versionNumber, l.number);
        EXPECT_EQ(a.loggerType, l.type);
    }
}

}  // namespace
