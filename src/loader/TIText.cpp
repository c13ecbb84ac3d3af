/*
 * Converts a TI-Text file into the compact image text and a 16-word vector table in one pass.
 * ConvertTIText checks the leading "@", finds the first "q" and sizes the output, then a Converter
 * walks the file up to that "q". It classifies each address line as code, vectors or loader flash
 * and hands it to the matching section reader, which takes data bytes through NextByte. Code
 * sections are written out as records, vector sections fill the table, and loader-flash sections
 * are only measured. All readers share one cursor, line count and write position, so each must
 * stop on the next "@" or at the end.
 */
#include "loader/TIText.h"

#include "loader/BSLStatus.h"

#include <new>
#include <stdexcept>

namespace vexa {

namespace {

// Built at compile time. Every byte maps to -1 except the digits and both cases of A to F, so the
// file may use lower-case hexadecimal while the output, written through kHexDigits, is always
// upper case.
constexpr std::array<int8_t, 256> MakeHexTable()
{
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
    return t;
}

constexpr std::array<int8_t, 256> kHexValue = MakeHexTable();
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c)
{
    return kHexValue[static_cast<unsigned char>(c)];
}

// A line feed is not a blank because the readers count line feeds for line_. A carriage return
// before a line feed is skipped as a blank, so files with CRLF line ends read the same.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

enum class Section { Code, Vectors, LoaderFlash };

// Only the start address decides the kind. The loader-flash range stops at 0xFDFE, so a section at
// 0xFE00..0xFFDF, or at 0x10000 or above, is code; CodeSection then refuses one that runs into the
// vector table.
Section Classify(uint32_t address)
{
    if (address >= kVectorTableStart && address <= 0xFFFE)
        return Section::Vectors;
    if (address >= kLoaderWindowStart && address <= kLoaderWindowEnd - 2)
        return Section::LoaderFlash;
    return Section::Code;
}

class Converter {
public:
    Converter(std::string_view file, TITextError* error) : p_(file.data()), error_(error) {}

    // `end` is the file's first "q". The loop only runs with the cursor on an "@": ConvertTIText
    // checked this for the first section, and NextByte stops on one after each later section.
    // Slots that no vector section fills stay 0xFFFF. A code section at 0x1100 with three bytes is
    // padded to end at 0x1104, so the next section must start at 0x1104 or above.
    int Run(const char* end, TITextImage& img, char* out, std::size_t& outLength)
    {
        end_ = end;
        out_ = out;
        img.vectors.fill(0xFFFF);
        bool vectorsSeen = false;
        uint32_t nextFree = 0;  // the lowest address the next section may start at
        while (p_ < end_) {
            sectionLine_ = line_;
            uint32_t address = 0;
            if (!ReadAddressLine(address))
                return bsl::kNotTIText;
            if (address < nextFree)
                return FailSection("sections overlap or go backwards");
            const Section kind = Classify(address);
            // Vector slots are whole words; code may start on any byte.
            if (kind == Section::Vectors && address % 2 != 0)
                return FailSection("a vector section starts at an odd address");
            uint32_t sectionEnd = address;
            int rc = 1;
            switch (kind) {
            case Section::Code:
                rc = CodeSection(address, sectionEnd);
                break;
            case Section::Vectors:
                rc = VectorSection(address, img.vectors, sectionEnd);
                vectorsSeen = true;
                break;
            case Section::LoaderFlash:
                rc = SkippedSection(address, sectionEnd);
                break;
            }
            if (rc < 0)
                return rc;
            nextFree = sectionEnd;
        }
        if (!vectorsSeen)
            return Fail("no vector section at 0xFFE0..0xFFFE");
        outLength = static_cast<std::size_t>(out_ - out);
        return status::kOk;
    }

    // Public so that ConvertTIText can report its own checks before Run, while line_ is still 1.
    // The error record is optional; the -100 code is returned either way.
    int Fail(const char* what)
    {
        if (error_ != nullptr) {
            error_->line = line_;
            error_->what = what;
        }
        return bsl::kNotTIText;
    }

private:
    // A fault of the section as a whole: reported at its address line.
    int FailSection(const char* what)
    {
        line_ = sectionLine_;
        return Fail(what);
    }

    // "@" and hexadecimal digits, optional blanks, then a line feed.
    bool ReadAddressLine(uint32_t& address)
    {
        ++p_;  // the "@": the caller stopped on it
        int digits = 0;
        for (; p_ < end_ && HexValue(*p_) >= 0; ++p_, ++digits) {
            address = address * 16 + static_cast<uint32_t>(HexValue(*p_));
            // Checked after every digit, so a long run of digits is refused as soon as it reaches
            // 0x100000 and the value never overflows.
            if (address >= kAddressLimit) {
                Fail("address out of range");
                return false;
            }
        }
        while (p_ < end_ && IsBlank(*p_))
            ++p_;
        if (digits == 0 || p_ >= end_ || *p_ != '\n') {
            Fail("bad address line");
            return false;
        }
        ++p_;
        ++line_;
        return true;
    }

    // The next data byte of the section: 1 with `byte`, 0 at the section's end, or -100.
    int NextByte(uint8_t& byte)
    {
        while (p_ < end_ && (IsBlank(*p_) || *p_ == '\n')) {
            line_ += *p_ == '\n';
            ++p_;
        }
        // The "@" is left unconsumed, so the cursor is where ReadAddressLine expects it for the
        // next section.
        if (p_ >= end_ || *p_ == '@')
            return 0;
        const int hi = HexValue(p_[0]);
        const int lo = end_ - p_ >= 2 ? HexValue(p_[1]) : -1;
        p_ += 2;
        // The character after the two digits must be a blank, a line feed or the "q", so "ABC" and
        // "AB@" are refused instead of being read as one byte followed by more.
        if (hi < 0 || lo < 0 || (p_ < end_ && !IsBlank(*p_) && *p_ != '\n'))
            return Fail("a data byte is not two hexadecimal digits");
        byte = static_cast<uint8_t>(hi * 16 + lo);
        return 1;
    }

