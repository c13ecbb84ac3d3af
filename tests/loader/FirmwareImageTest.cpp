// The firmware image the loader host holds: the carried image and its check, loading TI-Text
// files, naming an image from its file name, and the dump.

#include "loader/CarriedImage.h"
#include "loader/TIText.h"
#include "TempDir.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

using vexa::test::readFile;

namespace {

// Opened in binary mode, and streaming a std::string writes all of its characters. A case built
// with embedded NUL bytes therefore reaches the file intact.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Everything the held image consists of, to show that a failed load changes none of it.
struct Held {
    std::string name;
    int version;
    uint8_t type;
    std::string text;
    uint32_t length;
    std::array<uint32_t, 16> vectors;
    bool fromFile;
    // The defaulted comparison covers every field. One EXPECT_EQ thus shows that a failed load
    // changed none of name, version, type, text, length, vectors or origin.
    bool operator==(const Held&) const = default;
};

// The image text is copied into an owned string, so the snapshot does not refer to the host's
// storage.
Held HeldImage(const VexaBSLHost& host)
{
    return {host.ImageName(), host.ImageVersion(),   host.ImageDeviceType(), std::string(host.ImageText()),
            host.ImageLength(), host.Vectors(), host.ImageFromFile()};
}

class FirmwareImageTest : public ::testing::Test {
protected:
    // Rereads the whole log on each call and searches it for the text anywhere.
    bool Logged(const std::string& text) const { return readFile(logPath).find(text) != std::string::npos; }

