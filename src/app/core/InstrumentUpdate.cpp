#include "app/core/InstrumentUpdate.h"

#include "serial/Timing.h"
#include "app/core/EarlierSettings.h"
#include "app/core/PortDoctor.h"
#include "app/core/SettingsCheck.h"
#include "app/core/UpdateProgress.h"
#include "app/core/UpdateStatus.h"
#include "app/core/UpdateUi.h"
#include "app/core/VersionText.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "instrument/DPStatus.h"
#include "instrument/Vexa_protocol.h"


#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <string_view>

namespace vexa::app {

namespace {

constexpr const char* kSource = "VexaBSL frmMain";
constexpr int kLoaderListening = 2;  // Connect: the firmware loader answered instead of the application
constexpr const char* kCalibratedAdc = "50.98";  // an instrument with this "adc" needs no closing note

// The note shown after a successful update of these models (a warning box), when the type
// record's closing-note flag is set: by the device-type table, or because the instrument's "adc"
// setting shows it has not been calibrated.
struct ClosingNoteRow {
    uint8_t typeCode;  // row of the device-type table
    const char* title;
    const char* text;
};

constexpr ClosingNoteRow kClosingNotes[] = {
    {7, "Thermon T4 Calibration",
     "The calibration of your Thermon T4 is outdated or missing.\n\n"
     "Please contact Halvern or your authorized Halvern representative\n"
     "to have your Thermon T4 calibrated."},
    {8, "Please Calibrate Your LM-40",
     "Updating the firmware in your Lumora LM-40 requires you to calibrate\n"
     "the internal sensors using the external sensor as a reference.\n\n"
     "Please see your LM-40 user manual for probe calibration instructions.\n\n"
     "Please also reset the Daylight Savings setting in your Lumora LM-40."},
    {9, "Please Calibrate Your Porometer",
     "Updating the firmware in your Stomix requires you to calibrate\n"
     "the the sensor head using the Halvern-supplied calibration plate.\n\n"  // "the the": kept as the maker wrote it
     "Please see the Stomix user manual (version 7 or newer) for\n"
     "calibration instructions. The latest user manual is available for download from:\n"
     "https://www.halverndevices.com/literature"},
};

std::string Str(int value) { return std::to_string(value); }

std::string Found(const TypeRecord& record) { return record.displayName.data(); }

}  // namespace

InstrumentUpdate::InstrumentUpdate(Vexa_protocol& protocol, VexaBSLHost& host, UpdateUi& ui,
                                   UpdateProgress& progress, VexaLog* log, const BuildConfig& build)
    : protocol_(protocol), host_(host), ui_(ui), progress_(progress), log_(log), name_(InstrumentName(build)),
      caption_(WindowCaption(build)),
      carriedType_(host.ImageDeviceType() != 0 ? host.ImageDeviceType() : build.instrumentType),
      carriedVersion_(build.carriedVersion)
{
}

void InstrumentUpdate::Step(const std::string& text)
{
    ui_.ShowStep(text);
}

void InstrumentUpdate::Error(const std::string& title, const std::string& text)
{
    TellUser(ui_, log_, text, title, DialogKind::Error);
}

bool InstrumentUpdate::Ok(const std::string& title, const std::string& text)
{
    return AskUser(ui_, log_, text, title) == Answer::Ok;
}

std::string InstrumentUpdate::WorkingError(int code) const
{
    return WorkingErrorText(caption_, name_, code);
}

int InstrumentUpdate::Run(const UpdateOptions& options, const std::string& settingsPath, TypeRecord& record)
{
    options_ = &options;
    outcome_ = {};
    const int connected = Connect(record);
    if (connected < 0)
        return connected;
    outcome_.before = record;
    progress_.Step(kBarStep);

    if (connected == kLoaderListening) {
        // The loader already listens (an earlier run stopped inside it): go straight to it and
        // restore from the settings file that run left.
        FillTypeRecord(carriedType_, kVersionOfALoaderFind, record);
        outcome_.foundInLoader = true;
        outcome_.restoredFrom = DescribeSavedSettings(settingsPath);
        if (log_ != nullptr)
            log_->LogMessage(VexaLog::kFailure, kSource, "Found in its loader: restoring %s from %s",
                             outcome_.restoredFrom.c_str(), settingsPath.c_str());
    } else {
        if (const int rc = Checks(record); rc < 0)
            return rc;
        if (EarlierRunErasedThisDevice(record, settingsPath))
            Step("Keeping the settings saved for this " + name_ + " by the earlier run...");
        else if (const int rc = SaveSettings(record, settingsPath); rc < 0)
            return rc;
    }

    if (const int rc = Transfer(record, settingsPath); rc < 0)
        return rc;
    if (const int rc = Reconnect(record); rc < 0)
        return rc;
    outcome_.after = record;

    if (record.accessCode != 0 && protocol_.AccessCodeLogin() < 0)
        Error("Login Error", "This " + caption_ + " failed to log into your " + name_ +
                                 ".\nPlease check the settings on your instrument or contact Halvern for help.");

    progress_.Step(kBarStep);
    Step("Checking new firmware...");
    if (const int rc = protocol_.DPCheckFirmware(SelfTestModeOf(record)); rc < 0) {
        Error("Firmware Error",
              "The new firmware for your " + name_ + " is corrupt!\n\nPlease try again or contact Halvern.");
        return rc;
    }

    progress_.Step(kBarStep);
    Step("Restoring settings...");
    if (record.settings != 0) {
        // A restore that had the settings in hand and ended on a line with no answer at all (cable
        // pulled, adapter gone) ends the run here: the clock and the data erase would only wait out
        // their own tries on it. The settings file stays for the next run, which does both.
        if (const int rc = RestoreSettings(settingsPath); rc == status::kNoAnswer && protocol_.Captured())
            return rc;
        if (options_->verifySettings && !outcome_.restoreFailed)
            VerifySettings(record, settingsPath);
    }

    // A clock set that heard not one byte in all its tries means the line is gone (cable pulled,
    // adapter unplugged): the data erase is then reported as not done rather than tried, so the
    // user is not kept waiting out its tries as well. The settings are back by now.
    const bool lineGone = record.setTime != 0 && protocol_.DPSetTime() == status::kNoAnswer;
    progress_.Step(kBarStep);

    if (const int rc = EraseData(record, lineGone); rc < 0)
        return rc;

    const std::string_view adc = vexa::instrument::TextOf(protocol_.Settings().adc);
    if (adc.empty() || adc != kCalibratedAdc)
        record.closingNote = 1;
    protocol_.DPDisconnect(Vexa_protocol::Logout::Send);
    return status::kOk;
}

int InstrumentUpdate::Connect(TypeRecord& record)
{
    const int rc = protocol_.DPConnect(options_->portName.c_str(), kBaudIndex9600, kSerialTries, &record);
    if (status::IsLoaderAnswer(rc))
        return kLoaderListening;
    if (rc >= 0)
        return status::kOk;
    if (LoaderMayHaveAnswered(rc, record) && LoaderListens())
        return kLoaderListening;
    const std::string& port = options_->portDisplay.empty() ? options_->portName : options_->portDisplay;
    const std::string cable = "The " + caption_ + " is unable to connect to your " + name_ + "\n on Comm Port \"" +
                              port + "\".\n\nPlease check your serial cable and Comm Port choice.";
    std::string text;
    switch (rc) {
    case status::kPortInUse:
        text = "Comm Port \"" + port + "\" is already in use by another application.\n" +
               "Please choose a new Comm Port to use or quit the application using this port.";
        break;
    case status::kPortNotAvailable:
        text = "Comm Port \"" + port + "\" isn't available.\nPlease choose a new Comm Port to use.";
        break;
    case status::kNothingListening:
    case status::kNoAnswer:
        text = cable;
        break;
    case status::kUnsupportedDevice:
        if (record.versionNumber != 0 && record.typeCode != 0)
            text = "The " + caption_ + " does not support your " + Found(record) + "\n" + "running version " +
                   std::to_string(record.versionNumber) + ".";
        else
            text = "The " + caption_ + " is unable to connect to your unknown device" + "\n on Comm Port \"" + port +
                   "\".\n\nPlease check your serial cable and Comm Port choice.\n\n" +
                   "Please verify the device connected is a \"" + name_ + "\" and has a version of\n" +
                   "firmware that supports updates.";
        break;
    case dp::kAccessCodeRefused:
        text = "The " + caption_ + " is unable to log into to your " + name_ + "\n on Comm Port \"" + port +
               "\".\n\nPlease try again or contact your Halvern representative.";
        break;
    default:
        text = cable + "\nError " + Str(rc);
        break;
    }
    if (rc == status::kPortInUse || rc == status::kPortNotAvailable) {
        // What the system says of the port: the program that holds it, a permission, a missing adapter.
        if (const std::string cause = LikelyOpenFailureCause(options_->portName, rc); !cause.empty())
            text += "\n\n" + cause;
    }
    Error("Connection Error", text);
    return update_status::kConnectFailed;
}

bool InstrumentUpdate::LoaderMayHaveAnswered(int rc, const TypeRecord& record)
{
    // A loader is silent to the wake-up and query, or answers "?" to "get -ver", which leaves
    // nothing identified (a -35 or -120). A port that would not open, a refused log-in and a device
    // that told its type cannot be a loader.
    if (rc == status::kPortNotAvailable || rc == status::kPortInUse || rc == dp::kAccessCodeRefused)
        return false;
    if (rc == status::kNothingListening || rc == status::kNoAnswer || rc == status::kSilent)
        return true;
    return record.typeCode == 0;
}

bool InstrumentUpdate::LoaderListens()
{
    // A loader left connected by a run cut off mid-upload answers "?" to "get -ver" as it does to
    // any line that is not a frame, which the version question takes for an old logger. Asking
    // the loader itself tells it apart, so the next run can still finish that update.
    protocol_.DPDisconnect(Vexa_protocol::Logout::Skip);
    const LoaderProfile profile = LoaderProfileFor(carriedType_);
    const int rc = host_.BSLCheck(options_->portName.c_str(), static_cast<int>(profile.loaderBaud));
    host_.BSLDisconnect();
    if (!status::IsLoaderAnswer(rc))
        return false;
    if (log_ != nullptr)
        log_->LogMessage(VexaLog::kProgress, kSource, "The firmware loader is listening (%d): finishing an earlier update", rc);
    return true;
}

int InstrumentUpdate::Checks(const TypeRecord& record)
{
    if (record.typeCode != carriedType_) {
        std::string text = "The " + caption_ + " expected to find a " + name_ + ";\nhowever, it found a " +
                           Found(record) + ".\n\nThis updater can not update a " + Found(record) + ".";
        if (!options_->factoryMode) {
            Error("Wrong Device", text);
            return update_status::kWrongDevice;
        }
        text += "\n\n[Factory Mode Override: Click OK to load FW anyway]";
        if (!Ok("Wrong Device", text))
            return update_status::kWrongDevice;
    }
    if (record.updatable == 0) {
        Error("Firmware Too Old",
              "The firmware in the connected " + name_ + "\nis too old.\n\nThis updater can not update this device.");
        return update_status::kVersionRefused;
    }
    if (record.versionNumber > static_cast<uint32_t>(carriedVersion_) && !options_->factoryMode) {
        if (!Ok("Newer Firmware", "The firmware in your " + name_ + "\nis newer than the version in this updater.\n\n" +
                                      "Are you sure you want to load older firmware."))
            return update_status::kCancelled;
    }
    if (record.rangeCheck != 0 &&
        (record.versionNumber > record.maxVersion || record.versionNumber < record.minVersion)) {
        const bool above = record.versionNumber > record.maxVersion;
        std::string text = "The " + caption_ + " doesn't support this " + name_ + "\nrunning version " +
                           Hundredths(record.versionNumber) + ".\n\nThis updater only works with firmware version " +
                           Hundredths(above ? record.maxVersion : record.minVersion) +
                           (above ? " (or older)." : " (or newer).");
        if (!options_->overrideMode) {
            Error("Wrong Firmware Version", text);
            return update_status::kVersionRefused;
        }
        text += "\n\nClick OK to force the update anyway.";
        text += "\nClick CANCEL to quit the updater.";
        if (!Ok("Wrong Firmware Version", text))
            return update_status::kVersionRefused;
    }
    if (record.battery != 0) {
        Step("Checking battery power...");
        int level = 0;
        if (protocol_.DPCheckBattery(&level) > 0 && level < kLowBatteryPercent) {
            Error("Batteries Too Low",
                  "The battery power is too low!\n\nPlease replace the batteries before running this updater.");
            return update_status::kBatteryTooLow;
        }
    }
    progress_.Step(kBarStep);
    return status::kOk;
}

int InstrumentUpdate::SaveSettings(const TypeRecord& record, const std::string& settingsPath)
{
    if (record.settings == 0)
        return status::kOk;
    Step("Saving settings for this " + name_ + "...");
    const std::string retrieve = "This " + caption_ + " could not retrieve the settings from your " + name_ +
                                 ".\nPlease try again or contact Halvern for help.";
    if (record.accessCode != 0) {
        if (const int rc = protocol_.AccessCodeLogin(); rc < 0) {
            Error("Login Error", retrieve);
            return rc;
        }
    }
    KeepEarlierSettings(settingsPath, KeepMode::Copy, log_);
    const int rc = protocol_.DPSaveInfo(settingsPath.c_str());
    if (rc >= 0)
        return status::kOk;
    if (options_->overrideMode) {
        if (!Ok("Settings Retrieve Error", SettingsRetrieveQuestion(caption_, name_)))
            return update_status::kCancelled;
        return status::kOk;
    }
    if (rc == dp::kSomeSettingsMissing)
        return status::kOk;  // some settings were saved; the rest the user checks afterwards
    Error("Settings Error", retrieve);
    return rc;
}

bool InstrumentUpdate::EarlierRunErasedThisDevice(const TypeRecord& record, const std::string& settingsPath)
{
    // An earlier run erased the flash and stopped after the new firmware came up (a pulled cable,
    // a killed updater, during the check, the restore or the data erase): the device runs the new
    // version with its settings blank or half restored. Saving it now would write the blank
    // settings over the only copy of the real ones; the restore reads that copy instead.
    if (record.settings == 0 || !FlashErasedWithFileOnly(settingsPath))
        return false;
    if (carriedVersion_ > 0 && record.versionNumber != static_cast<uint32_t>(carriedVersion_))
        return false;  // not the firmware an update installs: the flash was never erased after all
    if (log_ != nullptr)
        log_->LogMessage(VexaLog::kFailure, kSource,
                         "An earlier run erased this device's flash: restoring its settings from %s, not saving them",
                         settingsPath.c_str());
    return true;
}

int InstrumentUpdate::Transfer(const TypeRecord& record, const std::string& settingsPath)
{
    protocol_.DPDisconnect(Vexa_protocol::Logout::Skip);
    progress_.Set(kBarLoaderStart);

    const LoaderProfile& p = record.loader;
    Step("Starting the firmware loader...");
    if (const int rc = host_.BSLConnect(options_->portName.c_str(), static_cast<int>(p.loaderBaud), true,
                                        kLoaderTries);
        rc < 0) {
        if (rc == status::kNoLoader) {
            Error("Firmware Loader Error", "This " + name_ + " does not have a working firmware loader." +
                                               "\n\nPlease contact Halvern for help.");
            return status::kNoLoader;
        }
        Error("Firmware Loader Error", "The " + caption_ + " is unable to connect to the firmware loader in your " +
                                           name_ + ".\n\nPlease try again.");
        return update_status::kLoaderUnreachable;
    }
    progress_.Step(kBarStep);

    Step("Erasing firmware memory...");
    if (record.settings != 0 && QFileInfo::exists(QString::fromStdString(settingsPath)))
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

int InstrumentUpdate::Reconnect(TypeRecord& record)
{
    host_.BSLDisconnect();
    DSSleep(record.restartWaitMs);
    progress_.Set(kBarRestarted);

    int rc = 0;
    for (int attempt = 0; attempt < kReconnectTries; ++attempt) {
        rc = protocol_.DPConnect(options_->portName.c_str(), kBaudIndex9600, kSerialTries, &record);
        if (rc > 0)
            break;
        DSSleep(static_cast<uint32_t>(attempt) * kReconnectPauseStepMs);
    }
    if (rc < 0) {
        Error("Connection Error", WorkingError(rc));
        return rc;
    }
    if (rc > 0)
        CheckInstalledVersion(record);
    return status::kOk;
}

void InstrumentUpdate::CheckInstalledVersion(const TypeRecord& record)
{
    // A file's name may not tell its version (0): nothing to compare with.
    const int installed = carriedVersion_;
    if (installed <= 0 || record.versionNumber == static_cast<uint32_t>(installed))
        return;
    outcome_.versionMismatch = true;
    if (log_ != nullptr)
        log_->LogMessage(VexaLog::kFailure, kSource, "The device reports version %u after installing version %d",
                         record.versionNumber, installed);
    TellUser(ui_, log_,
             "The " + caption_ + " installed firmware version " + Hundredths(static_cast<uint32_t>(installed)) +
                 ",\nbut your " + name_ + " now reports version " + Hundredths(record.versionNumber) +
                 ".\n\nThe update goes on. Please check the firmware version when it has finished.",
             "Firmware Version Warning", DialogKind::Warning);
}

int InstrumentUpdate::RestoreSettings(const std::string& settingsPath)
{
    const bool replace = options_->replaceSerial && !options_->newSerial.empty();
    const int rc = protocol_.DPRestoreInfo(settingsPath.c_str(), replace ? options_->newSerial.c_str() : nullptr);
    if (rc >= 0)
        return rc;
    outcome_.restoreFailed = true;
    // A missing file is told, then the general box follows with its code.
    if (rc == dp::kFileNotFound)
        Error("Settings Error", "The " + caption_ + " couldn't find the settings file for your " + name_ +
                                    ".\n\nPlease try again or contact Halvern for help.");
    if (rc == dp::kFileAccessDenied || rc == dp::kFileBadHandle)
        Error("Settings Error", "The " + caption_ + " failed to read the settings file for your " + name_ +
                                    ".\n\nPlease try again or contact Halvern for help." + "\n\nError: " + Str(rc));
    else if (rc == dp::kSomeSettingsMissing)
        Error("Settings Error", "The " + caption_ + " failed to restore some of the settings for your " + name_ +
                                    ".\n\nPlease check the settings after this updater is finished.");
    else
        Error("Settings Error", "The " + caption_ + " failed to restore the settings for your " + name_ +
                                    ".\n\nPlease try again.\n\n[Error " + Str(rc) + "]");
    return rc;
}

void InstrumentUpdate::VerifySettings(const TypeRecord& record, const std::string& settingsPath)
{
    Step("Verifying settings...");
    SettingsCheck check{caption_, name_, {}};
    if (options_->replaceSerial && !options_->newSerial.empty()) {
        check.expected.emplace_back("sn");
        // A Hygrel 8's config is a checksum over its serial number: the restore made it anew.
        if (record.typeCode == kHygrel8Type || record.typeCode == kHygrel8LzrType)
            check.expected.emplace_back("config");
    }
    // The read-back fills the settings held in memory with the device's; the closing note goes by
    // the "adc" that was restored, as without the check.
    const Vexa_protocol::InstrumentSettings restored = protocol_.Settings();
    CheckRestoredSettings(protocol_, ui_, log_, settingsPath, check, outcome_);
    protocol_.Settings() = restored;
}

int InstrumentUpdate::EraseData(const TypeRecord& record, bool lineGone)
{
    if (record.erase == 0 || options_->keepData)
        return status::kOk;
    Step("Erasing old data...");
    if (lineGone && log_ != nullptr)
        log_->LogMessage(VexaLog::kFailure, kSource, "The clock set got no answer at all: the data erase is not tried");
    const int rc = lineGone ? status::kNoAnswer : protocol_.DPEraseData();
    if (rc >= 0)
        return status::kOk;
    if (rc == dp::kDataMemoryBroken)
        Error("Data Erase Error", "The " + caption_ + " was unable to erase the data in your " + name_ + " " +
                                      "because the data storage chip is reporting errors.\n\nPlease contact Halvern for help.");
    else
        Error("Data Erase Error", "The " + caption_ + " was unable to erase the data in your " + name_ +
                                      ".\nPlease try again.\n[Error: " + Str(rc) + "]");
    return rc;
}

bool InstrumentUpdate::ClosingNote(const TypeRecord& record, std::string& title, std::string& text)
{
    for (const ClosingNoteRow& row : kClosingNotes) {
        if (row.typeCode == record.typeCode) {
            title = row.title;
            text = row.text;
            return true;
        }
    }
    return false;
}

}  // namespace vexa::app
