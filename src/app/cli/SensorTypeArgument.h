#pragma once
// --sensor-type: a sensor type as a user gives it on the command line.

#include <optional>
#include <string>

namespace vexa::cli {

// A code ("93", "261"), one letter (its character code: "]" is 93), or a name (a menu item's
// caption such as "Q7E" or "LVC Family", or a display name such as "MX-7200 Sensor Suite"; letter
// case, blanks and dashes aside). Nothing when it names none.
std::optional<int> ParseSensorType(const std::string& text);

}  // namespace vexa::cli
