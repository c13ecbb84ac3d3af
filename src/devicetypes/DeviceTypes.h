#pragma once
// The device-type table: one row per device type code 0..24, the system's list of the instrument
// and logger types it knows. A device's model word (from its "get -ver" answer, upper-cased) or a
// firmware image's file name finds its row; the row gives the display name, where the web service
// tells the newest firmware, what an update does around the transfer (settings, erase, battery,
// access code, clock, self-test mode, the user's warning, the restart wait), when a device may be
// updated, how its settings are captured, and the loader profile (where the device keeps its
// flash, information memory and vectors, and how its loader talks).
//
// Rows are plain aggregates written positionally under a column header, so a whole row reads on
// one line. The rows' loader profiles are the raw table values; LoaderProfileFor applies the
// per-type replacements a type record gets (code 14, and code 10 by the SDI-12 sensor type).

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

// What an update does around the transfer, by type.
struct TypeBehaviour {
    bool settings;     // capture the settings before, restore them after
    bool erase;        // erase the stored data afterwards (unless the user keeps it)
    bool battery;      // check the battery first
    bool accessCode;   // access-code login before settings are exchanged; "logout" at disconnect
    bool setTime;      // set the device clock afterwards
    bool checkMode;    // the self-test runs as "post -init" instead of "post"
    bool warn;         // the user is warned at start that the update erases the data
    bool closingNote;  // the model's closing note is shown after a successful update
};

// When a device of a type may be updated.
enum class Updatable : uint8_t { Never, Always, FromVersion };

// How the settings of a type are captured and restored.
enum class SettingsPath : uint8_t {
    None,           // nothing to capture (-13)
    Logger,         // the command layer's DeviceSettings
    Instrument,     // one "get"/"set" per instrument setting
    DigitalSensor,  // the SDI-12 layer
};

// How the clock of a type is set and its data erased.
enum class ClockKind : uint8_t { Logger, Seconds };  // DeviceTime, or "set -sec" with device seconds
enum class EraseKind : uint8_t { None, Logger, Confirm };  // -13, EraseData, or "yes" to the confirmation

struct SettingsCapture {
    SettingsPath path = SettingsPath::None;
    uint32_t requested = 0;  // logger flags or instrument settings bits
    int32_t extraFromVersion = 0;  // from this version on `extra` is requested too (0: never)
    uint32_t extra = 0;
};

struct DeviceTypeRow {
    const char* modelWord;          // as the device reports it, upper case
    const char* displayName;        // shown to the user
    const char* versionFinderPath;  // the web service's newest-firmware page; empty: none
    TypeBehaviour behaviour;
    uint32_t restartWaitMs;  // after the loader hands the device back
    Updatable updatable;
    int32_t minVersion;  // with FromVersion
    SettingsCapture capture;
    ClockKind clock;
    EraseKind eraseKind;
    LoaderProfile loader{};
};

// The MSP430X parts with 57600-baud loaders and five-digit addresses.
inline constexpr LoaderProfile kProfileX2 = {0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600, 0xFFE0};

namespace detail {
// Behaviour columns: settings, erase, battery, access code, set time, check mode, warn, closing note.
constexpr TypeBehaviour B(int s, int e, int b, int a, int t, int c, int w, int n = 0)
{
    return {s != 0, e != 0, b != 0, a != 0, t != 0, c != 0, w != 0, n != 0};
}
constexpr SettingsCapture Log(uint32_t flags) { return {SettingsPath::Logger, flags, 0, 0}; }
constexpr SettingsCapture Ins(uint32_t bits, int32_t from = 0, uint32_t extra = 0)
{
    return {SettingsPath::Instrument, bits, from, extra};
}
constexpr SettingsCapture kNoCapture{};
constexpr SettingsCapture kSensor{SettingsPath::DigitalSensor, 0, 0, 0};
using U = Updatable;
using C = ClockKind;
using E = EraseKind;
}  // namespace detail

