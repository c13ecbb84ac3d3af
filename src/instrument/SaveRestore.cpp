// Capturing a device's settings before an update and writing them back after it.

#include "instrument/InstrumentLog.h"
#include "instrument/SettingTable.h"
#include "instrument/Vexa_protocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace vexa::instrument;
namespace dev = vexa::device;
namespace st = vexa::status;
using vexa::dp::kLoggerNotInitialised;
using vexa::dp::kSomeSettingsMissing;

constexpr int kSensorZeroTimeoutMs = 2000;
constexpr int kSensorZeroAnswerSize = 32;
// Bits of the logger's own settings flags, which are separate from the instrument bits in Inst.
constexpr uint32_t kLoggerDeviceIdFlag = dev::Setting::DeviceId;
constexpr uint32_t kLoggerSerialFlag = dev::Setting::SerialNumber;
constexpr int kReadSettings = 0;   // DeviceSettings' read form
constexpr int kWriteSettings = 1;  // and its write form

// The Zr30 and the models that share its settings.
bool IsZr30Family(uint8_t code)
{
    return code == vexa::kZr30Type || code == vexa::kQT7Type || code == vexa::kWlx9Type;
}

// Adds the byte values. For example, "AB" sums to 65 + 66 = 131.
uint32_t CharacterSum(std::string_view text)
{
    uint32_t sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return sum;
}

