// Nasty sensor replies through the fuzz target's entry point, so that every build runs them (the
// fuzz target itself needs clang); then the fuzz seeds.

#include "SDIReplyFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Replay(const std::string& reply)
{
    vexa::fuzz::ReadOneSDIReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
}

TEST(SdiReplayTest, NastyRepliesKeepTheReadersPromises)
{
    const std::string replies[] = {
        "",
        "0",
        "\r",
        "0\r",
        "0 ",
        "013HALVERN Q7E   35",           // ends just before the last version digit
        "013HALVERN Q7E   356",          // ends on it, no carriage return
        "013HALVERN Q7E   \r\n356",      // digits after the line
        "013HALVERN Q7E   3a6\r\n",
        "013" + std::string(300, 'Q') + "\r\n",
        "0 -1",
        "0-1",
        "0 -1\r-1\r",
        "-1 -1 -1\r",
        "0 1e-1 -1e-1 -1\r\n",
        "0 999\r\n",
        "0 256\r\n",
        "0 \x7f\r\n",
        "0 \xff\xfe\r\n",
        std::string("0 \0z\r\n", 6),
        std::string(1000, '\r'),
        "0 " + std::string(600, '9') + "\r\n",
        "0 1 2 3 4 5 6 7 8 9\r\n",
        "0 1e38 -1e38 1e38 0 1e38 1e38 0 0 1\r\n",
        "0 inf nan 1 2 3 4 5 6 7\r\n",
        "0 0x10 1 2 3 4 5 6 7 8\r\n",
        "0 1 1.44832 1.91683 2.35961 2.991",
        "0ERROR\r\n",
        "0No BSL\r\n",
    };
    for (const std::string& r : replies)
        Replay(r);
}

TEST(SdiReplayTest, Seeds)
{
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VEXA_SDI12_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        Replay(text.str());
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
