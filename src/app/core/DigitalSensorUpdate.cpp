#include "app/core/DigitalSensorUpdate.h"

#include "app/core/EarlierSettings.h"
#include "app/core/SettingsCheck.h"
#include "app/core/PortDoctor.h"
#include "app/core/UpdateProgress.h"
#include "app/core/UpdateStatus.h"
#include "app/core/UpdateUi.h"
#include "app/core/VersionText.h"
#include "device/DeviceTables.h"
#include "instrument/Vexa_protocol.h"
#include "loader/VexaBSLHost.h"
#include "sdi12/SDIStatus.h"
#include "serial/Timing.h"
#include "serial/VexaLog.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace vexa::app {

namespace {

constexpr const char* kSource = "VexaBSL frmMain";

// The families a user may choose instead of one sensor type, with the types each takes. The SDI-12
// layer knows more families; only these three are updated as a family.
struct FamilyRow {
    int code;
    std::string_view members;
};
constexpr FamilyRow kUpdateFamilies[] = {
    {260, "sron"},
    {261, "yl"},
    {262, "tjie"},
};

std::string Str(int value) { return std::to_string(value); }

}  // namespace

DigitalSensorUpdate::DigitalSensorUpdate(Vexa_protocol& protocol, VexaBSLHost& host, UpdateUi& ui,
                                         UpdateProgress& progress, VexaLog* log, const BuildConfig& build)
    : protocol_(protocol), host_(host), ui_(ui), progress_(progress), log_(log), build_(build),
      caption_(WindowCaption(build))
{
}

bool DigitalSensorUpdate::TypeFits(int selected, uint8_t reported)
{
    for (const FamilyRow& family : kUpdateFamilies)
        if (family.code == selected)
            return reported != 0 && family.members.find(static_cast<char>(reported)) != std::string_view::npos;
    return selected == reported;
}

void DigitalSensorUpdate::Send(char byte)
{
    protocol_.Device().DSWrite(&byte, 1);
}

void DigitalSensorUpdate::Step(const std::string& text)
{
    ui_.ShowStep(text);
}

void DigitalSensorUpdate::Error(const std::string& title, const std::string& text)
{
    TellUser(ui_, log_, text, title, DialogKind::Error);
}

bool DigitalSensorUpdate::Ok(const std::string& title, const std::string& text)
{
    return AskUser(ui_, log_, text, title) == Answer::Ok;
}

std::string DigitalSensorUpdate::WorkingError(int code) const
{
    return WorkingErrorText(caption_, name_, code);
}

std::string DigitalSensorUpdate::LoaderUnreachableText() const
{
    return "The " + caption_ + " is unable to connect to the firmware loader in your " + name_ + ".\n\nPlease try again.";
}

int DigitalSensorUpdate::Run(const UpdateOptions& options, const std::string& settingsPath, TypeRecord& record)
{
    options_ = &options;
    outcome_ = {};
    selectedType_ = options.sensorType != 0 ? options.sensorType : build_.sensorType;
    name_ = SensorTypeDisplayName(selectedType_);

    if (const int rc = Connect(record); rc < 0)
        return rc;
    outcome_.before = record;
    if (const int rc = CheckCommDevice(record); rc < 0)
        return rc;
    progress_.Step(kBarStep);
    if (const int rc = CheckBattery(); rc < 0)
        return rc;
    progress_.Step(kBarStep);

    if (const int rc = host_.BSLHandOff(protocol_.Device().LendPort(), true, kHandOffTries); rc < 0) {
        Error("Firmware Loader Error",
              "The " + caption_ + " is unable to start the VexaBSL engine.\n\nPlease try again.");
        return rc;
    }
    const int rc = WithBorrowedPort(settingsPath, record);
    if (rc < 0 && host_.Attached()) {
        // The port stays the comm device's: the loader host lets go of it without closing it, so
        // the command layer is the one that closes it.
        host_.BSLRelease();
    }
    return rc;
}

