// Reading or writing a chosen set of the logger's settings in a fixed order, logging in again when
// the logger stops answering in the middle.

#include "device/DeviceLog.h"
#include "device/NIMBOStatus.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

using namespace vexa::device;
using namespace vexa::nimbo;
using namespace vexa::status;

namespace {

// After a step fails, NextSettingsPass waits this long before the next pass.
constexpr uint32_t kAfterFailurePauseMs = 100;
// The version and old-firmware steps cover these settings.
constexpr uint32_t kShowCleared = Setting::Name | Setting::SerialNumber | Setting::Version | Setting::Wake |
                                  Setting::RadioMode;  // 0x217
constexpr uint32_t kShowDone = Setting::Name | Setting::Version | Setting::Wake | Setting::RadioMode;  // 0x215
constexpr uint32_t kShowWanted = Setting::Name | Setting::Wake | Setting::RadioMode;                  // 0x211
// The old-firmware "show" step clears these bits from working. That includes the serial number,
// which leaves working without being added to done, because kShowDone has no serial number bit.
constexpr uint32_t kShowStepCleared = Setting::Name | Setting::SerialNumber | Setting::Wake | Setting::RadioMode;
// A setting the logger drops when it fails, so a caller never restores a stale value.
constexpr uint32_t kDroppedOnFailure = Setting::Latitude | Setting::Longitude | Setting::Site;

// The order settings are handled in: the trait before the radio and cellular settings.
constexpr uint32_t kOrder[] = {
    Setting::Name,       Setting::DeviceId,  Setting::ReportMode, Setting::Depths,    Setting::Latitude,
    Setting::Longitude,  Setting::TimeZone,  Setting::Site,       Setting::SerialNumber, Setting::Wake,
    Setting::AdcRate,    Setting::Ports,     Setting::Trait,      Setting::RadioMode, Setting::Radio,
    Setting::DataParameter, Setting::BuildText, Setting::AdcCal30, Setting::AdcCal15, Setting::Apn,
    Setting::ApnUser,    Setting::ApnPassword, Setting::AuthKey,  Setting::Host,      Setting::IpPort,
};

}  // namespace

// Runs the one command for a single setting bit on the matching field of record_, reading into it
// or writing from it as direction says. The result is the command's own status: SettingsStep
// counts it as done when positive and failed when negative.
int NIMBO_Protocol::RunSetting(uint32_t bit, Direction direction)
{
    DeviceRecord& r = record_;
    switch (bit) {
    case Setting::Name:
        return NameCommand(&r.deviceName, direction);
    case Setting::DeviceId:
        return DeviceIDCommand(&r.deviceId, direction);
    case Setting::ReportMode:
        return ReportCommand(&r.reportMode, direction);
    case Setting::Depths:
        return DepthCommand(&r.depths, direction);
    case Setting::Latitude:
        return LatitudeCommand(&r.latitude, direction);
    case Setting::Longitude:
        return LongitudeCommand(&r.longitude, direction);
    case Setting::TimeZone:
        return TimeZoneCommand(&r.timeZone, direction);
    case Setting::Site:
        return SiteCommand(&r.site, direction);
    case Setting::SerialNumber:
        return SNCommand(&r.serialNumber, direction);
    case Setting::Wake:
        return WakeCommand(&r.wakeInterval, direction);
    case Setting::AdcRate:
        return PADCCommand(&r.adcRate, direction);
    case Setting::Ports:
        return PortsCommand(&r.ports, direction);
    case Setting::Trait:
        return TraitCommand(&r.trait, direction);
    case Setting::RadioMode:
        return RmodeCommand(&r.radioMode, direction);
    case Setting::DataParameter:
        return DataParameterCommand(&r.dataParameter, direction);
    case Setting::BuildText:
        return VexaBuildCommand(&r.buildText, direction);
    case Setting::AdcCal30:
        return ADCcalCommand(AdcCalibration::Adc30, &r.adc30First, &r.adc30Second, direction);
    case Setting::AdcCal15:
        return ADCcalCommand(AdcCalibration::Adc15, &r.adc15First, &r.adc15Second, direction);
    case Setting::Apn:
        return APNCommand(&r.apn, direction);
    case Setting::ApnUser:
        return APNUserCommand(&r.apnUser, direction);
    case Setting::ApnPassword:
        return APNPasswdCommand(&r.apnPassword, direction);
    case Setting::AuthKey:
        return AuthKeyCommand(&r.authKey, direction);
    case Setting::Host:
        return HostCommand(&r.host, direction);
    case Setting::IpPort:
        return IPPortCommand(&r.ipPort, direction);
    // Version and the radio bits have no single command here. SettingsStep handles them before
    // this is reached, and 0 counts as neither done nor failed.
    default:
        return 0;
    }
}

