#pragma once
// The fixed data of the maker's logger protocol: logger types and the model words that name them,
// words a device name may not be, the baud table of the connection block, and what each logger
// type can do at each firmware version.

#include <array>
#include <cstdint>
#include <string_view>

namespace vexa::device {

// Logger types (index into kLoggerTypes).
namespace LoggerType {
constexpr int8_t Unknown = 0;
constexpr int8_t UnknownLogger = 1;
constexpr int8_t Zr3 = 2;
constexpr int8_t Zr30 = 3;
constexpr int8_t Tarnbox = 4;
constexpr int8_t Tarnlink = 5;
constexpr int8_t Zr3b = 6;
constexpr int8_t Generic = 7;
constexpr int8_t CommDevice = 8;
constexpr int8_t Calibrator = 9;
constexpr int8_t Readix = 10;
constexpr int8_t QT7 = 11;
constexpr int8_t WLX9 = 12;
constexpr int8_t EndOfList = 13;
}  // namespace LoggerType

struct LoggerTypeRow {
    int8_t type;
    std::string_view name;       // the logger type name of the device record
    std::string_view modelWord;  // the first word of the "get -ver" answer; empty: never matched
};

// type                      name                  model word
constexpr std::array<LoggerTypeRow, 14> kLoggerTypes{{
    {LoggerType::Unknown, "Unknown", ""},
    {LoggerType::UnknownLogger, "Unknown Logger", ""},
    {LoggerType::Zr3, "Zr3", "ZR3"},
    {LoggerType::Zr30, "Zr30", "ZR30"},
    {LoggerType::Tarnbox, "Tarnbox", "TB"},
    {LoggerType::Tarnlink, "Tarnlink", "TL"},
    {LoggerType::Zr3b, "Zr3b", "ZR3B"},
    {LoggerType::Generic, "Generic", ""},
    {LoggerType::CommDevice, "NIMBO Comm Dev", "NCD"},
    {LoggerType::Calibrator, "NIMBO Calibrator", "NIMBO_CAL"},
    {LoggerType::Readix, "Readix", "RD"},
    {LoggerType::QT7, "qT7", "QT7"},
    {LoggerType::WLX9, "WLX9", "WLX"},
    {LoggerType::EndOfList, "END of List", ""},  // end marker
}};

// The logger type whose model word is exactly `word` (upper case); Unknown when none is.
constexpr int8_t LoggerTypeOfModelWord(std::string_view word)
{
    for (const LoggerTypeRow& row : kLoggerTypes)
        if (!row.modelWord.empty() && row.modelWord == word)
            return row.type;
    return LoggerType::Unknown;
}

// The name of a logger type; "Unknown" for a value outside the list.
constexpr std::string_view LoggerTypeName(int type)
{
    if (type < 0 || type >= LoggerType::EndOfList)
        return kLoggerTypes[0].name;
    return kLoggerTypes[static_cast<std::size_t>(type)].name;
}

// Commands and answers of the protocol: a device named like one of them would confuse it.
constexpr std::array<std::string_view, 25> kReservedWords{
    "ERROR", "Unsupported", "volt", "show", "yes",  "hertz", "time",   "dump", "erase",
    "login", "logout",      "query", "help", "temp", "scan",  "term",  "ping", "post",
    "get",   "set",         "teltst", "ack", "nack", "OK",    "boot",
};

// Baud index of the connection block: rate.
constexpr std::array<int, 9> kBaudTable{0, 1200, 9600, 19200, 38400, 57600, 115200, 230400, 460800};
constexpr int kDefaultBaudIndex = 2;  // 9600

// Rates a logger changes to on "set -baud CODE": the code is the index.
constexpr std::array<int, 7> kBaudRateCodes{9600, 19200, 38400, 57600, 115200, 230400, 460800};

// The code of `rate` for "set -baud", or -1 when the logger has none.
constexpr int BaudRateCode(int rate)
{
    for (std::size_t i = 0; i < kBaudRateCodes.size(); ++i)
        if (kBaudRateCodes[i] == rate)
            return static_cast<int>(i);
    return -1;
}

// Capability word bits this system consults.
namespace Capability {
constexpr uint32_t BaudChange = 0x1;
constexpr uint32_t WakeAndAdcRate = 0x10;
constexpr uint32_t Ports = 0x20;
constexpr uint32_t NativeTrait = 0x40;
constexpr uint32_t RadioParameters = 0x100;
constexpr uint32_t RadioMode = 0x200;
constexpr uint32_t DeviceTime = 0x1000;
constexpr uint32_t AdcCalibration = 0x10000;
constexpr uint32_t DataParameter = 0x20000;
constexpr uint32_t BuildText = 0x40000;
constexpr uint32_t TimeAsSeconds = 0x80000;
constexpr uint32_t AdcCalibrationOnePair = 0x100000;
constexpr uint32_t SiteAndDepths = 0x1000000;  // device id, report mode, depths, site, time zone
constexpr uint32_t Position = 0x4000000;       // latitude and longitude
}  // namespace Capability

// Bits added from a firmware version on.
struct VersionBits {
    int fromVersion;
    uint32_t bits;
};

struct CapabilityRow {
    int8_t type;
    uint32_t dataCapacity;  // scans
    uint32_t word;
    uint32_t newFirmwareBits;  // added when the logger understands "get -ver"
    std::array<VersionBits, 8> byVersion;
};

// Types not listed have no data memory and capability word 0x1005.
constexpr CapabilityRow kOtherLoggers{LoggerType::Unknown, 0, 0x1005, 0, {}};

// type                  capacity word    new-fw  by version
constexpr std::array<CapabilityRow, 9> kCapabilities{{
    {LoggerType::Zr3, 3384, 0x331C, 0x0403, {}},
    {LoggerType::Zr30, 36864, 0x7737, 0,
     {{{105, 0x80}, {108, 0x40}, {112, 0x8800}, {114, 0x70000}, {118, 0xC00000}, {119, 0x200000},
       {200, 0x1000000}, {202, 0x4000000}}}},
    {LoggerType::Tarnbox, 28672, 0x4503, 0, {{{105, 0x80}, {109, 0x20000}}}},
    {LoggerType::Zr3b, 3348, 0x74BE, 0, {{{204, 0x40000}}}},
    {LoggerType::CommDevice, 0, 0x3007, 0, {}},
    {LoggerType::Calibrator, 0, 0x10026, 0, {}},
    {LoggerType::Readix, 5000, 0x1D3083, 0, {}},
    {LoggerType::QT7, 36864, 0x5E3FFF7, 0, {}},
    {LoggerType::WLX9, 36864, 0x7C3F6F7, 0, {}},
}};

struct Capabilities {
    uint32_t word;
    uint32_t dataCapacity;
};

constexpr Capabilities CapabilitiesOf(int type, int version, bool newFirmware)
{
    const CapabilityRow* row = &kOtherLoggers;
    for (const CapabilityRow& r : kCapabilities)
        if (r.type == type)
            row = &r;
    uint32_t word = row->word;
    if (newFirmware)
        word |= row->newFirmwareBits;
    for (const VersionBits& v : row->byVersion)
        if (v.bits != 0 && version >= v.fromVersion)
            word |= v.bits;
    return {word, row->dataCapacity};
}

// Settings mask bits: one per setting of the device record.
namespace Setting {
constexpr uint32_t Name = 0x1;
constexpr uint32_t SerialNumber = 0x2;
constexpr uint32_t Version = 0x4;
constexpr uint32_t Trait = 0x8;
constexpr uint32_t Wake = 0x10;
constexpr uint32_t Ports = 0x20;
constexpr uint32_t AdcRate = 0x40;
constexpr uint32_t DeviceId = 0x80;
constexpr uint32_t DataParameter = 0x100;
constexpr uint32_t RadioMode = 0x200;
constexpr uint32_t RadioChannel = 0x400;
constexpr uint32_t RadioSubChannel = 0x800;
constexpr uint32_t RadioVersion = 0x1000;
constexpr uint32_t Radio = RadioChannel | RadioSubChannel | RadioVersion;
constexpr uint32_t Depths = 0x2000;
constexpr uint32_t Site = 0x4000;
constexpr uint32_t Latitude = 0x8000;
constexpr uint32_t Longitude = 0x10000;
constexpr uint32_t TimeZone = 0x20000;
constexpr uint32_t Apn = 0x40000;
constexpr uint32_t ApnUser = 0x80000;
constexpr uint32_t ApnPassword = 0x100000;
constexpr uint32_t Host = 0x200000;
constexpr uint32_t AuthKey = 0x400000;
constexpr uint32_t IpPort = 0x800000;
constexpr uint32_t ReportMode = 0x1000000;
constexpr uint32_t AdcCal30 = 0x2000000;
constexpr uint32_t AdcCal15 = 0x4000000;
constexpr uint32_t BuildText = 0x8000000;
}  // namespace Setting

// Trait word: the logger reports its hardware options inverted in the low byte.
namespace Trait {
constexpr uint32_t Known = 0x4000;
constexpr uint32_t Radio = 0x1;
constexpr uint32_t CellModem = 0x8;
}  // namespace Trait

// The settings a logger can be asked for, by its capability word and firmware. The cellular
// settings need the trait to tell of a modem (`hasCellModem` 1).
constexpr uint32_t ReadableSettings(uint32_t capabilities, bool newFirmware, int32_t version, int hasCellModem)
{
    constexpr int32_t kOldFirmwareAdcRateVersion = 165;
    uint32_t mask = Setting::Name | Setting::SerialNumber | Setting::Version;
    if (newFirmware)
        mask |= Setting::Trait;  // old firmware tells it only through its radio modem
    if ((capabilities & Capability::WakeAndAdcRate) != 0) {
        mask |= Setting::Wake;
        if (newFirmware || version >= kOldFirmwareAdcRateVersion)
            mask |= Setting::AdcRate;
    }
    if ((capabilities & Capability::Ports) != 0)
        mask |= Setting::Ports;
    if ((capabilities & Capability::SiteAndDepths) != 0)
        mask |= Setting::DeviceId | Setting::ReportMode | Setting::Depths | Setting::Site | Setting::TimeZone;
    if ((capabilities & Capability::Position) != 0)
        mask |= Setting::Latitude | Setting::Longitude;
    if ((capabilities & Capability::DataParameter) != 0)
        mask |= Setting::DataParameter;
    if ((capabilities & Capability::RadioMode) != 0)
        mask |= Setting::RadioMode;
    if ((capabilities & Capability::RadioParameters) != 0 && newFirmware)
        mask |= Setting::Radio;
    if ((capabilities & Capability::BuildText) != 0)
        mask |= Setting::BuildText;
    if ((capabilities & Capability::AdcCalibration) != 0)
        mask |= Setting::AdcCal30 | Setting::AdcCal15;
    if (hasCellModem == 1)
        mask |= Setting::Apn | Setting::ApnUser | Setting::ApnPassword | Setting::Host | Setting::AuthKey |
                Setting::IpPort;
    return mask;
}

// Connection kinds of the connection block.
namespace ConnectionKind {
constexpr uint8_t None = 0;
constexpr uint8_t Serial = 10;
constexpr uint8_t Radio = 30;
}  // namespace ConnectionKind

}  // namespace vexa::device
