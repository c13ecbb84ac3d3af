#pragma once
// One update run around the variant's update sequence (the instrument's, or the digital sensor's
// behind a comm device): the settings file in the data folder, a clean slate for the protocol
// object, the timing, and the outcome told to the user. The window's Start, the command line and
// the tests all run an update through this.

#include "app/core/BuildConfig.h"
#include "app/core/UpdateSequence.h"
#include "instrument/TypeRecord.h"
#include "app/core/UpdateProgress.h"

#include <string>

class VexaBSLHost;
class VexaLog;
class Vexa_protocol;

namespace vexa::app {

class UpdateUi;

class RunDriver {
public:
    // `dataFolder` holds the settings file (see DataFolder()).
    RunDriver(Vexa_protocol& protocol, VexaBSLHost& host, UpdateUi& ui, VexaLog* log, std::string dataFolder,
              const BuildConfig& build = kBuild);

    // Runs one update. The sequence's result: 1 on success, negative when it stopped (already told).
    int Run(const UpdateOptions& options);

    // After a firmware file replaced the carried image (ForLoadedImage).
    void SetBuild(const BuildConfig& build);
    const BuildConfig& Build() const { return build_; }
    // The sensor variant: the sensor type the update is for (0: the build's). The name in every
    // text and of the settings file follows it.
    void SelectSensorType(int sensorType);
    int SelectedSensorType() const { return selectedSensorType_; }
    // The name the run's texts use: the instrument's, or the selected sensor type's.
    const std::string& Name() const { return name_; }

    // Station mode: every device's file carries its port ("<name>.<tag>.settings.txt"), so that two
    // devices of one type never share a file and a device found in its loader restores only what
    // was saved from its own port. Empty (the default): "<name>.settings.txt".
    void SetSettingsTag(std::string tag) { settingsTag_ = std::move(tag); }
    // The data folder, a separator, the file name above.
    std::string SettingsPath() const;
    const TypeRecord& Record() const { return record_; }
    const UpdateOutcome& Outcome() const { return outcome_; }
    // What the last run was given (with the selected sensor type filled in).
    const UpdateOptions& LastOptions() const { return options_; }
    UpdateProgress& Progress() { return progress_; }
    // Whole seconds of the last successful run, rounded down.
    int ElapsedSeconds() const { return elapsedSeconds_; }
    // True while a run is going on (the window's close guard).
    bool Busy() const { return busy_; }

private:
    std::string CurrentName() const;
    void Failed();
    void Succeeded(uint32_t startMs);

    Vexa_protocol& protocol_;
    VexaBSLHost& host_;
    UpdateUi& ui_;
    VexaLog* log_;
    std::string dataFolder_;
    BuildConfig build_;
    int selectedSensorType_ = 0;
    std::string name_;
    std::string settingsTag_;
    UpdateProgress progress_;
    TypeRecord record_{};
    UpdateOutcome outcome_{};
    UpdateOptions options_{};
    int elapsedSeconds_ = 0;
    bool busy_ = false;
};

}  // namespace vexa::app
