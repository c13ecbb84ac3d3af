// Reading or writing a chosen set of the logger's settings in a fixed order, logging in again when
// the logger stops answering in the middle.

#include "device/DeviceLog.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

using namespace vexa::device;

namespace {

constexpr uint32_t kAfterFailurePauseMs = 100;
// The version and old-firmware steps cover these settings.
constexpr uint32_t kShowCleared = Setting::Name | Setting::SerialNumber | Setting::Version | Setting::Wake |
                                  Setting::RadioMode;  // 0x217
constexpr uint32_t kShowDone = Setting::Name | Setting::Version | Setting::Wake | Setting::RadioMode;  // 0x215
constexpr uint32_t kShowWanted = Setting::Name | Setting::Wake | Setting::RadioMode;                  // 0x211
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

constexpr int kOldModelNotSupported = -13;

}  // namespace

int NIMBO_Protocol::RunSetting(uint32_t bit, int direction)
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
        return ADCcalCommand(1, &r.adc30First, &r.adc30Second, direction);
    case Setting::AdcCal15:
        return ADCcalCommand(2, &r.adc15First, &r.adc15Second, direction);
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
    default:
        return 0;
    }
}

// One pass: the first wanted setting in order. Its bit leaves `working` whatever the outcome.
int NIMBO_Protocol::SettingsStep(uint32_t& working, uint32_t& done, int direction, bool& stop)
{
    if ((working & Setting::Version) != 0) {
        if (direction == 1) {
            working &= ~Setting::Version;
            return 0;
        }
        const bool known = record_.loggerType != 0 && record_.newFirmware != 0 &&
                           !textOf(record_.versionText).empty() && record_.versionNumber != 0;
        const int rc = known ? 1 : VerCommand(0);
        if (rc == kOldModelNotSupported) {
            NIMBO_FAIL("DeviceSettings: old Vaultra model 007 not supported");
            stop = true;
            return rc;
        }
        const uint32_t cleared = record_.newFirmware != 0 ? Setting::Version : kShowCleared;
        const uint32_t covered = record_.newFirmware != 0 ? Setting::Version : kShowDone;
        working &= ~cleared;
        if (rc > 0)
            done |= covered;
        return rc;
    }
    if (direction == 0 && record_.newFirmware == 0 && (working & kShowWanted) != 0) {
        const int rc = ParseShowCommand(nullptr);
        working &= ~kShowStepCleared;
        if (rc > 0)
            done |= kShowDone;
        return rc;
    }
    for (uint32_t bit : kOrder) {
        if ((working & bit) == 0)
            continue;
        if (bit == Setting::Radio) {
            uint32_t flags = working & Setting::Radio;
            working &= ~Setting::Radio;
            if (direction == 0 && HasRadio() == 0)
                return -23;  // the trait says no radio is fitted: nothing to ask
            const int rc = MSRadioCommand(&record_.radioChannel, &record_.radioSubChannel, &record_.radioVersion,
                                          direction, &flags);
            done |= flags;
            return rc;
        }
        working &= ~bit;
        const int rc = RunSetting(bit, direction);
        if (rc > 0)
            done |= bit;
        else if (rc < 0 && (bit & kDroppedOnFailure) != 0)
            record_.settingsPresent &= ~bit;
        return rc;
    }
    return 0;  // nothing handles what is left: the loop ends
}

int NIMBO_Protocol::DeviceSettings(DeviceRecord* record, uint32_t* mask, int direction)
{
    if (record == nullptr || mask == nullptr)
        return -10;
    if (direction != 0 && direction != 1)
        return -11;
    if (direction == 1)
        record_ = *record;

    const uint32_t requested = *mask;
    uint32_t working = requested;
    uint32_t done = 0;
    if (direction == 0) {
        if (record_.versionNumber == 0)
            working |= Setting::Version;
        else
            done |= Setting::Version;
        if ((working & Setting::Radio) != 0 && (record_.settingsPresent & Setting::Trait) == 0)
            working |= Setting::Trait;
    }

    int overall = 1;
    int last = 1;
    bool firstPass = true;
    uint32_t previous = 0;
    uint32_t savedWorking = working;
    int savedOverall = overall;
    uint32_t retries = 0;
    for (;;) {
        if (!firstPass) {
            if (last == -32 || last == -33 || last == -36) {
                overall = last;
                break;
            }
            if (last < 0) {
                overall = -35;
                DSSleep(kAfterFailurePauseMs);
            }
            if (last == -21) {
                if (retries >= tries_ || OverRadio()) {
                    overall = -21;
                    break;
                }
                ++retries;
                const int rc =
                    DeviceLogin(&connection_.deviceName, connection_.secondText.data(), &connection_.baudIndex);
                if (rc > 0) {
                    if (log_ != nullptr)
                        log_->LogMessage(VexaLog::kVerbose, "******", "DeviceSettings re-connected to device");
                    working = savedWorking;
                    overall = savedOverall;
                } else if (rc == -20) {
                    overall = -21;
                    break;
                }
            } else {
                if (working == 0 || working == previous)
                    break;
                previous = working;
                savedWorking = working;
                savedOverall = overall;
                retries = 0;
            }
        } else {
            if (working == 0)
                break;
            previous = working;
            savedWorking = working;
            savedOverall = overall;
            firstPass = false;
        }
        bool stop = false;
        last = SettingsStep(working, done, direction, stop);
        if (stop) {
            *mask = done;
            return last;
        }
    }

    if (done == 0 && overall == 1 && requested != 0)
        overall = -1;
    *mask = done;
    if (direction == 0) {
        record_.settingsPresent |= done;
        *record = record_;
    }
    return overall;
}
