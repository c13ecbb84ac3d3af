// The logger's settings, one "get" and one "set" command each. Most are a number or a text; the
// rows below say which command, which capability and which words the log uses.

#include "device/AnswerScan.h"
#include "device/DeviceLog.h"
#include "device/NIMBOStatus.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

#include <cstdio>
#include <cstring>

using namespace vexa::device;
using namespace vexa::nimbo;
using namespace vexa::status;

namespace {

constexpr int kLongTextAnswerSize = 64;  // APN, user, password, key
constexpr int kHostAnswerSize = 96;
constexpr int32_t kOldPadcMinVersion = 165;  // old firmware learned the ADC rate with 1.65
constexpr int32_t kQT7RadioMode = 16;        // a qT7 has one radio mode
constexpr long kQuarterHourSeconds = 900;
constexpr int32_t kLocalTimeZone = -2;  // "use the computer's zone"
constexpr std::size_t kAuthKeyDigits = 32;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

namespace vexa::device {

struct IntSetting {
    const char* name;        // the command's name in the log
    const char* get;         // read command
    const char* setPrefix;   // write command up to the value
    uint32_t needs;          // capability bits, 0 for none
    bool needsCellModem;
    bool afterCr;            // the value follows the first carriage return
    bool okOrPrompt;         // an old logger acknowledges a write with a bare prompt
    bool nonNegative;        // negative values are refused before sending
    int noValue;             // result of an answer without a number
    const char* setText;     // "<name> set <what> to"
    const char* foundText;   // "<name> found <what>"
    const char* missingText; // "<name> could not find <what>", or null
    const char* unit;        // printed after the value
};

struct TextSetting {
    const char* name;
    const char* get;
    const char* setPrefix;
    uint32_t needs;
    bool needsCellModem;
    bool afterCr;
    int answerSize;
    const char* setText;
    const char* foundText;
};

}  // namespace vexa::device

namespace {

// name, get, set prefix, needs, cell modem, after CR, OK or prompt, non-negative, no value, texts, unit
constexpr IntSetting kReport{
    "ReportCommand", "get -report\r", "set -report ", Capability::SiteAndDepths, false, false, false, false, kNotRecognised,
    "ReportCommand set report mode to", "ReportCommand found device report mode",
    "ReportCommand could not find device report mode", ""};
constexpr IntSetting kTimeZone{
    "TimeZoneCommand", "get -tz\r", "set -tz ", Capability::SiteAndDepths, false, false, false, false, kNotRecognised,
    "TimeZoneCommand set time zone to", "TimeZoneCommand found device time zone",
    "TimeZoneCommand could not find device time zone", ""};
constexpr IntSetting kWake{
    "WakeCommand", "get -w\r", "set -w ", Capability::WakeAndAdcRate, false, true, true, true, kNotRecognised,
    "WakeCommand set device measurement interval to", "WakeCommand found device measurement interval",
    "WakeCommand could not find device measurement interval", ""};
constexpr IntSetting kPadcNew{
    "PADCCommand", "get -padc\r", "set -padc ", Capability::WakeAndAdcRate, false, true, false, true, kNotRecognised,
    "PADCCommand set device PADC", "PADCCommand found device PADC", "PADCCommand could not find device PADC value",
    " Hz"};
constexpr IntSetting kPadcOld{
    "PADCCommand", "hertz\r", "set -p ", Capability::WakeAndAdcRate, false, true, true, true, kNotRecognised,
    "PADCCommand set device PADC", "PADCCommand found device PADC", "PADCCommand could not find device PADC value",
    " Hz"};
constexpr IntSetting kRmode{
    "RmodeCommand", "get -r\r", "set -r ", Capability::RadioMode, false, false, true, false, kNotRecognised,
    "RmodeCommand set rmode to", "RmodeCommand found rmode", "RmodeCommand could not find device rmode", ""};
constexpr IntSetting kDataParameter{
    "DataParameterCommand", "get -data\r", "set -data ", Capability::DataParameter, false, false, false, false, kNotRecognised,
    "DataParameterCommand set data parameter to", "DataParameterCommand found data parameter",
    "DataParameterCommand could not find device data parameter", ""};
constexpr IntSetting kIpPort{
    "IPPortCommand", "get -ipport\r", "set -ipport ", 0, true, false, false, false, kEmptyAnswer,
    "IPPortCommand set ipport to", "IPPortCommand found device ipport", "IPPortCommand could not find device ipport",
    ""};

// name, get, set prefix, needs, cell modem, after CR, answer size, texts
constexpr TextSetting kDeviceId{
    "DeviceIDCommand", "get -devid\r", "set -devid ", Capability::SiteAndDepths, false, false, NIMBO_Protocol::kSettingAnswerSize,
    "DeviceIDCommand set DeviceID to", "DeviceIDCommand found DeviceID"};
constexpr TextSetting kSite{
    "SiteCommand", "get -site\r", "set -site ", Capability::SiteAndDepths, false, false, NIMBO_Protocol::kSettingAnswerSize,
    "SiteCommand set site to", "SiteCommand found site name"};
constexpr TextSetting kSerialNumber{
    "SNCommand", "get -sn\r", "set -sn ", 0, false, true, NIMBO_Protocol::kSettingAnswerSize,
    "SNCommand set device serial number to", "SNCommand found device serial number"};
constexpr TextSetting kBuild{
    "VexaBuildCommand", "get -build\r", "set -build ", Capability::BuildText, false, true, NIMBO_Protocol::kSettingAnswerSize,
    "VexaBuildCommand set VexaBuild number to", "VexaBuildCommand found VexaBuild info"};
constexpr TextSetting kApn{
    "APNCommand", "get -apn\r", "set -apn ", 0, true, false, kLongTextAnswerSize, "APNCommand set APN to",
    "APNCommand found APN"};
constexpr TextSetting kApnUser{
    "APNUserCommand", "get -user\r", "set -user ", 0, true, false, kLongTextAnswerSize,
    "APNUserCommand set APN user name to", "APNUserCommand found APN user name"};
constexpr TextSetting kApnPassword{
    "APNPasswdCommand", "get -passwd\r", "set -passwd ", 0, true, false, kLongTextAnswerSize,
    "APNPasswdCommand set APN password to", "APNPasswdCommand found APN password"};
constexpr TextSetting kHost{
    "HostCommand", "get -host\r", "set -host ", 0, true, false, kHostAnswerSize,
    "HostCommand set remote host name to", "HostCommand found the remote host name"};
constexpr TextSetting kAuthKey{
    "AuthKeyCommand", "get -authkey\r", "set -authkey ", 0, true, false, kLongTextAnswerSize,
    "AuthKeyCommand set authkey to", "AuthKeyCommand found authkey"};
constexpr TextSetting kTeaKey{
    "AuthKeyCommand", "get -teakey\r", "set -authkey ", 0, true, false, kLongTextAnswerSize,
    "AuthKeyCommand set authkey to", "AuthKeyCommand found authkey (as teakey)"};

}  // namespace

bool NIMBO_Protocol::Capable(uint32_t needs, bool needsCellModem) const
{
    if ((record_.capabilities & needs) != needs)
        return false;
    return !needsCellModem || HasCellModem() == 1;
}

bool NIMBO_Protocol::WriteSucceeded(const std::string& answer, bool okOrPrompt) const
{
    if (okOrPrompt && record_.newFirmware == 0)
        return answer.find("\r>") != std::string::npos;
    return answer.find("OK") != std::string::npos;
}

int NIMBO_Protocol::IntCommand(const IntSetting& s, int32_t* field, Direction direction)
{
    if (field == nullptr)
        return kMissingArgument;
    if (direction != Direction::Read && direction != Direction::Write)
        return kOutOfRange;
    if (!Capable(s.needs, s.needsCellModem))
        return kCapabilityMissing;
    std::string answer;
    int elapsed = 0;
    int rc = 0;
    if (direction == Direction::Write) {
        if (s.nonNegative && *field < 0) {
            NIMBO_FAIL("%s failed with error %d (%d ms)", s.name, kOutOfRange, 0);
            return kOutOfRange;
        }
        char command[48];
        std::snprintf(command, sizeof command, "%s%d\r", s.setPrefix, static_cast<int>(*field));
        rc = Exchange(command, '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(answer, s.okOrPrompt) ? kOk : kNotRecognised;
        if (rc > 0) {
            NIMBO_NOTE("%s %d%s (%d ms)", s.setText, static_cast<int>(*field), s.unit, elapsed);
            return kOk;
        }
    } else {
        rc = Exchange(s.get, '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0) {
            int32_t value = 0;
            if (ScanInt(s.afterCr ? AfterFirstCr(answer) : std::string_view(answer), value)) {
                *field = value;
                NIMBO_NOTE("%s %d%s (%d ms)", s.foundText, static_cast<int>(value), s.unit, elapsed);
                return kOk;
            }
            NIMBO_NOTE("%s (%d ms)", s.missingText, elapsed);
            rc = s.noValue;
        }
    }
    NIMBO_FAIL("%s failed with error %d (%d ms)", s.name, rc, elapsed);
    return rc;
}

int NIMBO_Protocol::TextCommand(const TextSetting& s, char* field, std::size_t capacity, Direction direction)
{
    if (field == nullptr || capacity == 0)
        return kMissingArgument;
    if (direction != Direction::Read && direction != Direction::Write)
        return kOutOfRange;
    if (!Capable(s.needs, s.needsCellModem))
        return kCapabilityMissing;
    std::string answer;
    int elapsed = 0;
    int rc = 0;
    if (direction == Direction::Write) {
        const std::string value(field, strnlen(field, capacity));
        // A carriage return inside the value would end the command early and start another.
        for (char c : value) {
            if (static_cast<unsigned char>(c) < 0x20) {
                NIMBO_FAIL("%s failed with error %d (%d ms)", s.name, kOutOfRange, 0);
                return kOutOfRange;
            }
        }
        const std::string command = std::string(s.setPrefix) + value + "\r";
        rc = Exchange(command.c_str(), '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(answer, false) ? kOk : kNotRecognised;
        if (rc > 0) {
            NIMBO_NOTE("%s \"%s\" (%d ms)", s.setText, value.c_str(), elapsed);
            return kOk;
        }
    } else {
        rc = Exchange(s.get, '>', kSettingTimeoutMs, s.answerSize, answer, elapsed);
        if (rc >= 0) {
            std::string value;
            switch (ScanTextValue(answer, capacity - 1, s.afterCr, value)) {
            case TextValue::Found:
                std::memset(field, 0, capacity);
                std::memcpy(field, value.data(), value.size());
                NIMBO_NOTE("%s \"%s\" (%d ms)", s.foundText, value.c_str(), elapsed);
                return kOk;
            case TextValue::Prompt:
                rc = kEmptyAnswer;
                break;
            case TextValue::Empty:
                rc = kNotRecognised;
                break;
            }
        }
    }
    NIMBO_FAIL("%s failed with error %d (%d ms)", s.name, rc, elapsed);
    return rc;
}

int NIMBO_Protocol::ReportCommand(int32_t* mode, Direction direction)
{
    return IntCommand(kReport, mode, direction);
}

int NIMBO_Protocol::WakeCommand(int32_t* interval, Direction direction)
{
    return IntCommand(kWake, interval, direction);
}

int NIMBO_Protocol::DataParameterCommand(int32_t* value, Direction direction)
{
    return IntCommand(kDataParameter, value, direction);
}

int NIMBO_Protocol::IPPortCommand(int32_t* port, Direction direction)
{
    return IntCommand(kIpPort, port, direction);
}

int NIMBO_Protocol::PADCCommand(int32_t* hertz, Direction direction)
{
    if (hertz == nullptr)
        return kMissingArgument;
    if (record_.newFirmware == 0 && Capable(kPadcOld.needs, false) && record_.versionNumber < kOldPadcMinVersion) {
        *hertz = -1;
        return kCapabilityMissing;
    }
    return IntCommand(record_.newFirmware != 0 ? kPadcNew : kPadcOld, hertz, direction);
}

int NIMBO_Protocol::RmodeCommand(int32_t* mode, Direction direction)
{
    if (mode == nullptr)
        return kMissingArgument;
    if (record_.loggerType == LoggerType::QT7) {
        if (direction == Direction::Read)
            *mode = kQT7RadioMode;
        NIMBO_NOTE("RmodeCommand found an qT7 that is always mode %d", kQT7RadioMode);
        return kOk;
    }
    return IntCommand(kRmode, mode, direction);
}

int NIMBO_Protocol::TimeZoneCommand(int32_t* quarterHours, Direction direction)
{
    if (quarterHours != nullptr && direction == Direction::Write && *quarterHours == kLocalTimeZone &&
        Capable(kTimeZone.needs, false))
        *quarterHours = static_cast<int32_t>(DSZoneOffset() / kQuarterHourSeconds);
    return IntCommand(kTimeZone, quarterHours, direction);
}

int NIMBO_Protocol::DeviceIDCommand(TextField<9>* id, Direction direction)
{
    return id != nullptr ? TextCommand(kDeviceId, id->data(), id->size(), direction) : kMissingArgument;
}

int NIMBO_Protocol::SiteCommand(TextField<26>* site, Direction direction)
{
    return site != nullptr ? TextCommand(kSite, site->data(), site->size(), direction) : kMissingArgument;
}

int NIMBO_Protocol::VexaBuildCommand(TextField<17>* build, Direction direction)
{
    return build != nullptr ? TextCommand(kBuild, build->data(), build->size(), direction) : kMissingArgument;
}

int NIMBO_Protocol::APNCommand(TextField<36>* apn, Direction direction)
{
    return apn != nullptr ? TextCommand(kApn, apn->data(), apn->size(), direction) : kMissingArgument;
}

int NIMBO_Protocol::APNUserCommand(TextField<36>* user, Direction direction)
{
    return user != nullptr ? TextCommand(kApnUser, user->data(), user->size(), direction) : kMissingArgument;
}

int NIMBO_Protocol::APNPasswdCommand(TextField<36>* password, Direction direction)
{
    return password != nullptr ? TextCommand(kApnPassword, password->data(), password->size(), direction) : kMissingArgument;
}

int NIMBO_Protocol::HostCommand(TextField<64>* host, Direction direction)
{
    return host != nullptr ? TextCommand(kHost, host->data(), host->size(), direction) : kMissingArgument;
}

int NIMBO_Protocol::SNCommand(TextField<16>* serialNumber, Direction direction)
{
    if (serialNumber == nullptr)
        return kMissingArgument;
    if (direction == Direction::Write && record_.newFirmware == 0)
        return kCapabilityMissing;
    if (direction == Direction::Write)
        return TextCommand(kSerialNumber, serialNumber->data(), serialNumber->size(), Direction::Write);
    int rc = kNotRecognised;
    for (uint32_t attempt = 0; attempt < tries_ && rc < 0; ++attempt)
        rc = TextCommand(kSerialNumber, serialNumber->data(), serialNumber->size(), direction);
    return rc;
}

int NIMBO_Protocol::AuthKeyCommand(TextField<33>* key, Direction direction)
{
    if (key == nullptr)
        return kMissingArgument;
    if (direction == Direction::Write) {
        if (!Capable(0, true))
            return kCapabilityMissing;
        const std::string_view text = TextOf(*key);
        bool hex = text.size() >= kAuthKeyDigits;
        for (std::size_t i = 0; hex && i < kAuthKeyDigits; ++i)
            hex = IsHexDigit(text[i]);
        if (!hex) {
            NIMBO_FAIL("%s failed with error %d (%d ms)", kAuthKey.name, kOutOfRange, 0);
            return kOutOfRange;
        }
        StoreText(*key, text.substr(0, kAuthKeyDigits));
        return TextCommand(kAuthKey, key->data(), key->size(), Direction::Write);
    }
    const int rc = TextCommand(kAuthKey, key->data(), key->size(), Direction::Read);
    if (rc != kDeviceError)
        return rc;
    // Older firmware keeps the same key under its earlier name.
    return TextCommand(kTeaKey, key->data(), key->size(), Direction::Read);
}

int NIMBO_Protocol::NameCommand(TextField<9>* name, Direction direction)
{
    if (name == nullptr)
        return kMissingArgument;
    if (direction != Direction::Read && direction != Direction::Write)
        return kOutOfRange;
    std::string answer;
    int elapsed = 0;
    int rc = 0;
    if (direction == Direction::Write) {
        const std::string value = TextString(*name);
        const int check = CheckDeviceName(value.c_str());
        if (check != 1) {
            NIMBO_FAIL("NameCommand: \"%s\" is an illegal device name (error %d)", value.c_str(), check);
            return check;
        }
        const std::string command = "set -i " + value + "\r";
        rc = Exchange(command.c_str(), '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(answer, true) ? kOk : kNotRecognised;
        if (rc > 0) {
            NIMBO_NOTE("NameCommand set device name to \"%s\" (%d ms)", value.c_str(), elapsed);
            return kOk;
        }
    } else {
        rc = Exchange("get -i\r", '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc == kEmptyAnswer) {
            rc = kUnnamedLogger;  // a logger that was never given a name
        } else if (rc >= 0) {
            const std::string_view word = ScanWord(AfterFirstCr(answer), 8);
            if (!word.empty() && word.front() != '>') {
                StoreText(*name, word);
                NIMBO_NOTE("NameCommand found device named \"%s\" (%d ms)", TextString(*name).c_str(), elapsed);
                return kOk;
            }
            NIMBO_NOTE("NameCommand couldn't find device name (%d ms)", elapsed);
            rc = kNotRecognised;
        }
    }
    NIMBO_FAIL("NameCommand failed with error %d (%d ms)", rc, elapsed);
    return rc;
}
