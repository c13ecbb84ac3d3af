#pragma once
// The firmware images the program carries, one per product, generated at build time from the
// products' TI-Text files (firmware/). The loader host copies one at construction and checks the
// copy against the length and character-code sum recorded here.

#include <array>
#include <cstdint>

namespace vexa {

struct CarriedImage {
    const char* identity;               // device model word, a blank, the version: "HY8LZR 2.14"
    std::array<uint32_t, 16> vectors;   // the vector words for 0xFFE0 .. 0xFFFE
    const char* text;                   // compact text of all code records, NUL-terminated
    uint32_t length;                    // the text's length in characters, as built
    int64_t sum;                        // the sum of its character codes, as built
    uint8_t deviceType;                 // row of the device-type table the image is for
    int version;                        // hundredths, from the identity: 214 is 2.14
};

// The instrument variant's image, "HY8LZR 2.14" for the Hygrel 8 LZR.
extern const CarriedImage kCarriedImage;
// The sensor variant's image, "MX7200 4.20" for the MX-7200 Sensor Suite behind a comm device.
extern const CarriedImage kSensorCarriedImage;

}  // namespace vexa
