// Reading and writing the instrument settings one "get"/"set" command at a time.

#include "instrument/InstrumentLog.h"
#include "instrument/SettingTable.h"
#include "instrument/SettingsText.h"
#include "serial/Timing.h"
#include "instrument/Vexa_protocol.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace vexa::instrument;

constexpr int kReadTimeoutMs = 2000;
constexpr int kSetTimeoutMs = 2000;
constexpr int kSetSerialTimeoutMs = 4000;  // the device writes its serial number to flash first
constexpr int kSetSerialAttempts = 3;
constexpr int kSetAnswerSize = 64;
constexpr int kSerialReadTries = 3;
constexpr int kSendSetTimeoutMs = 7000;
constexpr int kSendSetAnswerSize = 128;
constexpr int kSendSetPasses = 3;
constexpr uint32_t kSendSetRetryPauseMs = 1000;
constexpr int kCalSlotsPlantix = 7;  // numbered 1..7

bool UsesPvuser(uint8_t code)
{
    return code == vexa::kHygrel8Type || code == vexa::kHygrel8LzrType;
}

// A failure that means the line is gone or the device is a relay: nothing more can be exchanged.
bool Stops(int rc, bool writing)
{
    return rc == -32 || rc == -21 || (writing && rc == -33);
}

std::string CalOption(uint8_t code, std::size_t slot)
{
    return code == 21 ? "-cal" + std::to_string(slot + 1) : "-cal " + std::to_string(slot);
}

}  // namespace

void Vexa_protocol::ClearSettings()
{
    settings_ = InstrumentSettings{};
    settings_.typeCode = typeCode_;
    settingsFlags_ = 0;
    equations_.clear();
    users_.clear();
}

void Vexa_protocol::ClearCapture()
{
    loggerRecord_ = NIMBO_Protocol::DeviceRecord{};
    ClearSettings();
    captured_ = 0;
    savedFlags_ = 0;
}

int Vexa_protocol::ReadSerialNumber()
{
    int rc = -30;
    for (int attempt = 0; attempt < kSerialReadTries; ++attempt) {
        char value[kSerialNumberChars + 1];
        rc = GetValueString("get -sn", kReadTimeoutMs, value, kSerialNumberChars);
        if (rc < 0) {
            if (Stops(rc, false))
                return rc;
            continue;
        }
        if (std::strstr(value, "OK") != nullptr) {
            rc = -30;  // the device acknowledged instead of telling its number
            continue;
        }
        Store(settings_.serialNumber, value);
        return 1;
    }
    return rc;
}

// 1 when read, a negative code when not; `bit` is then left clear.
int Vexa_protocol::ReadSetting(uint32_t bit)
{
    const SettingRow* row = SettingRowOf(bit);
    if (row == nullptr)
        return 1;
    const std::string get = row->option != nullptr ? std::string("get ") + row->option : std::string();
    auto readText = [&](const char* command, TextSlot slot, std::size_t chars) {
        chars = std::min(chars, slot.size - 1);
        return GetValueString(command, kReadTimeoutMs, slot.data, static_cast<int>(chars));
    };
    switch (row->kind) {
    case SettingKind::Text:
        return readText(get.c_str(), row->text(settings_), row->chars);
    case SettingKind::Sample: {
        const int rc = readText(get.c_str(), row->text(settings_), row->chars);
        return rc < 0 && !Stops(rc, false) ? 0 : rc;  // a device without samples is no failure
    }
    case SettingKind::Number:
        return GetValueLong(get.c_str(), kReadTimeoutMs, &(settings_.*(row->number)));
    case SettingKind::SerialNumber:
        return ReadSerialNumber();
    case SettingKind::Uvals:
        return readText(UsesPvuser(typeCode_) ? "get -pvuser" : "get -uvals", row->text(settings_), row->chars);
    case SettingKind::Laser: {
        int result = 1;
        bool any = false;
        for (std::size_t i = 0; i < kLaserSlots; ++i) {
            const std::string command = std::string("get ") + kLaserOptions[i];
            const int rc = readText(command.c_str(), {settings_.cal[i].data(), settings_.cal[i].size()}, kSlotChars);
            if (rc < 0) {
                if (Stops(rc, false))
                    return rc;
                result = rc;
            } else {
                any = true;
            }
        }
        return any ? result : (result < 0 ? result : -30);
    }
    case SettingKind::Calibration: {
        const std::size_t slots = typeCode_ == 21 ? kCalSlotsPlantix : kCalSlots;
        int rc = -30;
        std::size_t read = 0;
        for (; read < slots; ++read) {
            const std::string command = "get " + CalOption(typeCode_, read);
            rc = readText(command.c_str(), {settings_.cal[read].data(), settings_.cal[read].size()}, kSlotChars);
            if (rc < 0)
                break;  // the first missing record ends the list
        }
        return read > 0 ? 1 : rc;
    }
    case SettingKind::P: {
        int rc = readText("get -p", {settings_.fvals.data(), settings_.fvals.size()}, 128);
        if (rc < 0 || typeCode_ != 16)
            return rc;
        int more = readText("get -pv", {settings_.uvals.data(), settings_.uvals.size()}, 128);
        rc = more < 0 ? more : rc;
        if (Stops(rc, false))
            return rc;
        more = readText("get -c76", {settings_.calPrefs.data(), settings_.calPrefs.size()}, 128);
        return more < 0 ? more : rc;
    }
    case SettingKind::HadjTau: {
        const int rc = readText("get -hadj", row->text(settings_), row->chars);
        if (rc < 0)
            return rc;
        return GetValueLong("get -tau", kReadTimeoutMs, &settings_.tau);
    }
    case SettingKind::Users:
        return GetRecords_Serial(&users_, kUserRecords);
    case SettingKind::Equations:
        return GetRecords_Serial(&equations_, kEquations);
    }
    return 1;
}

