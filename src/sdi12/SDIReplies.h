#pragma once
// Readers of the replies of an SDI-12 sensor. A reply is outside input: each reader looks only at
// the characters the reply has and answers with a defined value when a position it reads is
// missing or holds the wrong kind of character. No reader has a side effect.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::sdi12 {

// "?I!" reply: address, two digits of the SDI-12 version, then from here on vendor, model, version.
constexpr std::size_t kInfoFrom = 3;
constexpr std::size_t kInfoCapacity = 36;
// The sensor firmware version: three decimal digits at these positions of the "?I!" reply.
constexpr std::size_t kVersionAt = 17;
constexpr std::size_t kVersionDigits = 3;
// "?X8!" reply: at most this many characters of type after the address.
constexpr std::size_t kTypeDigits = 3;

// A sensor address: a digit or a letter.
constexpr bool IsSdiAddress(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The text of a reply up to its carriage return (all of it when there is none).
std::string_view LineOf(std::string_view reply);

struct Identification {
    char address = 0;  // 0 when the first character is not an address
    std::string info;  // from character 3 on, at most 36 characters, cut at the carriage return
    int version = -1;  // -1 when characters 17..19 are not three digits before the carriage return
};
Identification ParseIdentification(std::string_view reply);

// What follows the address: one leading blank skipped, cut at the carriage return. `complete`
// is false when the reply has no carriage return (cut short, or longer than the reply buffer).
struct Values {
    std::string_view text;
    bool complete = false;
};
Values ValuesOf(std::string_view reply);

// Whole fields reading "-1" become "+0": every one followed by a blank, and the first one that
// ends the line. A "-1" inside a number ("2.5e-1") is left alone. True when anything changed.
bool FixX4Sign(std::string& reply);

struct SensorTypeReply {
    bool found = false;    // false: no usable type (empty, blank or control character, out of range)
    bool numeric = false;  // reported as a decimal number
    uint8_t type = 0;
};
SensorTypeReply ParseSensorType(std::string_view reply);

// Old X4 form (nine numbers) to the current one (six). Nothing when the text does not hold nine
// numbers, or when they give no finite result (the second and third equal).
std::optional<std::string> ConvertOldX4(std::string_view x4);

// True when a received Xa (address and all) starts with the old default after its address.
bool IsOldXaDefault(std::string_view reply);

}  // namespace vexa::sdi12
