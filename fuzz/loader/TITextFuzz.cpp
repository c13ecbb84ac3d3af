#include "TITextFuzz.h"

#include "loader/TIText.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vexa::fuzz {

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "TI-Text converter: %s\n", what);
        std::abort();
    }
}

bool isUpperHex(char c)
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
    check(rc == 1 || rc == -100 || rc == -60, "unexpected result");
    if (rc != 1) {
        check(image.text == "before" && image.vectors[0] == 0x1234, "a refused file changed the output");
        check(rc != -100 || !error.what.empty(), "refused without a reason");
        return;
    }
    check(image.text.size() <= 2 * size, "text longer than twice the file");
    for (uint32_t v : image.vectors)
        check(v <= 0xFFFF, "vector wider than 16 bits");
    const std::string_view t = image.text;
    std::size_t p = 0;
    while (p < t.size()) {
        check(t[p] == '@' && p + 6 <= t.size(), "record without an address");
        for (std::size_t i = p + 1; i < p + 6; ++i)
            check(isUpperHex(t[i]), "address is not five upper-case digits");
        std::size_t q = p + 6;
        while (q < t.size() && t[q] != '@') {
            check(isUpperHex(t[q]), "data is not upper-case hexadecimal");
            ++q;
        }
        check((q - p - 6) % 4 == 0, "data is not whole words");
        p = q;
    }
}

}  // namespace vexa::fuzz
