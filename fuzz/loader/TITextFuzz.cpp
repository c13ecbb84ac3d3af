/*
 * Runs one input through ConvertTIText into an output filled beforehand with marker values, and
 * checks the result. A refusal must leave the markers in place and, for kNotTIText, give a reason.
 * An acceptance must be a run of records, each "@" and five upper-case hex digits followed by hex
 * data in whole four-digit words.
 */
#include "TITextFuzz.h"

#include "loader/BSLStatus.h"
#include "loader/TIText.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vexa::fuzz {

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "TI-Text converter: %s\n", what);
        std::abort();
    }
}

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

void ConvertOneTIText(const uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    TITextImage image;
    image.text = "before";
    image.vectors.fill(0x1234);
    TITextError error;
    const int rc = ConvertTIText(file, image, &error);
    Check(rc == status::kOk || rc == bsl::kNotTIText || rc == status::kOutOfMemory, "unexpected result");
    if (rc != status::kOk) {
        Check(image.text == "before" && image.vectors[0] == 0x1234, "a refused file changed the output");
        Check(rc != bsl::kNotTIText || !error.what.empty(), "refused without a reason");
        return;
    }
    // A 10-byte file allows at most 20 chars of text.
    Check(image.text.size() <= 2 * size, "text longer than twice the file");
    for (uint32_t v : image.vectors)
        Check(v <= 0xFFFF, "vector wider than 16 bits");
    const std::string_view t = image.text;
    std::size_t p = 0;
    while (p < t.size()) {
        // Each record starts with "@" and five digits, six chars in all; its data runs to the next
        // "@" or the end.
        Check(t[p] == '@' && p + 6 <= t.size(), "record without an address");
        for (std::size_t i = p + 1; i < p + 6; ++i)
            Check(IsUpperHex(t[i]), "address is not five upper-case digits");
        std::size_t q = p + 6;
        while (q < t.size() && t[q] != '@') {
            Check(IsUpperHex(t[q]), "data is not upper-case hexadecimal");
            ++q;
        }
        // "@0F000A1B2" holds 4 data digits after its six-char head, one whole word.
        Check((q - p - 6) % 4 == 0, "data is not whole words");
        p = q;
    }
}

}  // namespace vexa::fuzz
