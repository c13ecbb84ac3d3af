#pragma once
// After a restore, on request: the device's settings are read back into a file beside the settings
// file and compared with it, so that a setting the new firmware dropped or changed is shown to the
// user and kept in the log and the run's outcome rather than trusted silently.

#include "app/core/SettingsComparison.h"
#include "app/core/UpdateSequence.h"

#include <string>
#include <string_view>
#include <vector>

class VexaLog;
class Vexa_protocol;

namespace vexa::app {

class UpdateUi;

// Where the read-back goes: beside the settings file, never over it.
std::string ReadBackPath(const std::string& settingsPath);

// The differences that say something about the restore: without the keys in `expected` (settings
// the run itself changes or the restore does not write back) and without keys the file holds no
// value for (nothing was saved under them, so nothing was written back).
std::vector<SettingDifference> RestoreDifferences(const std::vector<SettingDifference>& differences,
                                                  const std::vector<std::string_view>& expected);

// The box that lists the differences: at most kListedDifferences lines, then "and N more".
inline constexpr std::size_t kListedDifferences = 10;
std::string DifferencesText(const std::string& name, const std::vector<SettingDifference>& differences,
                            const std::string& settingsPath);

struct SettingsCheck {
    std::string caption;  // the window caption, for the box texts
    std::string name;     // the device's name
    std::vector<std::string_view> expected;  // keys expected to differ
};

// Reads the settings back with DPSaveInfo, compares them with the settings file and fills the
// outcome (settingsVerified, settingsAfter, settingsDifferences, verifyFailed). Differences and a
// failed read-back are logged and told in a "Settings Check" warning; neither stops the update.
void CheckRestoredSettings(Vexa_protocol& protocol, UpdateUi& ui, VexaLog* log, const std::string& settingsPath,
                           const SettingsCheck& check, UpdateOutcome& outcome);

}  // namespace vexa::app