// One pass: the first wanted setting in order. Its bit leaves `working` whatever the outcome.
int NIMBO_Protocol::SettingsStep(uint32_t& working, uint32_t& done, Direction direction, bool& stop)
{
    // Version comes before every other setting, because the firmware generation it finds decides
    // how the old-firmware settings below are read.
    if ((working & Setting::Version) != 0) {
        // A write never sends the version. The bit is dropped and 0 returned, and NextSettingsPass
        // takes that as progress because working changed.
        if (direction == Direction::Write) {
            working &= ~Setting::Version;
            return 0;
        }
        // Skips the logger query when type, firmware flag, version text and version number are all
        // already in record_.
        const bool known = record_.loggerType != 0 && record_.newFirmware != 0 &&
                           !TextOf(record_.versionText).empty() && record_.versionNumber != 0;
        const int rc = known ? kOk : VerCommand(ShowStep::Run);
        if (rc == kNotSupported) {  // an old Vaultra model 007
            NIMBO_FAIL("DeviceSettings: old Vaultra model 007 not supported");
            stop = true;
            return rc;
        }
        // On new firmware only the version bit is settled. On old firmware VerCommand has run
        // "show", which also filled name, wake and radio mode, so those leave working too.
        const uint32_t cleared = record_.newFirmware != 0 ? Setting::Version : kShowCleared;
        const uint32_t covered = record_.newFirmware != 0 ? Setting::Version : kShowDone;
        working &= ~cleared;
        if (rc > 0)
            done |= covered;
        return rc;
    }
    // On old firmware, one "show" answers name, wake and radio mode together, so they are not
    // asked one by one. Example: working 0x211 on old firmware gives one ParseShowCommand, after
    // which working is 0 and done gains 0x215.
    if (direction == Direction::Read && record_.newFirmware == 0 && (working & kShowWanted) != 0) {
        const int rc = ParseShowCommand(nullptr);
        working &= ~kShowStepCleared;
        if (rc > 0)
            done |= kShowDone;
        return rc;
    }
    // Each call runs only the first wanted bit in kOrder; NextSettingsPass decides whether there
    // is another call.
    for (uint32_t bit : kOrder) {
        if ((working & bit) == 0)
            continue;
        if (bit == Setting::Radio) {
            // The three radio bits travel together. flags starts as whichever of them are wanted
            // and is handed to MSRadioCommand, and done takes whatever flags holds after the call.
            uint32_t flags = working & Setting::Radio;
            working &= ~Setting::Radio;
            if (direction == Direction::Read && HasRadio() == 0)
                return kRadioUnavailable;  // the trait says no radio is fitted: nothing to ask
            const int rc = MSRadioCommand(&record_.radioChannel, &record_.radioSubChannel, &record_.radioVersion,
                                          direction, &flags);
            done |= flags;
            return rc;
        }
        // The bit leaves working before the command runs, so a failed setting is not asked again
        // on the next pass unless a login restores savedWorking.
        working &= ~bit;
        const int rc = RunSetting(bit, direction);
        if (rc > 0)
            done |= bit;
        else if (rc < 0 && (bit & kDroppedOnFailure) != 0)
            record_.settingsPresent &= ~bit;
        return rc;
    }
    // Reached when working holds only bits that no branch handles. Working is then unchanged, so
    // NextSettingsPass sees no progress.
    return 0;  // nothing handles what is left: the loop ends
}