int DigitalSensorUpdate::Connect(TypeRecord& record)
{
    const int rc = protocol_.DPConnect(options_->portName.c_str(), kBaudIndex9600, kSerialTries, &record);
    if (rc >= 0)
        return status::kOk;
    const std::string& port = options_->portDisplay.empty() ? options_->portName : options_->portDisplay;
    const std::string cable = "The " + caption_ + " is unable to connect to your communication device" +
                              "\n on Comm Port \"" + port + "\".\n\nPlease check your serial cable and Comm Port choice.";
    std::string text;
    if (rc == status::kPortInUse)
        text = "Comm Port \"" + port + "\" is already in use by another application.\n" +
               "Please choose a new Comm Port to use or quit the application using this port.";
    else if (rc == status::kPortNotAvailable)
        text = "Comm Port \"" + port + "\" isn't available.\nPlease choose a new Comm Port to use.";
    else if (rc == status::kNothingListening)
        text = cable;
    else
        text = cable + "\nError " + Str(rc);
    if (rc == status::kPortInUse || rc == status::kPortNotAvailable) {
        // What the system says of the port: the program that holds it, a permission, a missing adapter.
        if (const std::string cause = LikelyOpenFailureCause(options_->portName, rc); !cause.empty())
            text += "\n\n" + cause;
    }
    Error("Connection Error", text);
    return update_status::kConnectFailed;
}

int DigitalSensorUpdate::ReadixRevision(char& revision)
{
    revision = '\0';
    char answer[kRevisionAnswerSize];
    int size = kRevisionAnswerSize;
    int elapsed = 0;
    const int rc = protocol_.Device().DeviceCommand("get -hver\r", '>', kRevisionAnswerMs, answer, &size, &elapsed);
    if (rc <= 0)
        return update_status::kVersionRefused;
    for (int i = 0; i < size && i < kRevisionAnswerSize && answer[i] != '\0'; ++i) {
        if (!std::isspace(static_cast<unsigned char>(answer[i]))) {
            revision = answer[i];
            break;
        }
    }
    return status::kOk;
}

int DigitalSensorUpdate::CheckCommDevice(const TypeRecord& record)
{
    namespace LoggerType = vexa::device::LoggerType;
    const int8_t kind = protocol_.LoggerRecord().loggerType;
    const std::string found = record.displayName.data();
    if (kind == LoggerType::CommDevice)
        return status::kOk;
    if (kind != LoggerType::Readix) {
        Error("Wrong Device", "The " + caption_ + " expected to find a Readix (or NIMBO Comm Device)" +
                                  ";\nhowever, it found a " + found + ".\n\nThis updater can not work with a " + found + ".");
        return update_status::kWrongDevice;
    }
    char revision = '\0';
    const int rc = ReadixRevision(revision);
    if (rc >= 0 && record.versionNumber >= kMinReadixVersion && revision >= kMinReadixRevision)
        return status::kOk;
    Error("Wrong Device Version", "Your " + found + " version " + Hundredths(record.versionNumber) +
                                      " with hardware revision '" + std::string(revision != '\0' ? 1 : 0, revision) +
                                      "' " + "doesn't\nsupport bootstrapping digital sensors.\n\n" +
                                      "Please use a supported Readix (or NIMBO Comm Device)");
    return update_status::kVersionRefused;
}

int DigitalSensorUpdate::CheckBattery()
{
    // The texts name the Readix; a NIMBO comm device is asked the same.
    Step("Checking Readix battery power...");
    int level = 0;
    if (protocol_.DPCheckBattery(&level) > 0 && level < kLowBatteryPercent) {
        Error("Batteries Too Low", std::string("The battery power in the Readix is too low!\n\n") +
                                       "Please replace the batteries before running this updater.");
        return update_status::kBatteryTooLow;
    }
    return status::kOk;
}

