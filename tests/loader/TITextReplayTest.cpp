// Nasty inputs through the fuzz target's entry point, so that every build runs them (the fuzz
// target itself needs clang); then the fuzz seeds.

#include "TITextFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Replay(const std::string& input)
{
    // The test has no expectations of its own. It relies on what ConvertOneTIText checks for each
    // input.
    vexa::fuzz::ConvertOneTIText(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string Repeat(const std::string& part, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += part;
    return s;
}

TEST(TITextReplayTest, NastyInputsKeepTheConvertersPromises)
{
    std::string thousands;  // 5000 one-byte sections, each padded to a word
    for (int i = 0; i < 5000; ++i) {
        char line[32];
        // The addresses step by 4 from 0x10000, each followed by a single byte.
        std::snprintf(line, sizeof line, "@%X\n%02X\n", 0x10000 + 4 * i, i & 0xFF);
        thousands += line;
    }
    // The literal holds NUL bytes. Building the string with an explicit length of sizeof - 1 keeps
    // them and drops only the final terminator.
    static constexpr char kNuls[] = "@8000\n\0\0\0\n@FFE0\n00 00\nq";
    // The inputs include empty and cut-off text, addresses at the top of five digits and one of
    // 100000 digits, and 33 vector bytes. They also include repeated vector sections, thousands of
    // sections with and without the final "q", and bytes above 0x7F.
    const std::string inputs[] = {
        "",
        "@",
        "q",
        "@q",
        "@\nq",
        "@0\nq",
        "@0\n\nq",
        "@FFE0\nq",
        "@FFE0\n0",
        "@FFE0\n00q",
        "@FFE0\n00 0q",
        "@FFFFF\nFF\n@FFE0\n00 00\nq",
        "@FFFFE\nFF\n@FFE0\n00 00\nq",
        std::string(kNuls, sizeof kNuls - 1),
        "@" + std::string(100000, 'F') + "\nq",
        "@0\n" + Repeat("AB ", 100000) + "@FFE0\n00 00\nq",
        "@FFE0\n" + Repeat("00 ", 33) + "\nq",
        Repeat("@FFE0\n00 00\n", 1000) + "q",
        "@FFE0\n00 00\n" + thousands + "q",
        "@FFE0\n00 00\n" + thousands,
        Repeat("\xff\xfe@", 1000) + "q",
    };
    for (const std::string& input : inputs)
        Replay(input);
}

TEST(TITextReplayTest, FuzzSeedsKeepTheConvertersPromises)
{
    // The seeds directory is fixed at build time. It must exist, and the final check fails the
    // test if it yields no seed.
    const std::filesystem::path seeds = VEXA_TITEXT_SEEDS;
    ASSERT_TRUE(std::filesystem::is_directory(seeds)) << seeds;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        Replay(content.str());
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
