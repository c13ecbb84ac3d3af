// The settings of a file against those read back from the device: the key="value" lines without
// the file's bookkeeping, each difference once, and the differences that say something about a
// restore.

#include "app/core/SettingsCheck.h"
#include "app/core/SettingsComparison.h"
#include "instrument/SettingsText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ins = vexa::instrument;
using vexa::app::CompareSettings;
using vexa::app::SettingDifference;
using vexa::app::SettingEntries;

// FileOf builds a complete checked settings text: the header and a line end, the format key with
// the checked format, each pair as a setting line in the given order, and finally a check line
// computed over everything written before it.
std::string FileOf(const std::vector<std::pair<std::string, std::string>>& lines)
{
    std::string text(ins::kSettingsHeader);
    text += ins::kLineEnd;
    text += ins::SettingLine(ins::kFormatKey, ins::kCheckedFormat);
    for (const auto& [key, value] : lines)
        text += ins::SettingLine(key, value);
    return text + ins::CheckLine(text);
}

// Describe flattens the differences into one "key(saved|device) " item each, with "-" for a side
// that lacks the key, so a single string comparison checks order, keys and both values; a key
// found only on the device with value x becomes "new(-|x) ".
std::string Describe(const std::vector<SettingDifference>& differences)
{
    std::string out;
    for (const SettingDifference& d : differences)
        out += d.key + "(" + (d.inSaved ? d.saved : "-") + "|" + (d.onDevice ? d.device : "-") + ") ";
    return out;
}

TEST(SettingsComparisonTest, EntriesLeaveOutTheFilesFormatAndCheck)
{
    // The tadj value holds quotes and spaces, so it also tests that reading back undoes the
    // escaping SettingLine applies.
    const std::string text = FileOf({{"type", "HY8LZR"}, {"tadj", "0.125 \"cal\" 1.0"}});
    const std::vector<vexa::app::SettingEntry> entries = SettingEntries(text);
    // Only two entries come back, because the format line and the check line that FileOf adds are
    // not entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "type");
    EXPECT_EQ(entries[1].key, "tadj");
    EXPECT_EQ(entries[1].value, "0.125 \"cal\" 1.0");  // unescaped

    // Another format and check line are no difference.
    const std::string other = ins::SettingLine(ins::kFormatKey, "9") + ins::SettingLine("type", "HY8LZR") +
                              ins::SettingLine("tadj", "0.125 \"cal\" 1.0") + ins::SettingLine(ins::kCheckKey, "0");
    // The other text has no header line at all, and SettingEntries still reads its two settings
    // from it.
    EXPECT_TRUE(CompareSettings(entries, SettingEntries(other)).empty());
}

TEST(SettingsComparisonTest, EachDifferenceOnceInTheFilesOrderThenTheDevicesExtraKeys)
{
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // A case holds a name for the trace, the file's and the device's key/value lines in order, and
    // the expected Describe string.
    struct Case {
        const char* what;
        Lines saved;
        Lines device;
        const char* differences;
    };
    // In the device-only case "new" comes before "sn" on the device but is still reported last. In
    // the last two cases the repeated "sn" keys pair up in order: the first matches CD1, so only
    // the second is reported.
    const Case cases[] = {
        {"the same", {{"sn", "A1"}, {"lang", "2"}}, {{"sn", "A1"}, {"lang", "2"}}, ""},
        {"a changed value", {{"sn", "A1"}, {"lang", "2"}}, {{"sn", "A1"}, {"lang", "0"}}, "lang(2|0) "},
        {"a key only in the file", {{"sn", "A1"}, {"tadj", "1"}}, {{"sn", "A1"}}, "tadj(1|-) "},
        {"a key only on the device", {{"sn", "A1"}}, {{"new", "x"}, {"sn", "A1"}}, "new(-|x) "},
        {"a key in two sections, second changed",
         {{"sn", "CD1"}, {"sn", "S7"}}, {{"sn", "CD1"}, {"sn", "S8"}}, "sn(S7|S8) "},
        {"a key in two sections, second gone", {{"sn", "CD1"}, {"sn", "S7"}}, {{"sn", "CD1"}}, "sn(S7|-) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides go through FileOf and SettingEntries, so every case also reads back a checked
        // text.
        EXPECT_EQ(Describe(CompareSettings(SettingEntries(FileOf(c.saved)), SettingEntries(FileOf(c.device)))),
                  c.differences);
    }
}

// What a restore is answerable for: not the capture's own flags, not the keys the run changes
// itself, not a value the file never held.
TEST(SettingsComparisonTest, RestoreDifferencesLeaveOutWhatTheRestoreDidNotWrite)
{
    // The fields are key, saved, device, inSaved and onDevice, in the order Describe reads them.
    // "saved", "adc15" (empty in the file) and "new" (not in the file) must drop out, while lang,
    // missing on the device, stays.
    const std::vector<SettingDifference> all = {
        {"saved", "0000000F", "0000001F", true, true}, {"sn", "A1", "B2", true, true},
        {"adc15", "", "0", true, true},                {"new", "", "x", false, true},
        {"tadj", "1", "0", true, true},                {"lang", "2", "", true, false},
    };
    EXPECT_EQ(Describe(vexa::app::RestoreDifferences(all, {})), "sn(A1|B2) tadj(1|0) lang(2|-) ");
    // The second argument names keys the run sets itself; listing "sn" removes its difference as
    // well.
    EXPECT_EQ(Describe(vexa::app::RestoreDifferences(all, {"sn"})), "tadj(1|0) lang(2|-) ");
}

TEST(SettingsComparisonTest, TheBoxListsTenDifferencesWithBothValuesThenHowManyMore)
{
    // There are 13 differences; only k0 has onDevice false, so its line must say "(none)" instead
    // of the device value.
    std::vector<SettingDifference> many;
    for (int i = 0; i < 13; ++i)
        many.push_back({"k" + std::to_string(i), "s" + std::to_string(i), "d", true, i != 0});
    const std::string text = vexa::app::DifferencesText("Hygrel 8 LZR", many, "/data/Hygrel 8 LZR.settings.txt");
    EXPECT_NE(text.find("k0: saved \"s0\", device (none)\n"), std::string::npos) << text;
    // Only k0 to k9 are listed; the remaining 13 − 10 = 3 are summed up as "and 3 more".
    EXPECT_NE(text.find("k9: saved \"s9\", device \"d\"\nand 3 more\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("k10:"), std::string::npos);
    // The box also names the settings file's path.
    EXPECT_NE(text.find("/data/Hygrel 8 LZR.settings.txt"), std::string::npos);
}

}  // namespace
