#pragma once
// Firmware versions are kept in hundredths (2.14 is 214); people read them with a point.

#include <cstdint>
#include <cstdio>
#include <string>

namespace vexa::app {

// 214 as "2.14".
inline std::string Hundredths(uint32_t version)
{
    char text[24];
    std::snprintf(text, sizeof text, "%u.%02u", version / 100, version % 100);
    return text;
}

}  // namespace vexa::app
