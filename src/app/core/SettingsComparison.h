#pragma once
// Two settings files side by side: the one saved before the erase and one read back from the
// device after the restore (or any two captures). What differs is shown to the user and kept in
// the run's report rather than trusted silently.

#include <string>
#include <vector>

namespace vexa::app {

struct SettingEntry {
    std::string key;
    std::string value;
};

struct SettingDifference {
    std::string key;
    std::string saved;   // the value in the first file ("" when it has no such key)
    std::string device;  // the value in the second
    bool inSaved = true;
    bool onDevice = true;
};

// The key="value" lines of a settings file's text, in file order, without the file's own
// bookkeeping (its format and check lines).
std::vector<SettingEntry> SettingEntries(const std::string& fileText);

// The entries of the settings file at `path`; none when it cannot be read.
std::vector<SettingEntry> ReadSettingEntries(const std::string& path);

// Every key whose value differs, or that only one side has, in the first file's order and then
// the second's extra keys.
std::vector<SettingDifference> CompareSettings(const std::vector<SettingEntry>& saved,
                                               const std::vector<SettingEntry>& device);

// The serial number a settings file names (the logger's or instrument's "sn"); empty when none.
std::string SerialNumberIn(const std::vector<SettingEntry>& entries);

}  // namespace vexa::app
