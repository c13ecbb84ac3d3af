// Our TI-Text reading against an outside tool: random binaries written as TI-Text by srecord's
// srec_cat; the loaded image must hold exactly the bytes srec_cat reads back from the same file.

#include "TempDir.h"
#include "loader/VexaBSLHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using vexa::test::readFile;

namespace {

// The compared memory is 0x40000 bytes, enough for sections placed above 0x10000.
constexpr uint32_t kSpan = 0x40000;

// Formats an address as an srec_cat argument, such as 0xFFE0.
std::string Hex(uint32_t v)
{
    char s[16];
    std::snprintf(s, sizeof s, "0x%X", v);
    return s;
}

bool RunCommand(const std::string& command)
{
    // Standard error is merged into standard output. Success means the command returned status 0.
    return std::system((command + " 2>&1").c_str()) == 0;
}

// The held image as memory: code records and the vector table, 0xFF where nothing is.
std::vector<uint8_t> memoryOf(const VexaBSLHost& host)
{
    // The text is read as "@" followed by a five-digit address, or as a four-digit word. Word
    // "3412" puts 0x12 at the address and 0x34 after it. at() throws if a record runs past kSpan.
    std::vector<uint8_t> m(kSpan, 0xFF);
    const std::string_view text = host.ImageText();
    uint32_t a = 0;
    for (std::size_t p = 0; p < text.size();) {
        if (text[p] == '@') {
            a = static_cast<uint32_t>(std::stoul(std::string(text.substr(p + 1, 5)), nullptr, 16));
            p += 6;
            continue;
        }
        const auto word = static_cast<uint32_t>(std::stoul(std::string(text.substr(p, 4)), nullptr, 16));
        m.at(a) = static_cast<uint8_t>(word & 0xFF);
        m.at(a + 1) = static_cast<uint8_t>(word >> 8);
        a += 2;
        p += 4;
    }
    // The vectors are held apart from the text, so they are written over 0xFFE0 to 0xFFFF here.
    for (std::size_t i = 0; i < 16; ++i) {
        m[0xFFE0 + 2 * i] = static_cast<uint8_t>(host.Vectors()[i] & 0xFF);
        m[0xFFE0 + 2 * i + 1] = static_cast<uint8_t>(host.Vectors()[i] >> 8);
    }
    return m;
}

TEST(SrecordTest, LoadedImageHoldsTheBytesSrecCatReads)
{
    const std::string srecCat = VEXA_SREC_CAT;
    if (srecCat.empty())
        GTEST_SKIP() << "srec_cat (package srecord) is not installed";

    vexa::test::TempDir dir;
    // A fixed seed makes every run produce the same rounds.
    std::mt19937 engine(20261212);
    auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        std::string command = srecCat;
        // Ascending sections below and above the loader's flash, even starts, any length.
        uint32_t at = 0x4000;
        const int sections = 1 + static_cast<int>(rng() % 6);
        for (int s = 0; s < sections; ++s) {
            at += 2 * (1 + rng() % 0x800);
            // A section starting within 0x1000 of 0xFA00 is moved to just above 0x10000. Since a
            // section is at most 0x1000 long, none overlaps 0xFA00 to 0xFFFF.
            if (at + 0x1000 >= 0xFA00 && at < 0x10000)
                at = 0x10000 + 2 * (rng() % 0x100);
            // Every fourth round uses sections of 1 to 8 bytes. The other rounds use up to 0x1000
            // bytes.
            const uint32_t length = 1 + rng() % (round % 4 == 0 ? 8 : 0x1000);
            std::vector<char> bytes(length);
            for (char& b : bytes)
                b = static_cast<char>(rng());
            const std::string bin = dir.path("s" + std::to_string(s) + ".bin");
            std::ofstream(bin, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            command += " " + bin + " -binary -offset " + Hex(at);
            // This leaves a gap of at least one byte and rounds the next start up to even. For
            // example, 0x4002 with length 3 gives 0x4006.
            at += length + 1;
            at += at % 2;
        }
        // Some of the vectors.
        const uint32_t first = rng() % 16;
        // The count is capped by 16 - first, so the words stay inside the vector table.
        const uint32_t count = 1 + rng() % (16 - first);
        std::vector<char> words(2 * count);
        for (char& b : words)
            b = static_cast<char>(rng());
        const std::string vec = dir.path("vectors.bin");
        std::ofstream(vec, std::ios::binary).write(words.data(), static_cast<std::streamsize>(words.size()));
        command += " " + vec + " -binary -offset " + Hex(0xFFE0 + 2 * first);

        const std::string ti = dir.path("image.txt");
        ASSERT_TRUE(RunCommand(command + " -o " + ti + " -ti_txt"));
        const std::string back = dir.path("back.bin");
        // srec_cat fills every gap in 0 to kSpan with 0xFF, as memoryOf does, so the two buffers
        // line up byte for byte.
        ASSERT_TRUE(RunCommand(srecCat + " " + ti + " -ti_txt -fill 0xFF 0 " + Hex(kSpan) + " -o " + back + " -binary"));

        VexaBSLHost host(nullptr);
        ASSERT_EQ(host.BSLLoadTIFile(ti.c_str()), 1) << host.LoadFailure() << "\n" << readFile(ti).substr(0, 400);
        const std::string expected = readFile(back);
        ASSERT_EQ(expected.size(), kSpan);
        const std::vector<uint8_t> ours = memoryOf(host);
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin(),
                               [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
    }
}

}  // namespace
