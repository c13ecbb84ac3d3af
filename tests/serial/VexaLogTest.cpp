/*
 * Tests VexaLog against a file in a temporary folder, with a virtual clock fixed at one instant
 * and TZ set to UTC so every time stamp is known in advance. It covers the line format, filtering
 * by level, which levels are accepted, FileSize before and after writing, appending to an existing
 * file, and how KeepTail cuts a file down to its last full lines.
 */
#include "serial/Clock.h"
#include "TempDir.h"
#include "serial/VexaLog.h"
#include "sim/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using vexa::test::readFile;

namespace {

class VexaLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TZ is set before any message is logged, so the fixed clock prints as the UTC time in the
        // expected lines on any machine.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void WriteFile(const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    vexa::test::TempDir dir;
    std::string path = dir.path("Hygrel 8 LZR Firmware Updater.errors.txt");
    // 5 March 2026, 09:07:03 UTC
    vexa::sim::VirtualClock clock{1772701623};
    vexa::ScopedClock useClock{clock};
};

TEST_F(VexaLogTest, WritesTimeStampSourceAndMessageAsOneLine)
{
    VexaLog log(path, 30);
    // The device text contains % sequences but is passed as an argument, so it is printed as it
    // stands and never read as a format string.
    const std::string device = "100% %s %n";  // device text goes in as an argument
    const int n = log.LogMessage(1, "COM3", "DPCheckBattery: %d%% battery (%s)", 87, device.c_str());
    const std::string expected = "5 Mar 2026 9:07:03 - COM3: DPCheckBattery: 87% battery (100% %s %n)\r\n";
    EXPECT_EQ(readFile(path), expected);
    // The return value is the number of bytes written, including the "\r\n".
    EXPECT_EQ(n, static_cast<int>(expected.size()));

    log.LogMessage(10, "VexaBSL", "second");
    EXPECT_EQ(readFile(path), expected + "5 Mar 2026 9:07:03 - VexaBSL: second\r\n");
}

TEST_F(VexaLogTest, TimeStampHasNoLeadingZeroOnDayAndHour)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    EXPECT_EQ(VexaLog::FormatTimeStamp(t), "5 Mar 2026 9:07:03");
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 0;
    EXPECT_EQ(VexaLog::FormatTimeStamp(t), "31 Dec 2026 23:59:00");
}

// A message is written only when its level is no higher than the log level. A log level of 0
// writes nothing, not even level-1 messages.
TEST_F(VexaLogTest, MessageIsWrittenOnlyUpToTheLogLevel)
{
    struct Case {
        uint32_t logLevel;
        uint32_t messageLevel;
        bool written;
    };
    const Case cases[] = {
        {30, 40, false}, {30, 30, true}, {30, 10, true}, {30, 1, true},
        {1, 30, false},  {1, 10, false}, {1, 1, true},   {0, 1, false},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        VexaLog log(path, c.logLevel);
        const int n = log.LogMessage(c.messageLevel, "src", "text");
        EXPECT_EQ(n > 0, c.written) << "log " << c.logLevel << " message " << c.messageLevel;
        EXPECT_EQ(log.FileSize() > 0, c.written);
    }
}

// Only 0, 1, 10, 30 and 40 are accepted. SetLevel with any other value returns false and keeps the
// current level, while the constructor falls back to level 1.
TEST_F(VexaLogTest, OnlyTheKnownLevelsAreAccepted)
{
    VexaLog log(path, 30);
    for (uint32_t bad : {2u, 20u, 31u, 41u}) {
        EXPECT_FALSE(log.SetLevel(bad));
        EXPECT_EQ(log.Level(), 30u);
        EXPECT_EQ(VexaLog(path, bad).Level(), 1u) << bad;
    }
    for (uint32_t good : {0u, 1u, 10u, 30u, 40u}) {
        EXPECT_TRUE(log.SetLevel(good));
        EXPECT_EQ(log.Level(), good);
    }
}

// FileSize is negative while the file does not exist, and afterwards it equals the file's byte
// count.
TEST_F(VexaLogTest, MissingFileHasNegativeSizeUntilTheFirstMessage)
{
    VexaLog log(path, 30);
    EXPECT_LT(log.FileSize(), 0);
    log.LogMessage(1, "x", "y");
    EXPECT_EQ(log.FileSize(), static_cast<int>(readFile(path).size()));
}

// Opening a log appends to an existing file and does not truncate it.
TEST_F(VexaLogTest, EarlierLinesStayWhenTheLogIsCreatedAgain)
{
    WriteFile("old line\r\n");
    VexaLog log(path, 30);
    log.LogMessage(1, "x", "new");
    EXPECT_EQ(readFile(path).rfind("old line\r\n", 0), 0u);
}

// If the file cannot be created, LogMessage returns 0 and KeepTail returns false.
TEST_F(VexaLogTest, UnwritableFileWritesNothing)
{
    VexaLog log(dir.path("no/such/folder/log.txt"), 30);
    EXPECT_EQ(log.LogMessage(1, "x", "y"), 0);
    EXPECT_LT(log.FileSize(), 0);
    EXPECT_FALSE(log.KeepTail(10));
}

// A 32767-byte file is already under the 32768 limit, so it is left byte for byte as it was.
TEST_F(VexaLogTest, KeepTailOfAShortFileChangesNothing)
{
    const std::string text(32767, 'a');
    WriteFile(text);
    VexaLog log(path, 30);
    EXPECT_TRUE(log.KeepTail(32768));
    EXPECT_EQ(readFile(path), text);
}

// The cut point is the file size minus the limit, here 40000 − 32768 = 7232. The kept text starts
// just after the first '\n' at or after that point. KeepTail also removes its ".temp" working
// file.
TEST_F(VexaLogTest, KeepTailStartsAtTheFirstFullLineOfTheTail)
{
    std::string text;
    for (int i = 0; text.size() < 40000; ++i)
        text += "line " + std::to_string(i) + " of the diagnostic log\r\n";
    text.resize(40000);
    WriteFile(text);
    VexaLog log(path, 30);
    ASSERT_TRUE(log.KeepTail(32768));

    const std::string kept = readFile(path);
    EXPECT_LE(kept.size(), 32768u);
    const std::size_t cut = text.size() - 32768;
    const std::size_t lineStart = text.find('\n', cut) + 1;
    EXPECT_EQ(kept, text.substr(lineStart));
    EXPECT_EQ(kept.rfind("line ", 0), 0u);
    EXPECT_FALSE(std::ifstream(path + ".temp").good());
}

// The last 32768 bytes are all 'y' with no line feed, so there is no line start to keep from and
// the file ends up empty.
TEST_F(VexaLogTest, KeepTailWithoutLineFeedInTheTailLeavesAnEmptyFile)
{
    WriteFile(std::string(100, 'x') + "\n" + std::string(40000, 'y'));
    VexaLog log(path, 30);
    EXPECT_TRUE(log.KeepTail(32768));
    EXPECT_EQ(readFile(path), "");
}

// The file is 57 bytes and the limit 10, so the cut is at 47. The first '\n' from there is at 50,
// so "kept\r\n" remains and the old ".temp" contents play no part.
TEST_F(VexaLogTest, KeepTailIgnoresATemporaryFileLeftByAnInterruptedRun)
{
    WriteFile(std::string(50, 'a') + "\nkept\r\n");
    std::ofstream(path + ".temp", std::ios::binary) << "stale bytes";
    VexaLog log(path, 30);
    EXPECT_TRUE(log.KeepTail(10));
    EXPECT_EQ(readFile(path), "kept\r\n");
}

}  // namespace