bool DigitalSensorUpdate::LoaderFound()
{
    // With the bridge open the check reaches the sensor's serial line: an application there says
    // nothing, a loader answers.
    Send(kBridgeOpen);
    DSSleep(kBridgeSettleMs);
    const int rc = host_.BSLCheck(options_->portName.c_str(), kSensorLoaderBaud);
    if (rc == status::kLoaderWaiting) {
        // Started but never connected: it gives way to the sensor's application, which is saved.
        Send(kReset);
        DSSleep(kLoaderWaitingResetMs);
        return false;
    }
    if (rc == status::kLoaderRunning && log_ != nullptr)
        log_->LogMessage(VexaLog::kProgress, kSource, "The sensor's firmware loader is running: finishing an earlier update");
    return rc == status::kLoaderRunning;
}

int DigitalSensorUpdate::WithBorrowedPort(const std::string& settingsPath, TypeRecord& record)
{
    const bool loaderRunning = LoaderFound();
    protocol_.SetDeviceTypeCode(kDigitalSensorType);
    // Every image goes to the sensor as a digital sensor of the build's type, whatever its file says.
    FillTypeRecord(kDigitalSensorType, kVersionOfALoaderFind, record, build_.sensorType);

    if (!loaderRunning) {
        if (const int rc = SaveAndCheck(settingsPath, record); rc < 0)
            return rc;
        if (const int rc = StartLoader(); rc < 0)
            return rc;
    }
    if (host_.BSLAttach() < 0) {
        Error("Firmware Loader Error", LoaderUnreachableText());
        return update_status::kLoaderUnreachable;
    }
    if (const int rc = Transfer(record, settingsPath); rc < 0)
        return rc;

    progress_.Set(kBarRestarted);
    ui_.LetMessagesThrough();
    host_.BSLRelease();
    Send(kBridgeClose);

    if (const int rc = CheckNewCode(); rc < 0)
        return rc;
    Restore(settingsPath);

    if (const int rc = protocol_.Sdi().SDISetSensorType(static_cast<uint32_t>(selectedType_)); rc < 0)
        Error("Settings Error", "The " + caption_ + " failed to set the sensor type for your " + name_ +
                                    ".\n\nThe sensor type will be auto-determined by the firmware.\n\n[Error " +
                                    Str(rc) + "]");
    // After the sensor type is set: the read-back fills the sensor's description held in memory
    // anew, which that step goes by.
    if (options_->verifySettings && !outcome_.restoreFailed)
        VerifySettings(settingsPath);
    progress_.Step(kBarStep);
    Send(kReset);
    protocol_.DPDisconnect(Vexa_protocol::Logout::Skip);
    return status::kOk;
}

int DigitalSensorUpdate::SaveAndCheck(const std::string& settingsPath, TypeRecord& record)
{
    Step("Saving settings for this digital sensor...");
    Send(kBridgeClose);
    DSSleep(kBridgeSettleMs);
    if (EarlierRunErasedThisSensor(settingsPath))
        Step("Keeping the settings saved for this " + name_ + " by the earlier run...");
    else if (const int rc = SaveSettings(settingsPath); rc < 0)
        return rc;

    // The sensor's description as read by the save (or by the look before keeping the file).
    const VexaSDI12& sdi = protocol_.Sdi();
    FillTypeRecord(kDigitalSensorType, static_cast<uint32_t>(std::max(sdi.SensorVersion(), 0)), record,
                   build_.sensorType);
    outcome_.before = record;  // the sensor itself, no longer its comm device
    if (const int rc = CheckVersion(record); rc < 0)
        return rc;
    if (static_cast<int>(record.versionNumber) > build_.carriedVersion) {
        if (!Ok("Newer Firmware", "The firmware in your " + name_ + "\nis newer than the version in this updater.\n\n" +
                                      "Are you sure you want to load older firmware."))
            return update_status::kCancelled;
    }
    if (!TypeFits(selectedType_, sdi.SensorType())) {
        if (!Ok("Wrong Sensor Type", "The attached sensor is claiming to be a \"" +
                                         SensorTypeDisplayName(sdi.SensorType()) + "\"\n\n" +
                                         "This firmware updater is for a \"" + name_ + "\".\n\n" +
                                         "Are you sure you want to load the firmware for a " + name_ + "?\n"))
            return update_status::kCancelled;
    }
    return status::kOk;
}

