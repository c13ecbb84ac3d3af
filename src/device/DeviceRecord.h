#pragma once
// The description and settings of the connected logger: what identification found and what the
// settings commands read. Callers get and give it whole, as a 480-byte value. Text fields are
// capacities (terminator included); text longer than a field is cut when stored.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace vexa::device {

template <std::size_t N>
using TextField = std::array<char, N>;

struct DeviceRecord {
    uint32_t settingsPresent = 0;  // settings mask of what the record holds
    uint32_t capabilities = 0;
    int8_t loggerType = 0;
    TextField<31> LoggerTypeName{};
    uint8_t newFirmware = 0;  // 1 when the device understands "get -ver"
    TextField<9> deviceId{};
    TextField<9> deviceName{};
    TextField<16> serialNumber{};
    TextField<21> versionText{};
    int32_t versionNumber = 0;  // 2.14 is 214; 0 when unknown
    uint32_t trait = 0;
    TextField<17> buildText{};
    int32_t wakeInterval = 0;
    std::array<uint8_t, 5> ports{};
    std::array<uint8_t, 5> depths{};
    int32_t adcRate = 0;  // Hz
    uint32_t dataCapacity = 0;  // scans
    TextField<26> site{};
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    int32_t timeZone = 0;  // quarter hours
    std::array<uint8_t, 5> adc30First{};
    std::array<uint8_t, 5> adc30Second{};
    std::array<uint8_t, 5> adc15First{};
    std::array<uint8_t, 5> adc15Second{};
    int32_t dataParameter = 0;
    int32_t reportMode = 0;
    int32_t radioMode = 0;
    int32_t radioChannel = 0;
    int32_t radioSubChannel = 0;
    TextField<9> radioVersion{};
    TextField<36> apn{};
    TextField<36> apnUser{};
    TextField<36> apnPassword{};
    TextField<33> authKey{};
    TextField<64> host{};
    int32_t ipPort = 0;
    std::array<uint8_t, 24> reserved{};  // keeps the record at its 480 bytes
};

static_assert(sizeof(DeviceRecord) == 480, "the device record is exchanged as 480 bytes");
static_assert(std::is_trivially_copyable_v<DeviceRecord>);

// The text of a field: up to its first zero byte, never beyond the field (a record handed in by a
// caller may hold a field without one).
template <std::size_t N>
std::string_view TextOf(const TextField<N>& field)
{
    const void* end = std::memchr(field.data(), '\0', N);
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - field.data()) : N;
    return {field.data(), length};
}

template <std::size_t N>
std::string TextString(const TextField<N>& field)
{
    return std::string(TextOf(field));
}

// Stores `text` cut to the field's capacity, terminated, the rest zeroed.
template <std::size_t N>
void StoreText(TextField<N>& field, std::string_view text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field.data(), text.data(), n);
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), '\0');
}

}  // namespace vexa::device