// Indexed by device type code.
inline constexpr std::array<DeviceTypeRow, 25> kDeviceTypes = [] {
    using namespace detail;
    return std::array<DeviceTypeRow, 25>{{
        // model word, display name, version-finder path, behaviour (settings, erase, battery, access code,
        // set time, check mode, warn, closing note), restart wait (ms), updatable, from version, capture,
        // clock, erase, loader profile (the default where none is given)
        /*  0 */ {"UNKNOWN", "UNKNOWN", "", B(0, 0, 0, 0, 0, 0, 0), 7000, U::Never, 0, kNoCapture, C::Logger, E::None},
        /*  1 */ {"ZR3", "Zr3", "/versionfinder/Zr3-Firmware.html", B(1, 0, 1, 0, 1, 1, 1), 1000, U::Never, 0, kNoCapture, C::Logger, E::None},
        /*  2 */ {"ZR3B", "Zr3b", "/versionfinder/Zr3b-Firmware.html", B(1, 0, 1, 0, 1, 1, 1), 1000, U::Always, 0, Log(0x8000077), C::Logger, E::Logger},
        /*  3 */ {"ZR30", "Zr30", "/versionfinder/Zr30-Firmware.html", B(1, 1, 1, 0, 1, 1, 1), 6000, U::FromVersion, 103, Log(0x7FFEFFF), C::Logger, E::Logger},
        /*  4 */ {"TB", "Tarnbox", "/versionfinder/Tarnbox-Firmware.html", B(1, 1, 1, 0, 0, 1, 1), 6000, U::FromVersion, 105, Log(0xD07), C::Logger, E::Logger},
        /*  5 */ {"TL", "Tarnlink", "", B(1, 1, 0, 0, 0, 1, 1), 4000, U::Never, 0, kNoCapture, C::Logger, E::None},
        /*  6 */ {"HYLT", "Hygrel Lite", "/versionfinder/HygrelLite-Firmware.txt", B(1, 0, 0, 1, 0, 0, 0), 8500, U::FromVersion, 118, Ins(0x4000007A), C::Logger, E::None},
        /*  7 */ {"TT", "Thermon T4", "/versionfinder/thermont4-firmware.html", B(1, 1, 1, 0, 1, 0, 1), 7000, U::Always, 0, Ins(0x100192), C::Logger, E::Confirm},
        /*  8 */ {"LM40", "Lumora LM-40", "/versionfinder/LM40Firmware.txt", B(1, 1, 0, 0, 1, 0, 1, 1), 3000, U::FromVersion, 150, Ins(0x7000400, 200, 0x812), C::Seconds, E::Confirm},
        /*  9 */ {"SX", "Stomix", "/versionfinder/stomix-firmware.html", B(1, 1, 1, 0, 1, 0, 1, 1), 7000, U::Always, 0, Ins(0xB2), C::Logger, E::Confirm},
        /* 10 */ {"NIMBO-RX", "Digital Sensor", "", B(0, 0, 0, 0, 0, 0, 0), 1000, U::Always, 0, kSensor, C::Logger, E::None},
        /* 11 */ {"SRBX", "Sorbex G2", "/versionfinder/SRBX-Firmware.txt", B(1, 1, 0, 0, 1, 0, 1), 2000, U::Always, 0, Ins(0x80027402), C::Seconds, E::Confirm},
        /* 12 */ {"H7B", "Hygrel Series 7", "/versionfinder/HYS7-Firmware.txt", B(1, 0, 0, 1, 0, 0, 0), 2000, U::FromVersion, 351, Ins(0xC00), C::Logger, E::None},
        /* 13 */ {"NCD", "NCD", "", B(1, 0, 1, 0, 0, 0, 0), 7000, U::Always, 0, Ins(0x3), C::Logger, E::None},
        /* 14 */ {"RD", "Readix", "/versionfinder/Readix-Firmware.html", B(1, 1, 1, 0, 1, 0, 1), 2000, U::Always, 0, Ins(0x2C0013), C::Logger, E::Confirm},  // the row keeps the default profile; LoaderProfileFor replaces it
        /* 15 */ {"HY8", "Hygrel 8", "/versionfinder/HygrelSeries8.txt", B(1, 1, 0, 1, 1, 0, 1), 14000, U::Always, 0, Ins(0x38000802, 205, 0x40), C::Seconds, E::Confirm, kProfileX2},
        /* 16 */ {"SVX", "Hygrel SVX", "/versionfinder/SVXFirmware.txt", B(1, 1, 0, 0, 1, 0, 1), 8000, U::Always, 0, Ins(0x28400802), C::Seconds, E::Confirm, {0x5C00, 0x3BFFF, true, 0x1800, 3, 128, 57600, 0xFFE0}},
        /* 17 */ {"PWX7", "PWX7", "/versionfinder/PWX7-Firmware.txt", B(1, 0, 0, 1, 0, 0, 0), 2000, U::Always, 0, Ins(0x802), C::Logger, E::None},
        /* 18 */ {"QT7", "qT7", "/versionfinder/qT7-Firmware.html", B(1, 1, 1, 0, 1, 1, 1), 6000, U::Always, 0, Log(0x7FFEFFF), C::Logger, E::Logger},
        /* 19 */ {"WLX", "WLX9 Logger", "/versionfinder/WLX9-Firmware.html", B(1, 1, 0, 0, 1, 1, 1), 6000, U::Always, 0, Log(0x7FFEFFF), C::Logger, E::Logger},
        /* 20 */ {"PRP", "Hygrel Prep", "/versionfinder/Prep-Firmware.txt", B(1, 0, 0, 1, 0, 0, 0), 2000, U::Always, 0, Ins(0x802), C::Logger, E::None},
        /* 21 */ {"PLANTIX", "plantix", "", B(1, 0, 0, 0, 1, 1, 0), 6000, U::Always, 0, kNoCapture, C::Seconds, E::None, kProfileX2},
        /* 22 */ {"HY8LZR", "Hygrel 8 LZR", "/versionfinder/HY8LZR-Firmware.txt", B(1, 1, 0, 0, 1, 0, 1), 8000, U::Always, 0, Ins(0x38000806), C::Seconds, E::Confirm, {0x8000, 0x27FFF, true, 0x1800, 4, 128, 57600, 0xFFCA}},
        /* 23 */ {"TRI", "Twinring Infiltrometer", "/versionfinder/TRI-Firmware.txt", B(1, 1, 1, 0, 1, 0, 1), 8000, U::Always, 0, Ins(0x20C08012), C::Seconds, E::Confirm, kProfileX2},
        /* 24 */ {"FLOWMATE", "FlowMate", "/versionfinder/FlowMate-Firmware.txt", B(1, 0, 1, 0, 0, 0, 0), 2000, U::Always, 0, Ins(0x2), C::Logger, E::None, {0x8000, 0xF9FF, false, 0x1000, 3, 64, 9600, 0xFFE0}},
    }};
}();