int DigitalSensorUpdate::SaveSettings(const std::string& settingsPath)
{
    // An earlier run's file may hold another sensor's settings: it goes aside, so that the restore
    // reads only what this save writes (nothing, when the save fails and the user goes on).
    KeepEarlierSettings(settingsPath, KeepMode::Move, log_);
    const int rc = protocol_.DPSaveInfo(settingsPath.c_str());
    if (rc >= 0)
        return status::kOk;
    if (!options_->overrideMode) {
        Error("Settings Error", "This " + caption_ + " could not retrieve the settings from your " + name_ +
                                    ".\nPlease try again or contact Halvern for help.");
        return rc;
    }
    if (!Ok("Settings Retrieve Error", SettingsRetrieveQuestion(caption_, name_)))
        return update_status::kCancelled;
    return status::kOk;
}

bool DigitalSensorUpdate::EarlierRunErasedThisSensor(const std::string& settingsPath)
{
    // An earlier run erased the sensor's flash and stopped after the new code came up (a pulled
    // cable, a killed updater, during the code check or the restore): the sensor runs the new
    // version with its calibration and address blank or half restored. Saving it now would write
    // those over the only copy of the real ones; the restore reads that copy instead.
    if (!FlashErasedWithFileOnly(settingsPath))
        return false;
    // A sensor tells its version only in its description, which a capture reads first; the
    // capture goes to a file of its own so that the settings file stays as the earlier run left it.
    const std::string current = settingsPath + ".current";
    protocol_.DPSaveInfo(current.c_str());  // a blank sensor may refuse the rest of the capture
    QFile::remove(QString::fromStdString(current));
    const VexaSDI12& sdi = protocol_.Sdi();
    const int version = sdi.SensorVersion();
    const std::string serial(sdi.SerialNumber());
    const std::string savedSerial = SavedSerialNumber(settingsPath);
    // Not the firmware an update installs, or a serial number of its own other than the file's:
    // not the sensor the earlier run erased. The save as usual follows, the file going aside.
    const bool newCode = version > 0 && (build_.carriedVersion <= 0 || version == build_.carriedVersion);
    const bool sameSensor = serial.empty() || savedSerial.empty() || serial == savedSerial;
    if (!newCode || !sameSensor) {
        if (log_ != nullptr)
            log_->LogMessage(VexaLog::kFailure, kSource,
                             "The mark of an erased flash beside %s does not fit this sensor (version %d, serial "
                             "number \"%s\"): saving its settings",
                             settingsPath.c_str(), version, serial.c_str());
        return false;
    }
    // The restore must read the file, not the blank description just read.
    protocol_.ClearCapture();
    if (log_ != nullptr)
        log_->LogMessage(VexaLog::kFailure, kSource,
                         "An earlier run erased this sensor's flash: restoring its settings from %s, not saving them",
                         settingsPath.c_str());
    return true;
}

int DigitalSensorUpdate::CheckVersion(const TypeRecord& record)
{
    if (record.rangeCheck == 0 || (record.versionNumber <= record.maxVersion && record.versionNumber >= record.minVersion))
        return status::kOk;
    const bool above = record.versionNumber > record.maxVersion;
    std::string text = "The " + caption_ + " doesn't support this " + name_ + "\nrunning version " +
                       Hundredths(record.versionNumber) + ".\n\nThis updater only works with firmware version " +
                       Hundredths(above ? record.maxVersion : record.minVersion) + (above ? " (or older)." : " (or newer).");
    if (!options_->overrideMode) {
        Error("Wrong Firmware Version", text);
        return update_status::kVersionRefused;
    }
    text += "\n\nClick OK to force the update anyway.";
    text += "\nClick CANCEL to quit the updater.";
    if (!Ok("Wrong Firmware Version", text))
        return update_status::kVersionRefused;
    return status::kOk;
}

