#pragma once
// The device-type table: one row per device type code 0..24, the system's list of the instrument
// and logger types it knows. A device's model word (from its "get -ver" answer, upper-cased) or a
// firmware image's file name finds its row; the row gives the display name and the loader profile
// (where the device keeps its flash, information memory and vectors, and how its loader talks).
//
// Columns are plain fields of DeviceTypeRow, written with designated initialisers, so a column is
// added by adding a field (with its default) and filling it in the rows that differ. The rows'
// loader profiles are the raw table values; LoaderProfileFor applies the per-type replacements a
// type record gets (code 14, and code 10 by the SDI-12 sensor type).

#include <array>
#include <cstdint>
#include <string_view>

namespace vexa {

// Where a device keeps its code and how its loader is reached.
struct LoaderProfile {
    uint32_t flashEraseStart = 0x1100;  // the main-flash range erased in 512-byte segments
    uint32_t flashEraseEnd = 0xF9FF;
    bool extendedAddressing = false;    // addresses go out as five hexadecimal digits instead of four
    uint32_t infoStart = 0x1000;        // information memory
    uint32_t infoSegments = 2;
    uint32_t infoSegmentSize = 128;
    uint32_t loaderBaud = 9600;
    uint32_t vectorStart = 0xFFE0;

    constexpr bool operator==(const LoaderProfile&) const = default;
};

struct DeviceTypeRow {
    const char* modelWord;    // as the device reports it, upper case
    const char* displayName;  // shown to the user
    LoaderProfile loader{};
};

// The MSP430X parts with 57600-baud loaders and five-digit addresses.
inline constexpr LoaderProfile kProfileX2 = {0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600, 0xFFE0};

// Indexed by device type code.
inline constexpr std::array<DeviceTypeRow, 25> kDeviceTypes = {{
    /*  0 */ {"UNKNOWN", "UNKNOWN"},
    /*  1 */ {"ZR3", "Zr3"},
    /*  2 */ {"ZR3B", "Zr3b"},
    /*  3 */ {"ZR30", "Zr30"},
    /*  4 */ {"TB", "Tarnbox"},
    /*  5 */ {"TL", "Tarnlink"},
    /*  6 */ {"HYLT", "Hygrel Lite"},
    /*  7 */ {"TT", "Thermon T4"},
    /*  8 */ {"LM40", "Lumora LM-40"},
    /*  9 */ {"SX", "Stomix"},
    /* 10 */ {"NIMBO-RX", "Digital Sensor"},
    /* 11 */ {"SRBX", "Sorbex G2"},
    /* 12 */ {"H7B", "Hygrel Series 7"},
    /* 13 */ {"NCD", "NCD"},
    /* 14 */ {"RD", "Readix"},  // its row keeps the default profile; LoaderProfileFor replaces it
    /* 15 */ {"HY8", "Hygrel 8", kProfileX2},
    /* 16 */ {"SVX", "Hygrel SVX", {0x5C00, 0x3BFFF, true, 0x1800, 3, 128, 57600, 0xFFE0}},
    /* 17 */ {"PWX7", "PWX7"},
    /* 18 */ {"QT7", "qT7"},
    /* 19 */ {"WLX", "WLX9 Logger"},
    /* 20 */ {"PRP", "Hygrel Prep"},
    /* 21 */ {"PLANTIX", "plantix", kProfileX2},
    /* 22 */ {"HY8LZR", "Hygrel 8 LZR", {0x8000, 0x27FFF, true, 0x1800, 4, 128, 57600, 0xFFCA}},
    /* 23 */ {"TRI", "Twinring Infiltrometer", kProfileX2},
    /* 24 */ {"FLOWMATE", "FlowMate", {0x8000, 0xF9FF, false, 0x1000, 3, 64, 9600, 0xFFE0}},
}};

inline constexpr uint8_t kDigitalSensorType = 10;
inline constexpr uint8_t kReadixType = 14;
// The SDI-12 sensor type of the sensor variant's build.
inline constexpr int kBuildSensorType = 93;

// The row of a code; codes above 24 are UNKNOWN (row 0).
constexpr const DeviceTypeRow& DeviceTypeAt(unsigned code)
{
    return code < kDeviceTypes.size() ? kDeviceTypes[code] : kDeviceTypes[0];
}

// The code whose model word is exactly `word` (already upper case), searched among codes 1..24;
// 0 when none matches.
constexpr uint8_t DeviceTypeForModelWord(std::string_view word)
{
    for (std::size_t code = 1; code < kDeviceTypes.size(); ++code)
        if (word == kDeviceTypes[code].modelWord)
            return static_cast<uint8_t>(code);
    return 0;
}

// The loader profile a type record of `code` carries. Code 14 (Readix) has the MSP430X profile
// rather than its row's. Code 10 (a digital sensor behind a comm device) takes its flash and
// information memory by the sensor type; the vectors and the loader baud stay those of row 10,
// and an unknown sensor type keeps row 10 entirely.
constexpr LoaderProfile LoaderProfileFor(unsigned code, int sensorType = kBuildSensorType)
{
    LoaderProfile p = DeviceTypeAt(code).loader;
    if (code == kReadixType) {
        p.flashEraseStart = 0x2100;
        p.flashEraseEnd = 0x1FF00;
        p.infoStart = 0x1000;
        p.infoSegments = 3;
        p.infoSegmentSize = 64;
        p.loaderBaud = 57600;
        p.extendedAddressing = true;
    } else if (code == kDigitalSensorType) {
        switch (sensorType) {
        case 93:
            p.flashEraseStart = 0x8000;
            p.flashEraseEnd = 0x18000;
            p.extendedAddressing = true;
            p.infoStart = 0x1800;
            p.infoSegments = 4;
            p.infoSegmentSize = 128;
            break;
        case 99:
        case 103:
        case 104:
            p.flashEraseStart = 0x4400;
            p.flashEraseEnd = 0x18000;
            p.extendedAddressing = true;
            p.infoStart = 0x1800;
            p.infoSegments = 4;
            p.infoSegmentSize = 128;
            break;
        case 94:
        case 95:
        case 108:
        case 109:
        case 112:
        case 113:
            p.flashEraseStart = 0x8000;
            p.flashEraseEnd = 0xF9FF;
            p.infoStart = 0x1000;
            p.infoSegments = 3;
            p.infoSegmentSize = 64;
            break;
        default:
            break;
        }
    }
    return p;
}

}  // namespace vexa
