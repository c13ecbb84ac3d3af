/*
 * Turns raw SDI-12 replies into values: a reply's line runs to its first carriage return, and
 * ValuesOf drops the first character as the address plus one blank. Identification, sensor type
 * and the calibration helpers build on these; FixX4Sign works on the raw reply. Numbers go through
 * from_chars and to_chars, so the process locale never changes them.
 */
#include "sdi12/SDIReplies.h"

#include "sdi12/SensorTables.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vexa::sdi12 {

namespace {

constexpr std::size_t kOldX4Numbers = 9;
constexpr uint32_t kLargestType = 255;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The white space that "%f" skips.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Up to `count` numbers separated by white space, read as "%f" would (a leading '+' allowed),
// independent of the process locale.
std::size_t ReadFloats(std::string_view text, float* values, std::size_t count)
{
    // Stops at the first text from_chars cannot read, or at infinity or NaN: "1 2 x 3" with count
    // 4 gives 2. The '+' is skipped by hand because from_chars does not accept one.
    std::size_t n = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (n < count) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p < end && *p == '+')
            ++p;
        float v = 0;
        const auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || !std::isfinite(v))
            break;
        values[n++] = v;
        p = next;
    }
    return n;
}

void AppendNumber(std::string& out, double value, std::chars_format format, int precision)
{
    std::array<char, 64> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value, format, precision);
    // On a to_chars failure nothing is appended.
    if (ec == std::errc())
        out.append(digits.data(), end);
}

}  // namespace

std::string_view LineOf(std::string_view reply)
{
    const std::size_t cr = reply.find('\r');
    return cr == std::string_view::npos ? reply : reply.substr(0, cr);
}

Identification ParseIdentification(std::string_view reply)
{
    Identification id;
    if (!reply.empty() && IsSdiAddress(reply[0]))
        id.address = reply[0];
    const std::string_view line = LineOf(reply);
    if (line.size() > kInfoFrom)
        id.info = std::string(line.substr(kInfoFrom, kInfoCapacity));
    // One non-digit among the version digits returns with the version left at its default.
    if (line.size() >= kVersionAt + kVersionDigits) {
        int version = 0;
        for (std::size_t i = kVersionAt; i < kVersionAt + kVersionDigits; ++i) {
            if (!IsDigit(line[i]))
                return id;
            version = version * 10 + (line[i] - '0');
        }
        id.version = version;
    }
    return id;
}

Values ValuesOf(std::string_view reply)
{
    Values v;
    v.complete = reply.find('\r') != std::string_view::npos;
    std::string_view line = LineOf(reply);
    if (line.empty())
        return v;
    // Removed unchecked: "0 1.5 2\r\n" gives "1.5 2", complete; without the carriage return, the
    // same text, incomplete.
    line.remove_prefix(1);  // the address
    if (!line.empty() && line[0] == ' ')
        line.remove_prefix(1);
    v.text = line;
    return v;
}

// Turns each "-1" standing as its own field into "+0", keeping the length: "0 -1 2.5 -1\r" becomes
// "0 +0 2.5 +0\r", while "-1.5" and "2-1" stay. A "-1" ending the line counts only when a carriage
// return follows it. Starting at index 1 leaves the address alone.
bool FixX4Sign(std::string& reply)
{
    const std::size_t lineEnd = LineOf(reply).size();
    const bool hasCr = lineEnd < reply.size();
    bool changed = false;
    bool fixedAtEnd = false;
    for (std::size_t p = 1; p + 2 <= lineEnd; ++p) {
        if (reply[p] != '-' || reply[p + 1] != '1')
            continue;
        if (p > 1 && reply[p - 1] != ' ')
            continue;  // part of a number, not a field of its own
        const bool beforeBlank = p + 2 < lineEnd && reply[p + 2] == ' ';
        const bool endsLine = p + 2 == lineEnd && hasCr && !fixedAtEnd;
        if (!beforeBlank && !endsLine)
            continue;
        reply[p] = '+';
        reply[p + 1] = '0';
        fixedAtEnd = fixedAtEnd || endsLine;
        changed = true;
    }
    return changed;
}

SensorTypeReply ParseSensorType(std::string_view reply)
{
    SensorTypeReply t;
    const std::string_view text = ValuesOf(reply).text.substr(0, kTypeDigits);
    if (text.empty())
        return t;
    const char first = text[0];
    // numeric is set even when the number is then refused; a printable non-digit first character
    // is itself the type, so 'A' gives 65.
    if (IsDigit(first)) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < text.size() && IsDigit(text[i]); ++i)
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        t.numeric = true;
        // 0 names no type, and the type is one byte: a larger number is not a type we can keep.
        if (value == 0 || value > kLargestType)
            return t;
        t.type = static_cast<uint8_t>(value);
        t.found = true;
        return t;
    }
    const auto code = static_cast<unsigned char>(first);
    if (code <= ' ' || code > 0x7F)
        return t;
    t.type = code;
    t.found = true;
    return t;
}

std::optional<std::string> ConvertOldX4(std::string_view x4)
{
    std::array<float, kOldX4Numbers> a{};
    if (ReadFloats(x4, a.data(), a.size()) != a.size())
        return std::nullopt;
    // a1: kept; a2, a3: the readings at the two calibration points; a5, a6: averaged; a9: kept.
    const float d = a[2] - a[1];
    const float t1 = -1000.0f * a[1] / d;
    const float t2 = 1000.0f / d;
    const float t3 = 0.0f;
    const float t4 = (a[4] + a[5]) * 0.5f;
    if (!std::isfinite(t1) || !std::isfinite(t2) || !std::isfinite(t4))
        return std::nullopt;
    std::string out;
    AppendNumber(out, a[0], std::chars_format::fixed, 3);
    for (float t : {t1, t2, t3}) {
        out += ' ';
        AppendNumber(out, t, std::chars_format::scientific, 6);
    }
    out += ' ';
    AppendNumber(out, t4, std::chars_format::fixed, 1);
    out += ' ';
    AppendNumber(out, a[8], std::chars_format::fixed, 1);
    return out;
}

bool IsOldXaDefault(std::string_view reply)
{
    // The default without its address stand-in: " 1 1.44832 1.91683 2.35961 2.991".
    const std::string_view old = kXaOldDefault.substr(1);
    // Only a prefix is compared and the reply must be longer, so a carriage return or more text
    // after the default still matches.
    return reply.size() > old.size() && reply.substr(1, old.size()) == old;
}

}  // namespace vexa::sdi12