    void PutWord(uint8_t low, uint8_t high)
    {
        out_[0] = kHexDigits[high >> 4];
        out_[1] = kHexDigits[high & 15];
        out_[2] = kHexDigits[low >> 4];
        out_[3] = kHexDigits[low & 15];
        out_ += 4;
    }

    int CodeSection(uint32_t address, uint32_t& sectionEnd)
    {
        *out_++ = '@';
        for (int shift = 16; shift >= 0; shift -= 4)
            *out_++ = kHexDigits[(address >> shift) & 15];
        uint32_t bytes = 0;
        uint8_t low = 0;
        uint8_t byte = 0;
        int rc = 0;
        while ((rc = NextByte(byte)) > 0) {
            if (bytes % 2 == 0)
                low = byte;
            else
                PutWord(low, byte);
            ++bytes;
        }
        if (rc < 0)
            return rc;
        if (bytes % 2 != 0) {
            PutWord(low, 0xFF);  // a trailing odd byte: its word's high byte stays erased
            ++bytes;
        }
        sectionEnd = address + bytes;
        if (sectionEnd > kAddressLimit)
            return FailSection("a section runs past 0xFFFFF");
        // The checks use the padded end. A section at 0xF900 with 0x101 bytes is padded to end at
        // 0xFA02 and is refused, while one ending exactly at 0xFA00 is kept.
        if (address < kLoaderWindowEnd && sectionEnd > kLoaderWindowStart)
            return FailSection("a code section reaches into the loader's flash 0xFA00..0xFDFF");
        // Only sections that start below 0x10000 are tested, so one at 0x1FFE0 passes.
        if (address < 0x10000 && sectionEnd > kVectorTableStart)
            return FailSection("a code section reaches into the vector table");
        return status::kOk;
    }

    int VectorSection(uint32_t address, std::array<uint32_t, 16>& vectors, uint32_t& sectionEnd)
    {
        // Two bytes per slot: 0xFFE0 is slot 0 and 0xFFFE is slot 15. File bytes 34 12 give the
        // word 0x1234.
        std::size_t slot = (address - kVectorTableStart) / 2;
        uint32_t bytes = 0;
        uint8_t low = 0;
        uint8_t byte = 0;
        int rc = 0;
        while ((rc = NextByte(byte)) > 0) {
            if (bytes % 2 == 0) {
                low = byte;
            } else {
                if (slot >= vectors.size())
                    return FailSection("a vector section runs past 0xFFFF");
                vectors[slot++] = static_cast<uint32_t>(low | (byte << 8));
            }
            ++bytes;
        }
        if (rc < 0)
            return rc;
        if (bytes % 2 != 0)
            return FailSection("a broken vector word");
        sectionEnd = address + bytes;
        return status::kOk;
    }

    int SkippedSection(uint32_t address, uint32_t& sectionEnd)
    {
        uint32_t bytes = 0;
        uint8_t byte = 0;
        int rc = 0;
        while ((rc = NextByte(byte)) > 0)
            ++bytes;
        if (rc < 0)
            return rc;
        sectionEnd = address + bytes;
        // The section may end exactly at 0xFE00. A section at 0xFA00 with 0x400 bytes is accepted,
        // and one byte more is refused. An odd count is not padded here.
        if (sectionEnd > kLoaderWindowEnd)
            return FailSection("a section in the loader's flash runs past 0xFDFF");
        return status::kOk;
    }

    const char* p_;
    const char* end_ = nullptr;
    char* out_ = nullptr;
    int line_ = 1;
    int sectionLine_ = 1;
    TITextError* error_;
};

}  // namespace

int ConvertTIText(std::string_view file, TITextImage& out, TITextError* error)
{
    Converter converter(file, error);
    if (file.empty() || file.front() != '@')
        return converter.Fail("the file does not begin with \"@\"");
    // A "q" can never be part of a data byte because it is not a hexadecimal digit. Nothing after
    // the first "q" is read.
    const std::size_t q = file.find('q');
    if (q == std::string_view::npos)
        return converter.Fail("no end mark \"q\"");

    // The conversion goes into a local image, so `out` changes only when the whole file is
    // accepted. `error` is not written on success or when memory runs out.
    TITextImage img;
    try {
        // Every data byte takes at least two characters of the file and gives two of the text; an
        // address line takes at least three and gives six; a padded last byte adds two.
        img.text.resize(q * 2 + 8);
    } catch (const std::bad_alloc&) {
        return status::kOutOfMemory;
    } catch (const std::length_error&) {
        return status::kOutOfMemory;
    }
    std::size_t length = 0;
    const int rc = converter.Run(file.data() + q, img, img.text.data(), length);
    if (rc < 0)
        return rc;
    img.text.resize(length);
    out = std::move(img);
    return status::kOk;
}

// The converter writes only "@", digits and A to F, all below 0x80, so for its text the signed
// view gives the same total as an unsigned one. For example, "@0" sums to 64 + 48 = 112.
int64_t CompactTextSum(std::string_view text)
{
    int64_t sum = 0;
    for (char c : text)
        sum += static_cast<signed char>(c);
    return sum;
}

}  // namespace vexa
