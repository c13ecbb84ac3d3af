/*
 * Turns a --sensor-type argument into a numeric sensor type by trying, in order, an all-digit
 * code, a single printable character and then a name. Names are compared folded: blanks, dashes
 * and ampersands are dropped and letters uppercased. They are matched first against the menu
 * captions, then the NBQM name, then the SDI-12 display-name table. The first match wins, and
 * anything unmatched gives nothing.
 */
#include "app/cli/SensorTypeArgument.h"

#include "app/core/SensorTypeMenu.h"
#include "sdi12/SensorTables.h"

#include <cctype>
#include <string>
#include <string_view>

namespace vexa::cli {

namespace {

// Casting to unsigned char keeps bytes above 127 from reaching toupper as negative values; "LVC
// Family" folds to "LVCFAMILY" and "MX-7200 Sensor Suite" to "MX7200SENSORSUITE".
std::string Folded(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '-' && c != '&')
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

}  // namespace

std::optional<int> ParseSensorType(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // An all-digit argument is only ever a code; it is never looked up as a name or a character.
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        // More than three digits is rejected before stoi, which also keeps stoi from overflowing
        // on a long digit run.
        if (text.size() > 3)
            return std::nullopt;
        const int code = std::stoi(text);
        // 1 to 264 without 255: "007" gives 7, while "0", "255" and "265" give nothing.
        return code >= 1 && code <= 264 && code != 255 ? std::optional<int>(code) : std::nullopt;
    }
    // Digits were taken above, so this is a single non-digit, non-blank ASCII character, whose
    // code (33 to 126) is the type: "]" gives 93.
    if (text.size() == 1 && text[0] > ' ' && text[0] < 0x7F)
        return static_cast<unsigned char>(text[0]);
    const std::string wanted = Folded(text);
    for (const app::SensorTypeItem& item : app::kSensorTypeItems)
        if (Folded(item.caption) == wanted)
            return item.code;
    if (wanted == "NBQM")
        return app::kNbqmSensorType;
    for (const sdi12::SensorNameRow& row : sdi12::kSensorNames)
        if (Folded(row.name) == wanted)
            return static_cast<int>(row.code);
    return std::nullopt;
}

}  // namespace vexa::cli
