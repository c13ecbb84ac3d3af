#pragma once
// The instrument update: takes the instrument on the chosen port from its old firmware to the
// firmware the loader host holds, keeping its settings. Every decision that needs the user and
// every failure is told through the UpdateUi before the sequence returns.
//
// Returns 1 on success, or a negative code when it stopped: see app/core/UpdateStatus.h.

#include "app/core/BuildConfig.h"
#include "app/core/UpdateSequence.h"
#include "instrument/TypeRecord.h"

#include <string>

class VexaBSLHost;
class VexaLog;
class Vexa_protocol;

namespace vexa::app {

class UpdateProgress;
class UpdateUi;

class InstrumentUpdate final : public UpdateSequence {
public:
    InstrumentUpdate(Vexa_protocol& protocol, VexaBSLHost& host, UpdateUi& ui, UpdateProgress& progress,
                     VexaLog* log, const BuildConfig& build = kBuild);

    int Run(const UpdateOptions& options, const std::string& settingsPath, TypeRecord& record) override;
    const UpdateOutcome& Outcome() const override { return outcome_; }

    // The note shown after success for the record's type; false when its type has none.
    static bool ClosingNote(const TypeRecord& record, std::string& title, std::string& text);

    static constexpr uint8_t kBaudIndex9600 = 2;
    static constexpr uint32_t kSerialTries = 3;
    static constexpr unsigned kLoaderTries = 3;
    static constexpr int kReconnectTries = 3;
    static constexpr uint32_t kReconnectPauseStepMs = 1500;  // after try i: i x this
    static constexpr int kLowBatteryPercent = 10;            // below this the batteries must be replaced
    static constexpr uint32_t kVersionOfALoaderFind = 999;   // the record of a device found in its loader

private:
    int Connect(TypeRecord& record);
    static bool LoaderMayHaveAnswered(int rc, const TypeRecord& record);
    bool LoaderListens();
    int Checks(const TypeRecord& record);
    int SaveSettings(const TypeRecord& record, const std::string& settingsPath);
    bool EarlierRunErasedThisDevice(const TypeRecord& record, const std::string& settingsPath);
    int Transfer(const TypeRecord& record, const std::string& settingsPath);
    int Reconnect(TypeRecord& record);
    void CheckInstalledVersion(const TypeRecord& record);
    int RestoreSettings(const std::string& settingsPath);
    void VerifySettings(const TypeRecord& record, const std::string& settingsPath);
    int EraseData(const TypeRecord& record, bool lineGone);

    void Step(const std::string& text);
    void Error(const std::string& title, const std::string& text);
    bool Ok(const std::string& title, const std::string& text);
    std::string WorkingError(int code) const;

    Vexa_protocol& protocol_;
    VexaBSLHost& host_;
    UpdateUi& ui_;
    UpdateProgress& progress_;
    VexaLog* log_;
    std::string name_;
    std::string caption_;
    uint8_t carriedType_;
    int carriedVersion_;
    const UpdateOptions* options_ = nullptr;
    UpdateOutcome outcome_;
};

}  // namespace vexa::app
