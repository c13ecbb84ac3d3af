/*
 * Loads and saves the per-user preferences through QSettings. Each function opens its own
 * QSettings object, so loading and saving share nothing but the store.
 */
#include "app/core/UserSettings.h"

#include "app/core/AppState.h"

#include <QSettings>
#include <QString>

namespace vexa::app {

namespace {
constexpr const char* kFindAllComms = "FindAllComms";
constexpr const char* kCommPort = "CommPort";
constexpr const char* kVerboseLog = "VerboseLog";
constexpr const char* kVerifySettings = "VerifySettings";
}  // namespace

SavedPort LoadUserSettings(AppState& state)
{
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    state.findAllPorts = settings.value(kFindAllComms, false).toBool();
    state.verifySettings = settings.value(kVerifySettings, false).toBool();
    // Forced on at every load, whatever value the store holds.
    state.verbose = true;
    SavedPort saved;
    // A never-saved port gives present false; a saved empty name gives present with an empty name.
    if (settings.contains(kCommPort)) {
        saved.present = true;
        saved.name = settings.value(kCommPort).toString().toStdString();
    }
    return saved;
}

void SaveUserSettings(const AppState& state)
{
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    settings.setValue(kFindAllComms, state.findAllPorts);
    settings.setValue(kCommPort, QString::fromStdString(state.commPortName));
    settings.setValue(kVerboseLog, state.verbose);
    settings.setValue(kVerifySettings, state.verifySettings);
    // Flushes to the store before returning.
    settings.sync();
}

}  // namespace vexa::app
