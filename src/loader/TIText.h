#pragma once
// TI-Text firmware files and the compact image text the loader host holds and uploads.
//
// Compact text: records of "@" and five upper-case hexadecimal address digits followed by the
// record's 16-bit words, four hexadecimal digits each, written as the word's value (high byte
// first): the file bytes 12 34 at an even address become "3412". No blanks, no line breaks.
//
// The converter is pure: it reads only the bytes it is given and writes only its result, so the
// loader host, the build-time image tool and the fuzz target all share it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

inline constexpr uint32_t kVectorTableStart = 0xFFE0;  // 16 interrupt vector words up to 0xFFFF
inline constexpr uint32_t kLoaderWindowStart = 0xFA00;  // the loader's own flash, never uploaded
inline constexpr uint32_t kLoaderWindowEnd = 0xFE00;    // (exclusive)
inline constexpr uint32_t kAddressLimit = 0x100000;     // what five address digits reach

struct TITextImage {
    std::string text;  // compact text
    std::array<uint32_t, 16> vectors{};
};

// Why a file was refused: the line (1-based) and a short description.
struct TITextError {
    int line = 0;
    std::string what;
};

// Converts a whole TI-Text file. 1 on success (`out` filled); -100 when it is not a valid TI-Text
// file (`error` says why); -60 when memory runs out. `out` is only written on success.
//
// A valid file begins with "@" and contains the end mark "q" (what follows it is ignored). Each
// section is an address line ("@" and hexadecimal digits) followed by data bytes of two hexadecimal
// digits each, separated by blanks or line breaks. Sections must be in ascending address order
// without overlap. A section at 0xFFE0..0xFFFE fills the vector table (at least one is required);
// a section starting at 0xFA00..0xFDFE lies in the loader's own flash and is left out, and must
// end there. Every other section becomes a code record; a trailing odd byte becomes a word whose
// high byte is 0xFF. Code and vector sections start at even addresses; a code section must not
// reach into the loader's flash or the vector table, nor past 0xFFFFF.
int ConvertTIText(std::string_view file, TITextImage& out, TITextError* error = nullptr);

// The sum of the character codes of a compact text, each taken as a signed 8-bit value.
int64_t CompactTextSum(std::string_view text);

}  // namespace vexa