    vexa::test::TempDir dir;
    // Members are initialised in declaration order, so this order matters. The log path needs dir,
    // the log needs the path, and the host is given the log's address.
    std::string logPath = dir.path("image.errors.txt");
    VexaLog log{logPath, 30};
    VexaBSLHost host{&log};
};

TEST_F(FirmwareImageTest, CarriesTheBuildsImageWithItsRecordedFacts)
{
    // A zero constructor error means the carried image passed its check. A damaged record gives
    // -101 in the next test.
    EXPECT_EQ(host.ConstructorError(), 0);
    EXPECT_STREQ(host.ImageName(), "HY8LZR 2.14");
    EXPECT_EQ(host.ImageDeviceType(), 22);
    EXPECT_FALSE(host.ImageFromFile());
    // The upload's progress steps are built on these two numbers.
    EXPECT_EQ(host.ImageLength(), 255868u);
    EXPECT_EQ(host.ImageText().size(), 255868u);
    // The text's sum must equal the recorded one, and the length above is the recorded one too.
    EXPECT_EQ(vexa::CompactTextSum(host.ImageText()), 14066155);
    EXPECT_EQ(host.ImageText().substr(0, 6), "@08000");
    EXPECT_EQ(host.ImageText().find("@0FA00"), std::string_view::npos);
    EXPECT_EQ(host.Vectors()[15], 0x8000u);  // reset
    // A private copy, not the record itself.
    EXPECT_NE(static_cast<const void*>(host.ImageText().data()), static_cast<const void*>(vexa::kCarriedImage.text));
}

// Each case damages a fresh copy of the text or of the record, then builds a host from that
// record. Every case must end with constructor error -101.
TEST_F(FirmwareImageTest, ADamagedCarriedImageFailsItsCheck)
{
    struct Case {
        const char* what;
        void (*damage)(std::string& text, vexa::CarriedImage& record);
    };
    const Case cases[] = {
        {"one character changed", [](std::string& t, vexa::CarriedImage&) { t[1000] = t[1000] == '0' ? '1' : '0'; }},
        {"cut short", [](std::string& t, vexa::CarriedImage&) { t[200000] = '\0'; }},
        {"longer than recorded", [](std::string& t, vexa::CarriedImage& r) { r.length = static_cast<uint32_t>(t.size() - 1); }},
        {"recorded sum off by one", [](std::string&, vexa::CarriedImage& r) { r.sum += 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text(vexa::kCarriedImage.text, vexa::kCarriedImage.length);
        vexa::CarriedImage record = vexa::kCarriedImage;
        c.damage(text, record);
        // The record points at this iteration's copy, which outlives the host built from it on the
        // next line.
        record.text = text.c_str();
        VexaBSLHost damaged(&log, record);
        EXPECT_EQ(damaged.ConstructorError(), -101);
    }
}

// The table shows the naming rules. The directory part is dropped at either "/" or "\", and
// everything from ".txt" on is dropped. Only the last "-" before the version is shown as ".". For
// example, "RD-2-0-5.txt" gives "RD-2-0.5" with version 205, from the digits 2, 0 and 5. The
// leading word picks the type without regard to case. A long name is cut short and then has
// version 0.
TEST_F(FirmwareImageTest, NamesAnImageFromItsPath)
{
    struct Case {
        const char* path;
        const char* name;
        int type;
        int version;
    };
    const Case cases[] = {
        {"HY8LZR 2.14.txt", "HY8LZR 2.14", 22, 214},
        {"HY8LZR-2-14.txt", "HY8LZR-2.14", 22, 214},
        {"C:\\Firmware\\hy8lzr_2.14.txt", "hy8lzr_2.14", 22, 0},  // "_" ends the word, not the version
        {"/home/field/images/HY8LZR 2.14.txt", "HY8LZR 2.14", 22, 214},
        {"dir\\sub/Zr30-1-03.txt", "Zr30-1.03", 3, 103},
        {"FLOWMATE v3-1a.txt", "FLOWMATE v3.1a", 24, 31},
        {"RD-2-0-5.txt", "RD-2-0.5", 14, 205},
        {"HY8 2.3.txt.bak", "HY8 2.3", 15, 23},
        {"HY8LZR2.txt", "HY8LZR2", 0, 0},
        {"NIMBO-RX 1.00.txt", "NIMBO-RX 1.00", 0, 100},  // the word stops at "-": "NIMBO" is no model
        {"UNKNOWN 1.00.txt", "UNKNOWN 1.00", 0, 100},    // code 0 is never matched
        {"HY8LZR 99999999999999.txt", "HY8LZR 99999999999999", 22, 0},  // too many digits for a version
        {"HY8LZR 1234567890.txt", "HY8LZR 1234567890", 22, 1234567890},
        {"a-", "a-", 0, 0},
        {"-5", "-5", 0, 5},
        {"", "", 0, 0},
        {"X 1 2345678901234567890123456789012345678901234567890123456789012345.txt",
         "X 1 234567890123456789012345678901234567890123456789012345678901", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const VexaBSLHost::ImageNaming n = VexaBSLHost::NameFromPath(c.path);
        EXPECT_EQ(n.name, c.name);
        EXPECT_EQ(n.deviceType, c.type);
        EXPECT_EQ(n.version, c.version);
    }
}

TEST_F(FirmwareImageTest, LoadsAFileAndTakesItsNameTypeAndVersion)
{
    // The name HY8LZR-2.15, type 22 and version 215 all come from this file name.
    const std::string path = dir.path("HY8LZR-2-15.txt");
    WriteFile(path, "@8000\n12 34 56\n@FFFE\n00 80\nq\n");
    ASSERT_EQ(host.BSLLoadTIFile(path.c_str()), 1);
    // The address is padded to five digits. The bytes become little-endian words, so 12 34 turns
    // into 3412. The odd byte 56 is padded with FF as its high byte, giving FF56. The length is 6
    // + 4 + 4 = 14.
    EXPECT_EQ(host.ImageText(), "@080003412FF56");
    EXPECT_EQ(host.ImageLength(), 14u);
    // The @FFFE bytes set vector 15 and stay out of the text. Vector 0 was never given, so it
    // reads FFFF.
    EXPECT_EQ(host.Vectors()[15], 0x8000u);
    EXPECT_EQ(host.Vectors()[0], 0xFFFFu);
    EXPECT_STREQ(host.ImageName(), "HY8LZR-2.15");
    EXPECT_EQ(host.ImageDeviceType(), 22);
    EXPECT_EQ(host.ImageVersion(), 215);
    EXPECT_TRUE(host.ImageFromFile());
    EXPECT_TRUE(host.LoadFailure().empty());
    EXPECT_TRUE(Logged("VexaBSL: BSLLoadTIFile loaded file " + path + " ("));
}

TEST_F(FirmwareImageTest, AFailedLoadLeavesTheHeldImageAsItWas)
{
    // First a loaded image, so that "as it was" is not simply the carried one.
    const std::string good = dir.path("HY8 2.30.txt");
    WriteFile(good, "@8000\n01 02\n@FFE0\nE0 FF\nq\n");
    ASSERT_EQ(host.BSLLoadTIFile(good.c_str()), 1);
    const Held before = HeldImage(host);

    const std::string sparse = dir.path("huge.txt");
    {
        QFile f(QString::fromStdString(sparse));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("@8000\n");
        // A 3 GB sparse file takes almost no disk space but must be refused for its size. It gives
        // -60 and the "too large" message.
        ASSERT_TRUE(f.resize(qint64{3} << 30));  // 3 GB, sparse
    }
    struct Case {
        std::string path;
        std::string content;  // written unless empty
        int result;
        const char* logLine;  // empty: nothing logged
    };
    // The cases cover a file with no vector section, a file cut off in the middle of a byte, plain
    // text, binary bytes, addresses that go backwards, a missing file, a directory and the huge
    // file. Some of them log nothing; for those the test checks that the log grows by nothing.
    const Case cases[] = {
        {dir.path("HY8LZR 9.99.txt"), "@8000\n12 34\nq\n", -100, "is not a valid TI-Text file"},
        {dir.path("truncated.txt"), "@8000\n12 34\n@FFFE\n00 8", -100, ""},
        {dir.path("plain.txt"), "hello, world\nq\n", -100, ""},
        {dir.path("binary.txt"), std::string("@\x00\xff\x80q", 5), -100, "is not a valid TI-Text file"},
        {dir.path("backwards.txt"), "@9000\n01 02\n@8000\n03 04\n@FFFE\n00 80\nq\n", -100, "is not a valid TI-Text file"},
        {dir.path("missing.txt"), "", -ENOENT, "BSLLoadTIFile got error 2 trying to open datafile"},
        {dir.root(), "", -EISDIR, "BSLLoadTIFile failed with error -21"},
        {sparse, "", -60, "BSLLoadTIFile failed with error -60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty content means the path is used as it stands: absent, a directory, or the sparse
        // file.
        if (!c.content.empty())
            WriteFile(c.path, c.content);
        const std::string logBefore = readFile(logPath);
        EXPECT_EQ(host.BSLLoadTIFile(c.path.c_str()), c.result);
        EXPECT_EQ(HeldImage(host), before);
        EXPECT_FALSE(host.LoadFailure().empty());
        // Taking the log from its earlier size on isolates the lines this one load appended.
        const std::string added = readFile(logPath).substr(logBefore.size());
        if (std::string(c.logLine).empty())
            EXPECT_EQ(added, "");
        else
            EXPECT_NE(added.find(c.logLine), std::string::npos) << added;
    }
    // LoadFailure holds the message of the latest failure, which is the sparse file, the last
    // case.
    EXPECT_EQ(host.LoadFailure(), "the file is too large for a firmware image");
    // A null path gives -10.
    EXPECT_EQ(host.BSLLoadTIFile(nullptr), -10);
}

TEST_F(FirmwareImageTest, DumpListsRecordsInLinesOf32AndTheVectors)
{
    // One record of 40 characters (20 bytes), then one of 4 characters.
    std::string file = "@8000\n";
    for (int i = 0; i < 20; ++i)
        file += "0" + std::string(1, "0123456789ABCDEF"[i % 16]) + " ";
    file += "\n@FFE0\n";
    // Each pair "0i C0" sets vector i to 0xC00i. The @FFE0 section comes before @10000 in the
    // file, yet the dump lists the vectors last.
    for (int i = 0; i < 16; ++i)
        file += "0" + std::string(1, "0123456789ABCDEF"[i]) + " C0 ";
    file += "\n@10000\nAA BB\nq\n";
    const std::string path = dir.path("HY8LZR 3.00.txt");
    WriteFile(path, file);
    ASSERT_EQ(host.BSLLoadTIFile(path.c_str()), 1);

    const std::string dump = dir.path("dump.txt");
    ASSERT_EQ(host.BSLWriteTIFile(dump.c_str()), 1);
    // A record not a multiple of 32 characters long runs into the next address on the same line.
    EXPECT_EQ(readFile(dump),
              "@08000\n"
              "010003020504070609080B0A0D0C0F0E\n"
              "01000302@10000\n"
              "BBAA\n"
              "@FFE0\n"
              "C000C001C002C003C004C005C006C007\n"
              "C008C009C00AC00BC00CC00DC00EC00F\n");
    EXPECT_TRUE(Logged("VexaBSL: BSLWriteTIFile wrote file " + dump + " ("));

    // A listing, not a TI-Text file: reading it back is refused and changes nothing.
    const Held before = HeldImage(host);
    // The listing's vector lines hold 32 characters rather than byte pairs, and the load refuses
    // it with -100.
    EXPECT_EQ(host.BSLLoadTIFile(dump.c_str()), -100);
    EXPECT_EQ(HeldImage(host), before);
}

TEST_F(FirmwareImageTest, DumpOfTheCarriedImageAndWriteFailures)
{
    const std::string dump = dir.path("carried.txt");
    ASSERT_EQ(host.BSLWriteTIFile(dump.c_str()), 1);
    const std::string text = readFile(dump);
    EXPECT_EQ(text.substr(0, 7), "@08000\n");
    // Without its line feeds the listing is the image text, then the vector part.
    const std::size_t vectorsAt = text.rfind("\n@FFE0\n");
    ASSERT_NE(vectorsAt, std::string::npos);
    std::string records = text.substr(0, vectorsAt);
    std::erase(records, '\n');
    EXPECT_EQ(records, host.ImageText());
    // The vector listing ends in 8000, matching vector 15 of the carried image.
    EXPECT_EQ(text.substr(vectorsAt), "\n@FFE0\n801080148018801C802080248028802C\n"
                                      "803080348038803C8040804480488000\n");
    // A missing directory gives -ENOENT, which is logged as error 2. Writing to /dev/full fails
    // with ENOSPC, which is returned as -ENOSPC and logged as -28.
    EXPECT_EQ(host.BSLWriteTIFile(dir.path("no/such/folder/dump.txt").c_str()), -ENOENT);
    EXPECT_TRUE(Logged("BSLWriteTIFile got error 2 trying to open datafile"));
    EXPECT_EQ(host.BSLWriteTIFile("/dev/full"), -ENOSPC);
    EXPECT_TRUE(Logged("BSLWriteTIFile failed with error -28"));
}

}  // namespace
