// The TI-Text conversion rules, one small file per case.

#include "loader/TIText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using vexa::ConvertTIText;
using vexa::TITextError;
using vexa::TITextImage;

namespace {

// A reset vector, so that a case about code needs no vector section of its own.
const std::string kReset = "@FFFE\n00 80\n";

// One input that must convert: a label for the trace, the TI-Text file, the compact text expected
// in the image, and the vector words expected in the slots; every slot absent from the map must
// read 0xFFFF.
struct Valid {
    const char* what;
    std::string file;
    std::string text;
    std::map<std::size_t, uint32_t> vectors;  // slots other than 0xFFFF
};

TEST(TITextTest, ConvertsSectionsToCompactRecordsAndVectors)
{
    // Each record is "@" with five address digits and then words, high byte first, so "@8000 / 12
    // 34 56 78" becomes "@08000" + "3412" + "7856". Vector sections add no record. Their slot is
    // (address - 0xFFE0) / 2, so the reset vector at 0xFFFE fills slot 15 and a section at 0xFFF0
    // starts at slot 8.
    const Valid cases[] = {
        {"byte order: two bytes make a word, high byte first", "@8000\n12 34 56 78\n" + kReset + "q\n",
         "@0800034127856", {{15, 0x8000}}},
        {"an odd trailing byte gets 0xFF as its high byte", "@8000\n12 34 56\n" + kReset + "q\n",
         "@080003412FF56", {{15, 0x8000}}},
        {"... also before the next section", "@8000\nAB\n@8100\n01 02 03 04\n" + kReset + "q\n",
         "@08000FFAB@0810002010403", {{15, 0x8000}}},
        {"five-digit addresses, leading zeros", kReset + "@00010000\n01 02\n@1FFFE\n03 04\nq\n",
         "@100000201@1FFFE0403", {{15, 0x8000}}},
        {"lower case, CR LF, blanks and tabs", "@8000\r\nab cd \r\n\tef 01\r\n\r\n" + kReset + "q\r\n",
         "@08000CDAB01EF", {{15, 0x8000}}},
        {"the end mark may follow the last byte directly", kReset + "@10000\n01 02q", "@100000201", {{15, 0x8000}}},
        {"everything after the end mark is ignored", kReset + "q\n@8000\nzz", "", {{15, 0x8000}}},
        {"a vector section: its bytes E0 FF are the word 0xFFE0", "@FFE0\nE0 FF\nq\n", "", {{0, 0xFFE0}}},
        {"vector slots follow the section's address", "@FFF0\n01 02 03 04\n@FFFE\n00 80\nq\n", "",
         {{8, 0x0201}, {9, 0x0403}, {15, 0x8000}}},
        {"all 16 vectors", "@FFE0\n" + [] {
             // Builds "00 80 01 80 … 0F 80 ", sixteen words 0x8000 + i for the sixteen slots from
             // 0xFFE0 on.
             std::string b;
             for (int i = 0; i < 16; ++i)
                 b += "0" + std::string(1, "0123456789ABCDEF"[i]) + " 80 ";
             return b;
         }() + "\nq\n",
         "", [] {
             // Slot i expects 0x8000 + i, the word built for it above.
             std::map<std::size_t, uint32_t> v;
             for (std::size_t i = 0; i < 16; ++i)
                 v[i] = static_cast<uint32_t>(0x8000 + i);
             return v;
         }()},
        {"sections in the loader's flash are left out", "@8000\n01 02\n@FA00\n11 22\n@FDFE\n33 44\n@FE00\n55 66\n" +
             kReset + "q\n", "@080000201@0FE006655", {{15, 0x8000}}},
        {"an empty code section stays a record", "@8000\n@8100\n01 02\n" + kReset + "q\n", "@08000@081000201",
         {{15, 0x8000}}},
        {"a code section may start at an odd address", "@8001\n12 34 56\n" + kReset + "q\n", "@080013412FF56",
         {{15, 0x8000}}},
        {"a section may start where the last one ended", "@8000\n01 02\n@8002\n03 04\n" + kReset + "q\n",
         "@080000201@080020403", {{15, 0x8000}}},
    };
    // Each case converts into a fresh image and error, so nothing carries over from one case to
    // the next.
    for (const Valid& c : cases) {
        SCOPED_TRACE(c.what);
        TITextImage image;
        TITextError error;
        // ASSERT ends this case's checks on failure and prints the line and reason the conversion
        // gave.
        ASSERT_EQ(ConvertTIText(c.file, image, &error), 1) << error.line << ": " << error.what;
        EXPECT_EQ(image.text, c.text);
        for (std::size_t i = 0; i < 16; ++i) {
            const auto found = c.vectors.find(i);
            // All 16 slots are checked, so a vector in the wrong slot fails both where it landed
            // and where it was missing.
            EXPECT_EQ(image.vectors[i], found == c.vectors.end() ? 0xFFFFu : found->second) << "slot " << i;
        }
    }
}

// One refused input: the file, the line the error must name, and the exact reason text.
struct Invalid {
    std::string file;
    int line;
    const char* why;
};

TEST(TITextTest, RefusesWhatIsNotAValidFirmwareFile)
{
    const Invalid cases[] = {
        {"", 1, "the file does not begin with \"@\""},
        {"8000\n12 34\n" + kReset + "q\n", 1, "the file does not begin with \"@\""},
        {" @8000\n12 34\n" + kReset + "q\n", 1, "the file does not begin with \"@\""},
        {"\xEF\xBB\xBF@8000\n12 34\n" + kReset + "q\n", 1, "the file does not begin with \"@\""},
        {"@8000\n12 34\n" + kReset, 1, "no end mark \"q\""},
        {"@\n12 34\n" + kReset + "q\n", 1, "bad address line"},
        {"@80G0\n12 34\n" + kReset + "q\n", 1, "bad address line"},
        {"@0x8000\n12 34\n" + kReset + "q\n", 1, "bad address line"},
        {"@8000 12 34\n" + kReset + "q\n", 1, "bad address line"},
        {"@8000", 1, "no end mark \"q\""},
        {"@8000q", 1, "bad address line"},
        {"@100000\n12 34\n" + kReset + "q\n", 1, "address out of range"},
        {"@123456789ABCDEF0123\n12\n" + kReset + "q\n", 1, "address out of range"},
        {"@8000\n123 45\n" + kReset + "q\n", 2, "a data byte is not two hexadecimal digits"},
        {"@8000\n1 23\n" + kReset + "q\n", 2, "a data byte is not two hexadecimal digits"},
        {"@8000\n12 3", 1, "no end mark \"q\""},
        {"@8000\n12 3q", 2, "a data byte is not two hexadecimal digits"},
        {"@8000\n12,34\n" + kReset + "q\n", 2, "a data byte is not two hexadecimal digits"},
        {"@8000\nGG\n" + kReset + "q\n", 2, "a data byte is not two hexadecimal digits"},
        {"@8000\n12 \x01 34\n" + kReset + "q\n", 2, "a data byte is not two hexadecimal digits"},
        {"@8000\n12@8002\n" + kReset + "q\n", 2, "a data byte is not two hexadecimal digits"},
        {"@FFE0\nE0\nq\n", 1, "a broken vector word"},
        {"@FFE0\nE0 FF E2\nq\n", 1, "a broken vector word"},
        {"@FFFE\n00 80 00 00\nq\n", 1, "a vector section runs past 0xFFFF"},
        {"@8000\n12 34\nq\n", 3, "no vector section at 0xFFE0..0xFFFE"},
        {"@8000\n01 02 03 04\n@8002\n05 06\n" + kReset + "q\n", 3, "sections overlap or go backwards"},
        {"@9000\n01 02\n@8000\n03 04\n" + kReset + "q\n", 3, "sections overlap or go backwards"},
        {"@8000\n01\n@8001\n02\n" + kReset + "q\n", 3, "sections overlap or go backwards"},
        {kReset + kReset + "q\n", 3, "sections overlap or go backwards"},
        {"@FDFF\n01 02\n" + kReset + "q\n", 1, "a code section reaches into the loader's flash 0xFA00..0xFDFF"},
        {"@FFE1\n01 02\n" + kReset + "q\n", 1, "a vector section starts at an odd address"},
        {"@FFFFE\n01 02 03 04\n" + kReset + "q\n", 1, "a section runs past 0xFFFFF"},
        {"@F9FE\n01 02 03 04\n" + kReset + "q\n", 1, "a code section reaches into the loader's flash 0xFA00..0xFDFF"},
        {"@FFDE\n01 02 03 04\n" + kReset + "q\n", 1, "a code section reaches into the vector table"},
        {"@FDFE\n01 02 03 04\n" + kReset + "q\n", 1, "a section in the loader's flash runs past 0xFDFF"},
    };
    for (const Invalid& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        TITextImage image;
        // A sentinel text: the last check shows that a refused conversion leaves the caller's
        // image as it was.
        image.text = "untouched";
        TITextError error;
        // -100 is the result for every refusal here; the reason and the line go to the error.
        EXPECT_EQ(ConvertTIText(c.file, image, &error), -100);
        EXPECT_EQ(error.what, c.why);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(image.text, "untouched");
    }
}

}  // namespace

namespace {

// Five thousand one-byte sections lie four bytes apart, and each must stay a separate record.
TEST(TITextTest, ThousandsOfTinySectionsAreThousandsOfRecords)
{
    // The reset vector comes first because 0xFFFE lies below every section from 0x10000 on, which
    // keeps the addresses ascending.
    std::string file = kReset;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        char section[32];
        char record[32];
        // For i = 1 this writes "@10004\n01\n" and expects "@10004FF01", because the odd byte gets
        // 0xFF as its high byte. The highest address, 0x10000 + 4 × 4999 = 0x14E1C, still has five
        // digits, and both strings fit in 32 characters.
        std::snprintf(section, sizeof section, "@%X\n%02X\n", 0x10000 + 4 * i, i & 0xFF);
        std::snprintf(record, sizeof record, "@%05XFF%02X", 0x10000 + 4 * i, i & 0xFF);
        file += section;
        expected += record;
    }
    TITextImage image;
    // Called without an error pointer.
    ASSERT_EQ(ConvertTIText(file + "q\n", image), 1);
    EXPECT_EQ(image.text, expected);
}

}  // namespace
