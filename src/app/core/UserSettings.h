#pragma once
// The per-user preferences of the updater: QSettings of "Halvern Devices, Inc" / "VexaBSL" (the
// registry key "Software\Halvern Devices, Inc\VexaBSL" on Windows, the platform's per-user store
// elsewhere). Read at start-up, written when the window closes.

#include <string>

namespace vexa::app {

struct AppState;

inline constexpr const char* kSettingsOrganisation = "Halvern Devices, Inc";
inline constexpr const char* kSettingsApplication = "VexaBSL";

// "FindAllComms" and "VerifySettings" (missing: false) into the state; the saved "CommPort", or
// nothing when none was saved. "VerboseLog" is never read: the verbose flag is on at every start.
struct SavedPort {
    bool present = false;
    std::string name;
};
SavedPort LoadUserSettings(AppState& state);
// "FindAllComms", "CommPort", "VerboseLog" and "VerifySettings".
void SaveUserSettings(const AppState& state);

}  // namespace vexa::app
