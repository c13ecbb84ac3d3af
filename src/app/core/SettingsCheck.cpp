/*
 * Checks a restore by reading the device's settings back and comparing them with the saved file.
 * CheckRestoredSettings has the device write its settings into a ".readback" file next to the
 * settings file, then reads both texts and compares their entries. RestoreDifferences drops the
 * differences that say nothing about the restore, and DifferencesText turns the rest into the
 * warning text. Results go into the caller's UpdateOutcome. A failed read-back or any remaining
 * difference sets verifyFailed, writes log lines and shows one warning, and the function still
 * returns normally.
 */
#include "app/core/SettingsCheck.h"

#include "app/core/UpdateUi.h"
#include "instrument/DPStatus.h"
#include "instrument/SettingsText.h"
#include "instrument/Vexa_protocol.h"
#include "serial/VexaLog.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <optional>

namespace vexa::app {

namespace {

// Tag that Log below puts on every line it writes.
constexpr const char* kSource = "VexaBSL frmMain";
constexpr const char* kTitle = "Settings Check";

// Returns nullopt only when the file cannot be opened; an empty file gives an empty string, so
// "unreadable" and "empty" stay distinct.
std::optional<std::string> FileText(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

// `present` separates a missing key from an empty value: ("", true) gives a pair of quotes, ("",
// false) gives "(none)".
std::string Quoted(const std::string& value, bool present)
{
    return present ? "\"" + value + "\"" : std::string("(none)");
}

// A null log is allowed and simply skips the line.
void Log(VexaLog* log, const std::string& text)
{
    if (log != nullptr)
        log->LogMessage(VexaLog::kFailure, kSource, "Settings check: %s", text.c_str());
}

}  // namespace

// "/x/dev.set" becomes "/x/dev.set.readback": appending instead of replacing the extension keeps
// the two names apart.
std::string ReadBackPath(const std::string& settingsPath)
{
    return settingsPath + ".readback";
}

std::vector<SettingDifference> RestoreDifferences(const std::vector<SettingDifference>& differences,
                                                  const std::vector<std::string_view>& expected)
{
    std::vector<SettingDifference> kept;
    // Keeps the input order; a difference survives only if it passes all three filters below.
    for (const SettingDifference& d : differences) {
        if (d.key == instrument::kSavedKey)
            continue;  // the flags of what each capture read, not a setting
        if (std::find(expected.begin(), expected.end(), d.key) != expected.end())
            continue;
        if (!d.inSaved || d.saved.empty())
            continue;  // the device's own value where the file had none is no loss
        kept.push_back(d);
    }
    return kept;
}

std::string DifferencesText(const std::string& name, const std::vector<SettingDifference>& differences,
                            const std::string& settingsPath)
{
    std::string text = "The settings read back from your " + name + " after the restore\n" +
                       "differ from the saved settings:\n\n";
    // With 14 differences and kListedDifferences at 10, ten lines are listed and then "and 4
    // more"; with 3, all three are listed and there is no tail line.
    const std::size_t listed = std::min(differences.size(), kListedDifferences);
    for (std::size_t i = 0; i < listed; ++i) {
        const SettingDifference& d = differences[i];
        text += d.key + ": saved " + Quoted(d.saved, d.inSaved) + ", device " + Quoted(d.device, d.onDevice) + "\n";
    }
    if (differences.size() > listed)
        text += "and " + std::to_string(differences.size() - listed) + " more\n";
    text += "\nPlease check these settings. The saved settings are kept in\n" + settingsPath;
    return text;
}

void CheckRestoredSettings(Vexa_protocol& protocol, UpdateUi& ui, VexaLog* log, const std::string& settingsPath,
                           const SettingsCheck& check, UpdateOutcome& outcome)
{
    const std::string readBack = ReadBackPath(settingsPath);
    const QString readBackFile = QString::fromStdString(readBack);
    QFile::remove(readBackFile);  // an earlier run's left-over is no answer of this device
    // DPSaveInfo writes the device's settings into the read-back file; a negative rc counts as
    // failure and the file is not read at all.
    const int rc = protocol.DPSaveInfo(readBack.c_str());
    const std::optional<std::string> after = rc >= 0 ? FileText(readBack) : std::nullopt;
    // Removed again at once, whether or not the read worked, so no read-back file is left beside
    // the settings file.
    QFile::remove(readBackFile);
    const std::optional<std::string> saved = FileText(settingsPath);
    if (!after || !saved) {
        outcome.verifyFailed = true;
        // The shown code is the protocol's own negative rc when the save failed, otherwise
        // dp::kFileAccessDenied (saved fine, but a file could not be read).
        const std::string code = std::to_string(rc < 0 ? rc : dp::kFileAccessDenied);
        Log(log, std::string(!after ? "could not read the settings back" : "could not read the settings file") +
                     " (error " + code + "); keeping " + settingsPath);
        TellUser(ui, log,
                 "The " + check.caption + " could not read the settings back from your " + check.name +
                     " to check them.\n\nPlease check the settings. The saved settings are kept in\n" + settingsPath +
                     "\n\n[Error " + code + "]",
                 kTitle, DialogKind::Warning);
        // verifyFailed is set but settingsVerified stays false; the update itself is not stopped.
        return;
    }

    // Means the read-back happened, not that it matched; a match shows as an empty
    // settingsDifferences.
    outcome.settingsVerified = true;
    outcome.settingsAfter = SettingEntries(*after);
    outcome.settingsDifferences =
        RestoreDifferences(CompareSettings(SettingEntries(*saved), outcome.settingsAfter), check.expected);
    if (outcome.settingsDifferences.empty()) {
        Log(log, "the settings read back match " + settingsPath);
        return;
    }
    // Every difference gets its own log line, but the box lists at most kListedDifferences of
    // them.
    outcome.verifyFailed = true;
    for (const SettingDifference& d : outcome.settingsDifferences)
        Log(log, d.key + " is " + Quoted(d.saved, d.inSaved) + " in the file, " + Quoted(d.device, d.onDevice) +
                     " on the device");
    TellUser(ui, log, DifferencesText(check.name, outcome.settingsDifferences, settingsPath), kTitle,
             DialogKind::Warning);
}

}  // namespace vexa::app
