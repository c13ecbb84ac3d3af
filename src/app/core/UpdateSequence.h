#pragma once
// The one operation of a variant that takes a device from its old firmware to the held image,
// keeping its settings. The run driver runs the variant's sequence and treats every one alike:
// 1 on success, or a negative code when it stopped after telling the user (app/core/UpdateStatus.h).

#include "app/core/SettingsComparison.h"
#include "instrument/TypeRecord.h"

#include <string>

namespace vexa::app {

// What the user chose for this run.
struct UpdateOptions {
    std::string portName;     // as the port is opened
    std::string portDisplay;  // as the port list shows it; the port name when empty
    bool factoryMode = false;  // "-factory": wrong-device override, no "Newer Firmware" question
    bool overrideMode = false; // "-rep" (and "-factory"): version-range and settings-save overrides
    bool replaceSerial = false;
    std::string newSerial;     // used when replaceSerial is set and it is not empty
    bool keepData = false;     // "Don't Erase Data"
    int sensorType = 0;        // the sensor variant: the sensor type chosen; 0 is the build's
    bool verifySettings = false;  // read the settings back after the restore and compare them with the file
};

// What a run did beyond its result.
struct UpdateOutcome {
    bool restoreFailed = false;    // the settings were not (all) put back: keep the settings file
    bool versionMismatch = false;  // the restarted device does not report the installed version
    TypeRecord before{};           // the device as first identified, before anything changed (a sensor's
                                   // comm device until the sensor itself is read)
    TypeRecord after{};            // the device as identified after its restart; empty where not asked
    std::vector<SettingEntry> settingsSaved;  // the settings file's content (for the run's report)
    bool foundInLoader = false;    // the device waited in its loader: restored from an earlier run's file
    std::string restoredFrom;      // then whose settings the file held: "the settings of serial number ..., saved ..."
    bool settingsVerified = false; // the settings were read back after the restore (verifySettings)
    std::vector<SettingEntry> settingsAfter;         // what was read back
    std::vector<SettingDifference> settingsDifferences;  // read back against the file
    bool verifyFailed = false;     // the read-back failed or differs from the file: keep the settings file
};

class UpdateSequence {
public:
    virtual ~UpdateSequence() = default;
    // `record` is the run's type record, cleared by the run driver.
    virtual int Run(const UpdateOptions& options, const std::string& settingsPath, TypeRecord& record) = 0;
    virtual const UpdateOutcome& Outcome() const = 0;
};

// The question after a failed settings save in a service mode, the same in both sequences.
inline std::string SettingsRetrieveQuestion(const std::string& caption, const std::string& name)
{
    // "intrument": the maker's own spelling, kept on purpose.
    return "The " + caption + " could not retrieve the settings from your " + name +
           ".\nThis can happen when an intrument is new or doesn't have " +
           "a serial number set yet.\n\nClick OK to continue loading new firmware." +
           "\nClick CANCEL to try retrieving the settings again.";
}

// The box of a failed erase, upload or restore step, the same in both sequences.
inline std::string WorkingErrorText(const std::string& caption, const std::string& name, int code)
{
    return "The " + caption + " encountered an error working with your " + name + ".\n\nPlease try again.\n\n[Error " +
           std::to_string(code) + "]";
}

}  // namespace vexa::app