// The config text of a Hygrel 8 is a decimal checksum over, among others, the serial number.
bool DecimalConfig(std::string_view text, uint32_t& value)
{
    // At most 10 digits. A 10-digit value above UINT32_MAX, such as 4294967296, is rejected. Ten
    // digits cannot overflow the 64-bit accumulator.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// Reads the device's settings along the path its type table gives. On return, flags holds the bits
// that were actually captured.
int Vexa_protocol::SaveCapture(uint32_t& flags)
{
    const vexa::SettingsCapture& capture = vexa::DeviceTypeAt(typeCode_).capture;
    const uint32_t requested = vexa::RequestedSettings(typeCode_, versionNumber_);
    switch (capture.path) {
    case vexa::SettingsPath::None:
        return st::kNotSupported;
    case vexa::SettingsPath::Logger: {
        // DeviceSettings takes the requested bits in flags and hands back the bits it read.
        flags = requested;
        if (IsZr30Family(typeCode_))
            captured_ = 1;
        const int rc = device_.DeviceSettings(&loggerRecord_, &flags, kReadSettings);
        if (rc == kLoggerNotInitialised) {
            // An uninitialised logger leaves nothing captured. This also undoes the mark set just
            // above for the Zr30 family.
            captured_ = 0;
            savedFlags_ = 0;
            VP_PROGRESS("DPSaveInfo does not save data for an uninitialized device");
        }
        return rc;
    }
    case vexa::SettingsPath::DigitalSensor:
        flags = 0;
        return sdi_.SDISaveSensorInfo();
    case vexa::SettingsPath::Instrument:
        break;
    }
    // Instrument settings start from an empty area, so nothing left from an earlier capture is
    // taken as read.
    ClearSettings();
    if (typeCode_ == vexa::kHygrel8Type)
        ZeroHygrel8SensorType();
    const int rc = GetInstInfo(requested);
    // GetInstInfo records in settingsFlags_ which of the requested settings it read.
    flags = settingsFlags_;
    return rc;
}

// A Hygrel 8 tells its settings only with sensor type 0 set; the outcome does not stop the capture.
void Vexa_protocol::ZeroHygrel8SensorType()
{
    char answer[kSensorZeroAnswerSize];
    int size = kSensorZeroAnswerSize;
    int elapsed = 0;
    int rc = device_.DeviceCommand("set -sensor 0\r", '>', kSensorZeroTimeoutMs, answer, &size, &elapsed);
    // An answer that does not contain "OK" is logged as kNotRecognised. Either way, the capture
    // goes on.
    if (rc >= 0 && std::strstr(answer, "OK") == nullptr)
        rc = st::kNotRecognised;
    if (rc >= 0)
        VP_PROGRESS("DPSaveInfo set HYS8 sensor type to '0' (%d ms)", elapsed);
    else
        VP_PROGRESS("DPSaveInfo received error %d setting HYS8 sensor type to '0' (%d ms)", rc, elapsed);
}

int Vexa_protocol::DPSaveInfo(const char* path)
{
    uint32_t flags = 0;
    const int captureResult = SaveCapture(flags);
    // Neither of these results marks anything as captured or writes a file.
    if (captureResult == kLoggerNotInitialised || captureResult == st::kNotSupported)
        return captureResult;
    int result = st::kOk;
    // Missing settings do not stop the save. The partial capture is still written, and
    // kSomeSettingsMissing is returned after the file is written.
    if (captureResult == kSomeSettingsMissing) {
        result = kSomeSettingsMissing;
    } else if (captureResult < 0) {
        VP_FAIL("DPSaveInfo received error %d trying to collect device settings", captureResult);
        return captureResult;
    }
    // Marks the captured settings as current. DPRestoreInfo then uses them instead of reading the
    // file back.
    captured_ = 1;
    savedFlags_ = flags;
    const int rc = WriteInfoFile(path);
    if (rc < 0) {
        VP_FAIL("DPSaveInfo received error %d trying to save device settings to a temp file", rc);
        return rc;
    }
    VP_PROGRESS("DPSaveInfo successfully retrieved and saved device settings to a temp file");
    return result;
}

int Vexa_protocol::RestoreLogger(const char* newSerialNumber)
{
    // The logger record is sent with the saved bits, plus the serial number bit when a new one is
    // given.
    loggerRecord_.settingsPresent = savedFlags_;
    uint32_t flags = savedFlags_;
    if (newSerialNumber != nullptr && newSerialNumber[0] != '\0') {
        dev::StoreText(loggerRecord_.serialNumber,
                       std::string_view(newSerialNumber, strnlen(newSerialNumber, kSerialNumberChars)));
        flags |= kLoggerSerialFlag;
    }
    // A logger with a device id never gets a serial number written.
    if ((flags & kLoggerDeviceIdFlag) != 0)
        flags &= ~kLoggerSerialFlag;
    const int rc = device_.DeviceSettings(&loggerRecord_, &flags, kWriteSettings);
    // Fails when DeviceSettings errs with anything but kSomeSettingsMissing, or when no bits are
    // left written. For example, rc 0 with flags 0 gives kSomeSettingsMissing.
    if (!((rc >= 0 || rc == kSomeSettingsMissing) && flags != 0)) {
        VP_FAIL("DPRestoreInfo received error %d trying to upload device settings", rc);
        return rc < 0 ? rc : kSomeSettingsMissing;
    }
    return rc;
}

int Vexa_protocol::RestoreInstrument(const char* newSerialNumber)
{
    const bool newSerial = newSerialNumber != nullptr && newSerialNumber[0] != '\0';
    if (newSerial) {
        const std::string_view next(newSerialNumber, strnlen(newSerialNumber, kSerialNumberChars));
        if (typeCode_ == vexa::kHygrel8Type || typeCode_ == vexa::kHygrel8LzrType) {
            uint32_t config = 0;
            if (DecimalConfig(TextOf(settings_.config), config)) {
                // The checksum moves by the difference of the character sums, with unsigned wrap.
                // For example, config 1000 with old serial "AB" (131) and new "AC" (132) becomes
                // 1001.
                config = config - CharacterSum(TextOf(settings_.serialNumber)) + CharacterSum(next);
                char text[16];
                std::snprintf(text, sizeof text, "%u", config);
                Store(settings_.config, text);
                // The Config bit is set so the adjusted checksum is written even if it was not
                // captured.
                settingsFlags_ |= Inst::Config;
            } else {
                // Without the old checksum a new one cannot be made; the device keeps its own.
                VP_FAIL("DPRestoreInfo can't adjust config \"%s\" for the new serial number",
                        std::string(TextOf(settings_.config)).c_str());
            }
        }
        Store(settings_.serialNumber, next);
        settingsFlags_ |= Inst::SerialNumber;
    }
    // Every captured bit is written back, together with any bits set here.
    return SetInstInfo(settingsFlags_);
}

int Vexa_protocol::DPRestoreInfo(const char* path, const char* newSerialNumber)
{
    // With nothing captured, the settings come from the saved file. captured_ and savedFlags_ are
    // set as they would have been by a capture.
    if (captured_ == 0) {
        const int rc = ReadInfoFile(path);
        if (rc < 0) {
            VP_FAIL("DPRestoreInfo received error %d trying to read device settings from %s", rc,
                    path != nullptr ? path : "");
            return rc;
        }
        captured_ = 1;
        loggerRecord_.settingsPresent = savedFlags_;
    }
    int result = 0;
    switch (vexa::DeviceTypeAt(typeCode_).capture.path) {
    case vexa::SettingsPath::None:
        return st::kNotSupported;
    case vexa::SettingsPath::Logger:
        result = RestoreLogger(newSerialNumber);
        break;
    case vexa::SettingsPath::DigitalSensor:
        result = sdi_.SDIRestoreSensorInfo();
        break;
    case vexa::SettingsPath::Instrument:
        // Settings filled for another device type are refused before anything is written.
        if (settings_.typeCode != typeCode_) {
            VP_FAIL("DPRestoreInfo holds settings of type %d, not of the connected type %d", settings_.typeCode,
                    typeCode_);
            return st::kNotRecognised;
        }
        result = RestoreInstrument(newSerialNumber);
        break;
    }
    if (result >= 0)
        VP_PROGRESS("DPRestoreInfo successfully restored device setting");
    return result;
}