int Vexa_protocol::GetInstInfo(uint32_t bits)
{
    if (bits == 0) {
        VP_PROGRESS("GetInstInfo should be called with non-zero flags");
        return 0;
    }
    int result = 1;
    for (uint32_t bit : kReadOrder) {
        if ((bits & bit) == 0)
            continue;
        bits &= ~bit;
        const int rc = ReadSetting(bit);
        if (rc > 0 || (rc == 0 && (bit == Inst::Users || bit == Inst::Equations))) {
            settingsFlags_ |= bit;
        } else if (rc < 0) {
            if (Stops(rc, false)) {
                result = rc;
                break;
            }
            result = -35;
        }
        if (bits == 0)
            break;
    }
    if (result < 0)
        VP_PROGRESS("GetInstInfo could not collect all settings");
    return result;
}

int Vexa_protocol::SetExchange(const char* command, int timeoutMs, int attempts, int& elapsed)
{
    int rc = -30;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        char answer[kSetAnswerSize];
        int size = kSetAnswerSize;
        rc = device_.DeviceCommand(command, '>', timeoutMs, answer, &size, &elapsed);
        if (rc >= 0)
            return std::strstr(answer, "OK") != nullptr ? 1 : -30;
        if (Stops(rc, true))
            return rc;
    }
    return rc;
}

int Vexa_protocol::WriteText(const char* what, const char* option, std::string_view value)
{
    if (!ValueIsSafe(value))
        return -11;
    const std::string command = std::string("set ") + option + " " + std::string(value) + "\r";
    int elapsed = 0;
    const int rc = SetExchange(command.c_str(), kSetTimeoutMs, 1, elapsed);
    if (rc > 0)
        VP_PROGRESS("SetInstInfo set %s to \"%s\" (%d ms)", what, std::string(value).c_str(), elapsed);
    return rc;
}

int Vexa_protocol::WriteNumber(const char* what, const char* option, long value)
{
    const std::string command = std::string("set ") + option + " " + std::to_string(value) + "\r";
    int elapsed = 0;
    const int rc = SetExchange(command.c_str(), kSetTimeoutMs, 1, elapsed);
    if (rc > 0)
        VP_PROGRESS("SetInstInfo set %s to \"%ld\" (%d ms)", what, value, elapsed);
    return rc;
}

