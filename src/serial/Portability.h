#pragma once
// The few things the C++ standard leaves to each system, in one place: calendar conversions that
// are safe with threads, and the compiler's check of printf-style formats where it has one.

#include <ctime>

// Lets GCC and Clang check a printf-style format against its arguments; nothing elsewhere.
#if defined(__GNUC__) || defined(__clang__)
#define VEXA_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define VEXA_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

namespace vexa {

// The local and the UTC calendar time of `t`, without the shared buffer of std::localtime.
inline std::tm LocalCalendarTime(std::time_t t)
{
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

inline std::tm UtcCalendarTime(std::time_t t)
{
    std::tm out{};
#ifdef _WIN32
    gmtime_s(&out, &t);
#else
    gmtime_r(&t, &out);
#endif
    return out;
}

}  // namespace vexa
