#pragma once
// The text of a settings file: one key="value" line per setting. Values are escaped so that a
// double quote, a backslash or a line break inside a value cannot end it early or start another
// line; a value without such characters is written as it is, so plain files read as before.
// A key is found only at the start of a line, never inside another value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::instrument {

inline constexpr std::string_view kSettingsHeader = "***** Auto-Generated Settings File -- DO NOT EDIT *****";
inline constexpr std::string_view kLineEnd = "\r\n";

// Keys both sides of the file share beyond the setting names.
inline constexpr std::string_view kSavedKey = "saved";  // the flags the capture saved, hexadecimal
// A file that says format="2" (right below the header) ends with check="XXXXXXXX", the CRC-32 of
// everything before that line: such a file cut short or changed is refused, never half restored.
// Files without the format line, written before it existed, read as they always did.
inline constexpr std::string_view kFormatKey = "format";
inline constexpr std::string_view kCheckedFormat = "2";
inline constexpr std::string_view kCheckKey = "check";
inline constexpr int kLaserKeyBase = 1;                 // laser parameter slot i is kept under cal(i + 1)

// \\ \" \r \n, and \xHH for the other control characters.
std::string EscapeValue(std::string_view value);
// The inverse; a backslash before anything else stays as it is.
std::string UnescapeValue(std::string_view escaped);
// The line key="value" with its line end.
std::string SettingLine(std::string_view key, std::string_view value);

// "user00", "eqn07", "cal01" ...
std::string RecordKey(std::string_view word, int index);
// The line that names a section's model: type="word", quotes included.
std::string TypeLine(std::string_view word);

// The CRC-32 (the common polynomial 0xEDB88320) of `text`.
uint32_t Crc32(std::string_view text);
// The closing check="XXXXXXXX" line of a file whose text so far is `text`.
std::string CheckLine(std::string_view text);
// False when `text` says it is of the checked format and does not end with the check line that
// belongs to the text before it.
bool CheckHolds(std::string_view text);

// True when no character of `value` could end a command line or start another (control characters
// other than the tab).
bool ValueIsSafe(std::string_view value);

class SettingsText {
public:
    explicit SettingsText(std::string_view text);
    // The value of the first line that starts with `key` and =", unescaped; nothing when none does.
    std::optional<std::string> Value(std::string_view key) const;
    bool Has(std::string_view key) const { return Value(key).has_value(); }
    // True when one line is exactly `line`.
    bool HasLine(std::string_view line) const;

    struct Entry {
        std::string key;
        std::string value;
    };
    // Every key="value" line in file order, values unescaped (the header and other lines left out).
    std::vector<Entry> Entries() const;

private:
    std::vector<std::string_view> lines_;
};

}  // namespace vexa::instrument
