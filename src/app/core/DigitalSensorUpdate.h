#pragma once
// The digital-sensor update: an SDI-12 sensor hanging on a comm device (a NIMBO comm device or a
// Readix reader) on the chosen port. The sequence checks the comm device, saves the sensor's
// settings through it, starts the sensor's loader, lends the comm device's open port to the loader
// host for the erase and upload through the comm device's bridge, has the sensor check its new
// code, and writes back calibration, address and sensor type. Every decision that needs the user
// and every failure is told through the UpdateUi before the sequence returns.
//
// Returns 1 on success, or a negative code when it stopped: see app/core/UpdateStatus.h.

#include "app/core/BuildConfig.h"
#include "app/core/UpdateSequence.h"

#include <cstdint>
#include <string>

class VexaBSLHost;
class VexaLog;
class Vexa_protocol;

namespace vexa::app {

class UpdateProgress;
class UpdateUi;

class DigitalSensorUpdate final : public UpdateSequence {
public:
    DigitalSensorUpdate(Vexa_protocol& protocol, VexaBSLHost& host, UpdateUi& ui, UpdateProgress& progress,
                        VexaLog* log, const BuildConfig& build);

    int Run(const UpdateOptions& options, const std::string& settingsPath, TypeRecord& record) override;
    const UpdateOutcome& Outcome() const override { return outcome_; }

    // Whether a sensor reporting `reported` may take the firmware of the selected type: a family
    // (260, 261, 262) takes its member letters, any other type only itself.
    static bool TypeFits(int selected, uint8_t reported);

    // Single bytes to the comm device, outside its command lines.
    static constexpr char kBridgeOpen = ']';    // its bytes go to the sensor's own serial line (its loader)
    static constexpr char kBridgeClose = '[';   // SDI-12 again
    static constexpr char kReset = '`';         // closes the bridge and lets a waiting loader give way
    static constexpr uint32_t kBridgeSettleMs = 500;      // after "]" before the loader check, after "[" before the save
    static constexpr uint32_t kLoaderWaitingResetMs = 1000;
    static constexpr uint32_t kBeforeUploadMs = 100;
    static constexpr uint32_t kBeforeCodeCheckMs = 1000;  // the sensor starts its new code
    static constexpr uint8_t kBaudIndex9600 = 2;
    static constexpr uint32_t kSerialTries = 3;
    static constexpr int kLowBatteryPercent = 10;  // below this the comm device's batteries must be replaced
    static constexpr unsigned kHandOffTries = 10;
    static constexpr int kSensorLoaderBaud = 9600;
    static constexpr uint32_t kVersionOfALoaderFind = 999;
    // A Readix bridges to a sensor's loader from firmware 1.23 on hardware revision 'B'.
    static constexpr uint32_t kMinReadixVersion = 123;
    static constexpr char kMinReadixRevision = 'B';
    static constexpr int kRevisionAnswerMs = 1500;
    static constexpr int kRevisionAnswerSize = 32;

private:
    int Connect(TypeRecord& record);
    int CheckCommDevice(const TypeRecord& record);
    int ReadixRevision(char& revision);
    int CheckBattery();
    int WithBorrowedPort(const std::string& settingsPath, TypeRecord& record);
    bool LoaderFound();
    int SaveAndCheck(const std::string& settingsPath, TypeRecord& record);
    int SaveSettings(const std::string& settingsPath);
    bool EarlierRunErasedThisSensor(const std::string& settingsPath);
    int CheckVersion(const TypeRecord& record);
    int StartLoader();
    int Transfer(const TypeRecord& record, const std::string& settingsPath);
    int CheckNewCode();
    void Restore(const std::string& settingsPath);
    void VerifySettings(const std::string& settingsPath);

    void Send(char byte);
    void Step(const std::string& text);
    void Error(const std::string& title, const std::string& text);
    bool Ok(const std::string& title, const std::string& text);
    std::string WorkingError(int code) const;
    std::string LoaderUnreachableText() const;

    Vexa_protocol& protocol_;
    VexaBSLHost& host_;
    UpdateUi& ui_;
    UpdateProgress& progress_;
    VexaLog* log_;
    BuildConfig build_;
    std::string name_;
    std::string caption_;
    int selectedType_ = 0;
    const UpdateOptions* options_ = nullptr;
    UpdateOutcome outcome_;
};

}  // namespace vexa::app