// Write copies *record in first; read copies record_ back out at the end. On return *mask holds
// the bits done, which on a read can include the Version and Trait bits added below.
int NIMBO_Protocol::DeviceSettings(DeviceRecord* record, uint32_t* mask, Direction direction)
{
    if (record == nullptr || mask == nullptr)
        return kMissingArgument;
    if (direction != Direction::Read && direction != Direction::Write)
        return kOutOfRange;
    if (direction == Direction::Write)
        record_ = *record;

    // requested is kept apart from working because working gains extra bits, and only the caller's
    // mask decides kNothingDone.
    const uint32_t requested = *mask;
    SettingsPass pass;
    pass.working = requested;
    if (direction == Direction::Read) {
        // With no version yet, the version is asked first; for example, *mask 0x1 on a fresh
        // record gives working 0x5. With a version already known, Version counts as done without
        // asking. When radio bits are wanted and no trait is known, the trait is added so HasRadio
        // has something to go by; kOrder puts Trait before Radio.
        if (record_.versionNumber == 0)
            pass.working |= Setting::Version;
        else
            pass.done |= Setting::Version;
        // The trait tells whether a radio is fitted at all.
        if ((pass.working & Setting::Radio) != 0 && (record_.settingsPresent & Setting::Trait) == 0)
            pass.working |= Setting::Trait;
    }

    // previous detects a pass that changed nothing. The saved pair is what a login restores.
    pass.previous = pass.working;
    pass.savedWorking = pass.working;
    pass.savedOverall = pass.overall;
    if (pass.working != 0) {
        for (;;) {
            bool stop = false;
            pass.last = SettingsStep(pass.working, pass.done, direction, stop);
            // Only the unsupported old model sets stop. This return skips the kNothingDone check
            // and leaves *record and settingsPresent untouched.
            if (stop) {
                *mask = pass.done;
                return pass.last;
            }
            if (!NextSettingsPass(pass))
                break;
        }
    }

    // Every step ran without an error being recorded, yet nothing was done.
    if (pass.done == 0 && pass.overall == kOk && requested != 0)
        pass.overall = kNothingDone;
    *mask = pass.done;
    // Only a read marks settingsPresent and hands record_ back; a write leaves *record as the
    // caller gave it.
    if (direction == Direction::Read) {
        record_.settingsPresent |= pass.done;
        *record = record_;
    }
    return pass.overall;
}

// Between two passes: how the last setting went decides whether there is another pass. A logger
// that stopped answering is logged in again and the same setting is asked again.
bool NIMBO_Protocol::NextSettingsPass(SettingsPass& pass)
{
    // True means SettingsStep is called again.
    const int last = pass.last;
    // Echo, relay and unnamed-logger results end the whole run and become its result.
    if (last == kEcho || last == kRelayActive || last == kUnnamedLogger) {
        pass.overall = last;
        return false;
    }
    // Any failure marks the run as only partly done and pauses before anything else is sent.
    if (last < 0) {
        pass.overall = kPartlyDone;
        DSSleep(kAfterFailurePauseMs);
    }
    // For any result other than no answer, the run carries on only while working is non-empty and
    // changed in this pass. It then takes a new restore point and resets the retry count.
    if (last != kNoAnswer) {
        if (pass.working == 0 || pass.working == pass.previous)
            return false;
        pass.previous = pass.working;
        pass.savedWorking = pass.working;
        pass.savedOverall = pass.overall;
        pass.retries = 0;
        return true;
    }
    // No login is tried after tries_ of them, and none at all over a radio link.
    if (pass.retries >= tries_ || OverRadio()) {
        pass.overall = kNoAnswer;
        return false;
    }
    ++pass.retries;
    const int rc = DeviceLogin(&connection_.deviceName, connection_.secondText.data(), &connection_.baudIndex);
    if (rc > 0) {
        if (log_ != nullptr)
            log_->LogMessage(VexaLog::kVerbose, "******", "DeviceSettings re-connected to device");
        // Working and overall go back to how they were before the unanswered step, so its setting
        // is asked again.
        pass.working = pass.savedWorking;
        pass.overall = pass.savedOverall;
    } else if (rc == kNothingListening) {
        pass.overall = kNoAnswer;
        return false;
    }
    // A successful login, or a failed one that did not report nothing listening, leads to another
    // pass.
    return true;
}