// Type codes the protocol treats apart from what their rows say.
inline constexpr uint8_t kZr3bType = 2;
inline constexpr uint8_t kZr30Type = 3;
inline constexpr uint8_t kTarnboxType = 4;
inline constexpr uint8_t kDigitalSensorType = 10;
inline constexpr uint8_t kReadixType = 14;
inline constexpr uint8_t kHygrel8Type = 15;
inline constexpr uint8_t kHygrelSvxType = 16;
inline constexpr uint8_t kQT7Type = 18;
inline constexpr uint8_t kWlx9Type = 19;
inline constexpr uint8_t kPlantixType = 21;
inline constexpr uint8_t kHygrel8LzrType = 22;
// A record of a type other than 10 carries no SDI-12 sensor type.
inline constexpr int kNoSensorType = 0;

namespace detail {
constexpr bool ModelWordIs(uint8_t code, std::string_view word) { return word == kDeviceTypes[code].modelWord; }
}  // namespace detail
static_assert(detail::ModelWordIs(kZr3bType, "ZR3B") && detail::ModelWordIs(kZr30Type, "ZR30") &&
              detail::ModelWordIs(kTarnboxType, "TB") && detail::ModelWordIs(kDigitalSensorType, "NIMBO-RX") &&
              detail::ModelWordIs(kReadixType, "RD") && detail::ModelWordIs(kHygrel8Type, "HY8") &&
              detail::ModelWordIs(kHygrelSvxType, "SVX") && detail::ModelWordIs(kQT7Type, "QT7") &&
              detail::ModelWordIs(kWlx9Type, "WLX") && detail::ModelWordIs(kPlantixType, "PLANTIX") &&
              detail::ModelWordIs(kHygrel8LzrType, "HY8LZR"));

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

// Whether a device of `code` running `version` may be updated. Codes outside the table never.
constexpr bool IsUpdatable(unsigned code, int32_t version)
{
    if (code >= kDeviceTypes.size())
        return false;
    const DeviceTypeRow& row = kDeviceTypes[code];
    switch (row.updatable) {
    case Updatable::Never:
        return false;
    case Updatable::Always:
        return true;
    case Updatable::FromVersion:
        return version >= row.minVersion;
    }
    return false;
}

// The settings DPSaveInfo asks a device of `code` running `version` for.
constexpr uint32_t RequestedSettings(unsigned code, int32_t version)
{
    const SettingsCapture& c = DeviceTypeAt(code).capture;
    uint32_t bits = c.requested;
    if (c.extraFromVersion != 0 && version >= c.extraFromVersion)
        bits |= c.extra;
    return bits;
}

// The loader profile a type record of `code` carries. Code 14 (Readix) has the MSP430X profile
// rather than its row's. Code 10 (a digital sensor behind a comm device) takes its flash and
// information memory by the sensor type; the vectors and the loader baud stay those of row 10,
// and an unknown sensor type keeps row 10 entirely.
constexpr LoaderProfile LoaderProfileFor(unsigned code, int sensorType = kNoSensorType)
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

// The firmware versions a digital sensor of `sensorType` may run to be updated; only type 112
// has a range.
struct SensorVersionRange {
    bool checked = false;
    uint32_t minVersion = 0;
    uint32_t maxVersion = 0;
};

constexpr SensorVersionRange SensorVersionRangeFor(int sensorType)
{
    if (sensorType == 112)
        return {true, 388, 999};
    return {};
}

}  // namespace vexa
