// Nasty bodies through the fuzz target's entry point, so that every build runs them (the fuzz
// target itself needs clang); then the fuzz seeds.

#include "VersionBodyFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Feeds hand-picked malformed version bodies, and then every file in the seed directory, through
// ParseOneVersionBody, the fuzz target's entry function, so that ordinary gtest builds exercise
// it. The tests set no expectations on results beyond the seed count, so any checks live inside
// ParseOneVersionBody, and a crash also fails the run.
void replay(const std::string& input)
{
    vexa::fuzz::ParseOneVersionBody(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

TEST(VersionBodyReplayTest, NastyBodiesKeepTheParsersPromises)
{
    // The string holds NUL bytes. Building the input with sizeof minus one keeps them, where
    // constructing from a plain char pointer would stop at the first NUL.
    static constexpr char kNul[] = "2.14\0\nhttp://h.example/a\0b";
    const std::string inputs[] = {
        "",
        "http",
        "\nhttp",
        "2\nhttp",
        "2\nhttp://",
        "2\nhttp://h",
        "2\nhttps://h.example/" + std::string(5000, '%'),
        "2.14\r\nhttp://h.example/a.exe" + std::string(2000, ' ') + "x",
        std::string(100000, '9') + "\nhttp://h.example/a",
        "9" + std::string(400, '0') + ".5\nhttp://h.example/a",
        "2147483647\nhttp://h.example/a",
        "21474836.48\nhttp://h.example/a",
        ".\nhttp://h.example/a",
        "nan\nhttp://h.example/a",
        "inf\nhttp://h.example/a",
        "2.14\nhttp://h\xc3\xa9.example/\xff\xfe",
        "2.14\nhttp://[::1]:99999/a",
        std::string(kNul, sizeof kNul - 1),
    };
    for (const std::string& input : inputs)
        replay(input);
}

TEST(VersionBodyReplayTest, FuzzSeedsKeepTheParsersPromises)
{
    // VEXA_VERSION_BODY_SEEDS is a path supplied by the build.
    const std::filesystem::path seeds = VEXA_VERSION_BODY_SEEDS;
    ASSERT_TRUE(std::filesystem::is_directory(seeds)) << seeds;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        replay(content.str());
        ++replayed;
    }
    // Fails if the directory is empty, so the test cannot pass without replaying anything.
    EXPECT_GT(replayed, 0);
}

}  // namespace
