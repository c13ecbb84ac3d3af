#pragma once
// The type record: what the updater knows of the connected device for one run, filled from one row
// of the device-type table. The application holds one per run; the loader reads its profile.

#include "devicetypes/DeviceTypes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vexa {

struct TypeRecord {
    static constexpr std::size_t kDisplayNameSize = 32;  // terminator included
    static constexpr std::size_t kVersionTextSize = 21;

    uint8_t typeCode = 0;
    std::array<char, kDisplayNameSize> displayName{};
    std::array<char, kVersionTextSize> versionText{};  // the first line of the version answer
    uint32_t versionNumber = 0;  // 2.14 is 214
    uint32_t restartWaitMs = 0;
    uint8_t settings = 0;
    uint8_t erase = 0;
    uint8_t battery = 0;
    uint8_t accessCode = 0;
    uint8_t setTime = 0;
    uint8_t updatable = 0;
    uint8_t checkMode = 0;
    uint8_t closingNote = 0;
    LoaderProfile loader{};
    uint32_t minVersion = 0;  // with rangeCheck, a device outside min..max is refused
    uint32_t maxVersion = 0;
    uint8_t rangeCheck = 0;
    int32_t sensorType = 0;  // the SDI-12 sensor type of a digital-sensor record
};

// How the device's self-test is asked for: "post", or "post -init" (the record's check mode).
enum class SelfTestMode : uint8_t { Post, PostInit };

constexpr SelfTestMode SelfTestModeOf(const TypeRecord& record)
{
    return record.checkMode != 0 ? SelfTestMode::PostInit : SelfTestMode::Post;
}

// The supported version range of a Hygrel 8.
inline constexpr uint32_t kHygrel8MinVersion = 202;
inline constexpr uint32_t kHygrel8MaxVersion = 999;

template <std::size_t N>
void StoreTypeText(std::array<char, N>& field, std::string_view text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field.data(), text.data(), n);
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), '\0');
}

// Fills `record` from the row of `code`; an unknown code gives code 0, "UNKNOWN", not updatable.
// The version text is left empty (IdentifyType stores it). A digital-sensor record (code 10) takes
// its loader profile and version range by `sensorType` (the build's, never the sensor's own).
inline void FillTypeRecord(unsigned code, uint32_t version, TypeRecord& record, int sensorType = kNoSensorType)
{
    record = TypeRecord{};
    if (code >= kDeviceTypes.size())
        code = 0;
    const DeviceTypeRow& row = kDeviceTypes[code];
    record.typeCode = static_cast<uint8_t>(code);
    record.versionNumber = version;
    StoreTypeText(record.displayName, row.displayName);
    record.restartWaitMs = row.restartWaitMs;
    record.settings = row.behaviour.settings;
    record.erase = row.behaviour.erase;
    record.battery = row.behaviour.battery;
    record.accessCode = row.behaviour.accessCode;
    record.setTime = row.behaviour.setTime;
    record.checkMode = row.behaviour.checkMode;
    record.closingNote = row.behaviour.closingNote;
    record.updatable = IsUpdatable(code, static_cast<int32_t>(std::min<uint32_t>(version, INT32_MAX)));
    if (code == kDigitalSensorType)
        record.sensorType = sensorType;
    record.loader = LoaderProfileFor(code, record.sensorType);
    if (code == kDigitalSensorType) {
        const SensorVersionRange range = SensorVersionRangeFor(sensorType);
        record.minVersion = range.minVersion;
        record.maxVersion = range.maxVersion;
        record.rangeCheck = range.checked ? 1 : 0;
    }
    if (code == kHygrel8Type) {
        record.minVersion = kHygrel8MinVersion;
        record.maxVersion = kHygrel8MaxVersion;
        record.rangeCheck = 1;
    }
}

}  // namespace vexa