int Vexa_protocol::WriteSetting(uint32_t bit)
{
    const SettingRow* row = SettingRowOf(bit);
    if (row == nullptr)
        return 1;
    auto slotText = [&](const TextSlot& s) { return std::string_view(s.data, strnlen(s.data, s.size)); };
    // Writes each of several values while none stops the line; the worst outcome.
    auto combine = [](int so_far, int rc) { return rc < 0 && (so_far > 0 || Stops(rc, true)) ? rc : so_far; };
    switch (row->kind) {
    case SettingKind::Text:
    case SettingKind::Sample:
        return WriteText(row->what, row->option, slotText(row->text(settings_)));
    case SettingKind::Number:
        return WriteNumber(row->what, row->option, settings_.*(row->number));
    case SettingKind::SerialNumber: {
        const std::string_view sn = TextOf(settings_.serialNumber);
        if (!ValueIsSafe(sn))
            return -11;
        const std::string command = "set -sn " + std::string(sn) + "\r";
        int elapsed = 0;
        int rc = SetExchange(command.c_str(), kSetSerialTimeoutMs, kSetSerialAttempts, elapsed);
        if (rc == -34)
            rc = -12;
        if (rc > 0)
            VP_PROGRESS("SetInstInfo set device serial number to \"%s\" (%d ms)", std::string(sn).c_str(), elapsed);
        return rc;
    }
    case SettingKind::Uvals:
        return WriteText(row->what, UsesPvuser(typeCode_) ? "-pvuser" : "-uvals", TextOf(settings_.uvals));
    case SettingKind::Laser: {
        int result = 1;
        for (std::size_t i = 0; i < kLaserSlots && !Stops(result, true); ++i)
            if (!TextOf(settings_.cal[i]).empty())
                result = combine(result, WriteText(kLaserNames[i], kLaserOptions[i], TextOf(settings_.cal[i])));
        return result;
    }
    case SettingKind::Calibration: {
        const std::size_t slots = typeCode_ == 21 ? kCalSlotsPlantix : kCalSlots;
        int result = 1;
        for (std::size_t i = 0; i < slots && !TextOf(settings_.cal[i]).empty() && !Stops(result, true); ++i) {
            const std::string_view value = TextOf(settings_.cal[i]);
            if (!ValueIsSafe(value)) {
                result = combine(result, -11);
                continue;
            }
            const std::string command = "set " + CalOption(typeCode_, i) + " " + std::string(value) + "\r";
            int elapsed = 0;
            const int rc = SetExchange(command.c_str(), kSetTimeoutMs, 1, elapsed);
            if (rc > 0)
                VP_PROGRESS("SetInstInfo set cal %d to \"%s\" (%d ms)", static_cast<int>(i), std::string(value).c_str(),
                            elapsed);
            result = combine(result, rc);
        }
        return result;
    }
    case SettingKind::P: {
        int result = WriteText("-p", "-p", TextOf(settings_.fvals));
        if (typeCode_ != 16 || Stops(result, true))
            return result;
        if (!TextOf(settings_.uvals).empty())
            result = combine(result, WriteText("-pv", "-pv", TextOf(settings_.uvals)));
        if (!TextOf(settings_.calPrefs).empty() && !Stops(result, true))
            result = combine(result, WriteText("-c76", "-c76", TextOf(settings_.calPrefs)));
        return result;
    }
    case SettingKind::HadjTau: {
        const int rc = WriteNumber("tau", "-tau", settings_.tau);
        if (Stops(rc, true))
            return rc;
        return combine(rc, WriteText("hadj", "-hadj", TextOf(settings_.hadj)));
    }
    case SettingKind::Users:
    case SettingKind::Equations: {
        const bool users = row->kind == SettingKind::Users;
        const int rc = SendSetCommand(users ? "reset -users\r" : "reset -eqn\r");
        if (rc < 0)
            return rc;
        return SetRecords_Serial(users ? &users_ : &equations_, users ? kUserRecords : kEquations);
    }
    }
    return 1;
}

int Vexa_protocol::SetInstInfo(uint32_t bits)
{
    if (bits == 0) {
        VP_PROGRESS("SetInstInfo should be called with non-zero flags");
        return 0;
    }
    int result = 1;
    for (uint32_t bit : kWriteOrder) {
        if ((bits & bit) == 0)
            continue;
        bits &= ~bit;
        const int rc = WriteSetting(bit);
        if (rc < 0) {
            if (Stops(rc, true)) {
                result = rc;
                break;
            }
            result = -35;
        }
        if (bits == 0)
            break;
    }
    if (result < 0)
        VP_PROGRESS("SetInstInfo could not restore all settings");
    return result;
}

int Vexa_protocol::SendSetCommand(const char* text)
{
    if (text == nullptr)
        return -10;
    int rc = -30;
    for (int pass = 0; pass < kSendSetPasses; ++pass) {
        char answer[kSendSetAnswerSize];
        int size = kSendSetAnswerSize;
        int elapsed = 0;
        rc = device_.DeviceCommand(text, '>', kSendSetTimeoutMs, answer, &size, &elapsed);
        if (rc >= 0 && std::strstr(answer, "OK") != nullptr)
            return 1;
        if (rc >= 0)
            rc = -30;
        VP_FAIL("\"%s\" failed with error %d (%d ms)", text, rc, elapsed);
        DSSleep(kSendSetRetryPauseMs);
    }
    return rc;
}
