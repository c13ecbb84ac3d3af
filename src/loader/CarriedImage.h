#pragma once
// The firmware image the program carries, generated at build time from the build's TI-Text file
// (firmware/). The loader host copies it at construction and checks the copy against the length
// and character-code sum recorded here.

#include <array>
#include <cstdint>

namespace vexa {

struct CarriedImage {
    const char* identity;               // device model word, a blank, the version: "HY8LZR 2.14"
    std::array<uint32_t, 16> vectors;   // the vector words for 0xFFE0 .. 0xFFFE
    const char* text;                   // compact text of all code records, NUL-terminated
    uint32_t length;                    // the text's length in characters, as built
    int64_t sum;                        // the sum of its character codes, as built
};

extern const CarriedImage kCarriedImage;

}  // namespace vexa
