/*
 * Builds and reads settings-file text. Values are escaped into key="value" lines that end in CR
 * LF, record keys and type lines are made from words, and files of the checked format close with a
 * CRC-32 check line. SettingsText splits a file into lines once and answers each lookup by
 * scanning those lines from the top, so the first matching line wins. CheckHolds reads the format
 * line through SettingsText, then recomputes the check over everything up to the last check line.
 */
#include "instrument/SettingsText.h"

#include <algorithm>
#include <cstdio>

namespace vexa::instrument {

std::string EscapeValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Compared unsigned, so bytes 0x80 and above pass through unchanged while 0x00–0x1F and
        // 0x7F become \xHH; a tab (0x09) becomes \x09.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char hex[5];
                // Five bytes hold the backslash, the x, two hex digits and the terminator.
                std::snprintf(hex, sizeof hex, "\\x%02X", u);
                out += hex;
            } else {
                out.push_back(c);
            }
        }
    }
    return out;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string UnescapeValue(std::string_view escaped)
{
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        // A lone backslash as the last character is kept as it is.
        if (c != '\\' || i + 1 >= escaped.size()) {
            out.push_back(c);
            continue;
        }
        const char next = escaped[i + 1];
        if (next == '\\' || next == '"') {
            out.push_back(next);
            ++i;
        } else if (next == 'r') {
            out.push_back('\r');
            ++i;
        } else if (next == 'n') {
            out.push_back('\n');
            ++i;
        } else if (next == 'x' && i + 3 < escaped.size() && HexDigit(escaped[i + 2]) >= 0 &&
                   HexDigit(escaped[i + 3]) >= 0) {
            // Both characters after \x must be hex digits: "\x0A" gives a line feed, while "\x4g"
            // fails the test and is copied unchanged.
            out.push_back(static_cast<char>(HexDigit(escaped[i + 2]) * 16 + HexDigit(escaped[i + 3])));
            i += 3;
        } else {
            // Unknown escapes such as \q keep the backslash, and the following character is copied
            // on the next pass.
            out.push_back(c);
        }
    }
    return out;
}

std::string SettingLine(std::string_view key, std::string_view value)
{
    std::string line(key);
    line += "=\"";
    line += EscapeValue(value);
    line += "\"";
    line += kLineEnd;
    return line;
}

std::string RecordKey(std::string_view word, int index)
{
    char number[16];
    // At least two digits: index 7 gives "user07", and 123 gives "user123".
    std::snprintf(number, sizeof number, "%02d", index);
    return std::string(word) + number;
}

std::string TypeLine(std::string_view word)
{
    return "type=\"" + std::string(word) + "\"";
}

uint32_t Crc32(std::string_view text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : text) {
        // Bitwise reflected CRC-32. 0u - (crc & 1) is all ones only when the low bit is set, so
        // the polynomial is XORed in only then.
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string CheckLine(std::string_view text)
{
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(Crc32(text)));
    return SettingLine(kCheckKey, hex);
}

bool CheckHolds(std::string_view text)
{
    // Only files whose format line says the checked format are tested; any other file passes.
    if (SettingsText(text).Value(kFormatKey) != std::string(kCheckedFormat))
        return true;  // written before files carried a check
    // The check line is the file's last line; nothing may follow it.
    const std::string start = std::string(kLineEnd) + std::string(kCheckKey) + "=\"";
    const std::size_t at = text.rfind(start);
    if (at == std::string_view::npos)
        return false;
    // before keeps the CR LF that opens the check line, so the recomputed CRC covers the same
    // bytes CheckLine summed when the file was written.
    const std::string_view before = text.substr(0, at + kLineEnd.size());
    // The rest must equal the check line exactly, CR LF included, so any text after it fails the
    // check.
    return text.substr(before.size()) == CheckLine(before);
}

bool ValueIsSafe(std::string_view value)
{
    for (char c : value)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            return false;
    return true;
}

SettingsText::SettingsText(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The views point into the caller's text, which must outlive this object. CR LF and LF
        // endings both work, and a final line end adds no empty line.
        lines_.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

namespace {
// The value after key=" up to the first double quote that is not escaped, unescaped.
std::string ValueAfterQuote(std::string_view rest)
{
    std::size_t i = 0;
    for (; i < rest.size(); ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size())
            ++i;
        else if (rest[i] == '"')
            break;
    }
    // The scan skips the character after each backslash, so an escaped quote does not end the
    // value; with no closing quote, the rest of the line is taken.
    std::string value = UnescapeValue(rest.substr(0, i));
    value.resize(std::min(value.find('\0'), value.size()));  // no device value holds a zero byte
    return value;
}
}  // namespace

std::optional<std::string> SettingsText::Value(std::string_view key) const
{
    if (key.empty())
        return std::nullopt;
    for (std::string_view line : lines_) {
        // The key must be followed directly by =", so "user0" does not match a "user01=" line.
        if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key ||
            line.substr(key.size(), 2) != "=\"")
            continue;
        return ValueAfterQuote(line.substr(key.size() + 2));
    }
    return std::nullopt;
}

std::vector<SettingsText::Entry> SettingsText::Entries() const
{
    std::vector<Entry> entries;
    for (std::string_view line : lines_) {
        const std::size_t equals = line.find("=\"");
        // Lines with no =" (such as the header) or with an empty key are skipped.
        if (equals == 0 || equals == std::string_view::npos)
            continue;
        entries.push_back({std::string(line.substr(0, equals)), ValueAfterQuote(line.substr(equals + 2))});
    }
    return entries;
}

bool SettingsText::HasLine(std::string_view line) const
{
    for (std::string_view l : lines_)
        if (l == line)
            return true;
    return false;
}

}  // namespace vexa::instrument