int DigitalSensorUpdate::StartLoader()
{
    progress_.Set(kBarLoaderStart);
    Step("Starting the firmware loader...");
    const int rc = protocol_.Sdi().SDIInvokeVexaBSL();
    if (rc == status::kNoLoader) {
        // "loader.." with two points: the maker's text as it is.
        Error("Firmware Loader Error", std::string("This digital sensor does not have a working firmware loader.") +
                                           ".\n\nPlease contact Halvern for help.");
        return status::kNoLoader;
    }
    if (rc < 0) {
        Error("Firmware Loader Error", LoaderUnreachableText());
        return update_status::kLoaderUnreachable;
    }
    return status::kOk;
}

int DigitalSensorUpdate::Transfer(const TypeRecord& record, const std::string& settingsPath)
{
    const LoaderProfile& p = record.loader;
    progress_.Step(kBarStep);
    Step("Erasing firmware memory...");
    // From here the sensor comes up blank whenever the run stops: its settings are in the file only.
    if (QFileInfo::exists(QString::fromStdString(settingsPath)))
        MarkFlashErased(settingsPath, log_);
    if (const int rc = host_.BSLEraseINFO(p.infoStart, p.infoSegments, p.infoSegmentSize, p.extendedAddressing);
        rc < 0) {
        Error("INFO Memory Erase Error", WorkingError(rc));
        return rc;
    }
    if (const int rc = host_.BSLEraseFlash(p.flashEraseStart, p.flashEraseEnd, p.extendedAddressing); rc < 0) {
        Error("Firmware Erase Error", WorkingError(rc));
        return rc;
    }
    progress_.StartUpload(kBarUploadStart);
    Step("Uploading new firmware code...");
    DSSleep(kBeforeUploadMs);
    if (const int rc = host_.BSLSendFirmware(p.extendedAddressing); rc < 0) {
        Error("Firmware Upload Error", WorkingError(rc));
        return rc;
    }
    Step("Restarting the " + name_ + ", please wait...");
    if (const int rc = host_.BSLSendVectors(); rc < 0) {
        Error("Firmware Upload Error", WorkingError(rc));
        return rc;
    }
    return status::kOk;
}

int DigitalSensorUpdate::CheckNewCode()
{
    progress_.Step(kBarStep);
    Step("Checking new firmware...");
    DSSleep(kBeforeCodeCheckMs);
    const int rc = protocol_.Sdi().SDICheckBinary();
    if (rc == sdi::kCodeCorrupt) {
        Error("Firmware Error", "The new firmware for your " + name_ + " is corrupt!\n\nPlease try again or contact Halvern.");
        return sdi::kCodeCorrupt;
    }
    if (rc < 0) {
        Error("Firmware Error", "The " + caption_ + " was unable to verify the new firmware in your " + name_ +
                                    ".\n\nPlease try again or contact Halvern.\n\n[Error " + Str(rc) + "]");
        return rc;
    }
    return status::kOk;
}

void DigitalSensorUpdate::Restore(const std::string& settingsPath)
{
    progress_.Step(kBarStep);
    Step("Restoring settings...");
    // A sensor never gets a new serial number here.
    const int rc = protocol_.DPRestoreInfo(settingsPath.c_str(), nullptr);
    if (rc >= 0)
        return;
    outcome_.restoreFailed = true;
    Error("Settings Error", "The " + caption_ + " failed to restore the calibration and address\n" + "for your " + name_ +
                                ".\n\nPlease calibrate this sensor and check the address.\n\n[Error " + Str(rc) + "]");
}

void DigitalSensorUpdate::VerifySettings(const std::string& settingsPath)
{
    Step("Verifying settings...");
    // The identity line names the firmware version the update changed; the sensor type was set
    // after the restore to the type chosen for this run; whether the sensor takes an Xg
    // calibration and reads numeric types is what its firmware offers, not a setting written back.
    const SettingsCheck check{caption_, name_, {"identity", "sensorType", "hasXg", "numericType"}};
    CheckRestoredSettings(protocol_, ui_, log_, settingsPath, check, outcome_);
}

}  // namespace vexa::app
