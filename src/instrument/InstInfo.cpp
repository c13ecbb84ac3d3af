// Reading and writing the instrument settings one "get"/"set" command at a time.

#include "instrument/InstrumentLog.h"
#include "instrument/LineStops.h"
#include "instrument/SettingTable.h"
#include "instrument/SettingsText.h"
#include "serial/Timing.h"
#include "instrument/Vexa_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace vexa::instrument;
using vexa::status::kNotRecognised;
using vexa::status::kOk;

constexpr int kReadTimeoutMs = 2000;
constexpr int kSetTimeoutMs = 2000;
constexpr int kSetSerialTimeoutMs = 4000;  // the device writes its serial number to flash first
constexpr int kSetSerialAttempts = 3;
constexpr int kSetAnswerSize = 64;
// "get -sn" is tried up to three times before its last failure is returned.
constexpr int kSerialReadTries = 3;
constexpr int kSendSetTimeoutMs = 7000;
constexpr int kSendSetAnswerSize = 128;
constexpr int kSendSetPasses = 3;
constexpr uint32_t kSendSetRetryPauseMs = 1000;
constexpr std::size_t kCalSlotsPlantix = 7;  // numbered 1..7

// These two types keep their user values under "-pvuser" instead of "-uvals", for both reading and
// writing.
bool UsesPvuser(uint8_t code)
{
    return code == vexa::kHygrel8Type || code == vexa::kHygrel8LzrType;
}

// The outcome of writing several values while none stops the line: the first failure, or one that
// stops the line.
int Worst(int soFar, int rc)
{
    // The first failure is kept, and later ones replace it only when they stop the line. Worst(1,
    // -30) is -30, and Worst(-30, -35) stays -30 unless StopsWriting(-35). A success never
    // replaces an earlier failure.
    return rc < 0 && (soFar > 0 || StopsWriting(rc)) ? rc : soFar;
}

// For kPlantixType the digit is joined on and counts from 1 ("-cal1" for slot 0). Other types put
// the zero-based slot after a space ("-cal 0").
std::string CalOption(uint8_t code, std::size_t slot)
{
    return code == vexa::kPlantixType ? "-cal" + std::to_string(slot + 1) : "-cal " + std::to_string(slot);
}

std::size_t CalSlotsOf(uint8_t code)
{
    return code == vexa::kPlantixType ? kCalSlotsPlantix : kCalSlots;
}

// The text runs to the first nul or to the slot's size, whichever comes first.
std::string_view SlotText(const TextSlot& s)
{
    return {s.data, strnlen(s.data, s.size)};
}

}  // namespace

// Empties the captured settings but stamps them with the current type code, and clears
// settingsFlags_ so that no setting counts as read.
void Vexa_protocol::ClearSettings()
{
    settings_ = InstrumentSettings{};
    settings_.typeCode = typeCode_;
    settingsFlags_ = 0;
    equations_.clear();
    users_.clear();
}

// On top of ClearSettings, this also drops the logger record and the captured and saved flags.
void Vexa_protocol::ClearCapture()
{
    loggerRecord_ = NIMBO_Protocol::DeviceRecord{};
    ClearSettings();
    captured_ = 0;
    savedFlags_ = 0;
}

// ---- reading ----

int Vexa_protocol::ReadText(const char* command, char* slot, std::size_t slotSize, std::size_t chars)
{
    // One byte of the slot is kept for the terminator: a 16-byte slot asked for 40 characters
    // reads at most 15.
    chars = std::min(chars, slotSize - 1);
    return GetValueString(command, kReadTimeoutMs, slot, static_cast<int>(chars));
}

int Vexa_protocol::ReadSerialNumber()
{
    int rc = kNotRecognised;
    for (int attempt = 0; attempt < kSerialReadTries; ++attempt) {
        // The buffer is one byte larger than the characters requested.
        char value[kSerialNumberChars + 1];
        rc = GetValueString("get -sn", kReadTimeoutMs, value, kSerialNumberChars);
        // A failure that stops reading returns at once. Other failures, and an answer holding only
        // "OK", try again, and the third try's failure is returned.
        if (rc < 0) {
            if (StopsReading(rc))
                return rc;
            continue;
        }
        if (std::strstr(value, "OK") != nullptr) {
            rc = kNotRecognised;  // the device acknowledged instead of telling its number
            continue;
        }
        Store(settings_.serialNumber, value);
        return kOk;
    }
    return rc;
}

// The six laser parameters; read when any of them is.
int Vexa_protocol::ReadLaser()
{
    // The laser values go into the same cal slots that calibration records use. Every parameter is
    // attempted unless a failure stops reading.
    int result = kOk;
    bool any = false;
    for (std::size_t i = 0; i < kLaserSlots; ++i) {
        const std::string command = std::string("get ") + kLaserOptions[i];
        const int rc = ReadText(command.c_str(), settings_.cal[i].data(), settings_.cal[i].size(), kSlotChars);
        if (rc < 0) {
            if (StopsReading(rc))
                return rc;
            result = rc;
        } else {
            any = true;
        }
    }
    // If any parameter was read, the result is the last non-stopping failure or kOk. If none was
    // read, it is the last failure, or kNotRecognised when nothing failed.
    return any ? result : (result < 0 ? result : kNotRecognised);
}

// The calibration records up to the first one the device does not have.
int Vexa_protocol::ReadCalibration()
{
    const std::size_t slots = CalSlotsOf(typeCode_);
    int rc = kNotRecognised;
    std::size_t read = 0;
    // Slots are read in order until one fails.
    for (; read < slots; ++read) {
        const std::string command = "get " + CalOption(typeCode_, read);
        rc = ReadText(command.c_str(), settings_.cal[read].data(), settings_.cal[read].size(), kSlotChars);
        if (rc < 0)
            break;
    }
    // Any slot read counts as success: slots 0 and 1 read and slot 2 failing returns kOk with two
    // records. A failure on slot 0 returns that failure.
    return read > 0 ? kOk : rc;
}

// "p", and on a Hygrel SVX also "pv" and "c76".
int Vexa_protocol::ReadP()
{
    int rc = ReadText("get -p", settings_.fvals.data(), settings_.fvals.size(), kSlotChars);
    if (rc < 0 || typeCode_ != vexa::kHygrelSvxType)
        return rc;
    int more = ReadText("get -pv", settings_.uvals.data(), settings_.uvals.size(), kSlotChars);
    // A failed pv read replaces the result, and a failure that stops reading skips c76.
    rc = more < 0 ? more : rc;
    if (StopsReading(rc))
        return rc;
    more = ReadText("get -c76", settings_.calPrefs.data(), settings_.calPrefs.size(), kSlotChars);
    return more < 0 ? more : rc;
}

// 1 when read, a negative code when not; `bit` is then left clear.
int Vexa_protocol::ReadSetting(uint32_t bit)
{
    const SettingRow* row = SettingRowOf(bit);
    // A bit without a row is treated as read, so GetInstInfo sets its flag.
    if (row == nullptr)
        return kOk;
    // Kinds with fixed commands ignore this text. A row without an option gives an empty command.
    const std::string get = row->option != nullptr ? std::string("get ") + row->option : std::string();
    auto readRowText = [&](const char* command) {
        const TextSlot slot = row->text(settings_);
        return ReadText(command, slot.data, slot.size, row->chars);
    };
    switch (row->kind) {
    case SettingKind::Text:
        return readRowText(get.c_str());
    case SettingKind::Sample: {
        const int rc = readRowText(get.c_str());
        return rc < 0 && !StopsReading(rc) ? vexa::dp::kNothingDone : rc;  // a device without samples is no failure
    }
    case SettingKind::Number:
        // The row names a long member of the settings by pointer-to-member, so one case serves
        // every numeric setting.
        return GetValueLong(get.c_str(), kReadTimeoutMs, &(settings_.*(row->number)));
    case SettingKind::SerialNumber:
        return ReadSerialNumber();
    case SettingKind::Uvals:
        return readRowText(UsesPvuser(typeCode_) ? "get -pvuser" : "get -uvals");
    case SettingKind::Laser:
        return ReadLaser();
    case SettingKind::Calibration:
        return ReadCalibration();
    case SettingKind::P:
        return ReadP();
    case SettingKind::HadjTau: {
        const int rc = readRowText("get -hadj");
        // tau is read only when hadj succeeded, and its result then stands for both.
        return rc < 0 ? rc : GetValueLong("get -tau", kReadTimeoutMs, &settings_.tau);
    }
    case SettingKind::Users:
        return GetRecords_Serial(&users_, kUserRecords);
    case SettingKind::Equations:
        return GetRecords_Serial(&equations_, kEquations);
    }
    return kOk;
}

// Reads each requested bit in kReadOrder's order and records each success in settingsFlags_. A
// failure that stops reading ends the walk with its code. Any other failure lets the walk continue
// and leaves kSomeSettingsMissing. Bits absent from kReadOrder are never read.
int Vexa_protocol::GetInstInfo(uint32_t bits)
{
    if (bits == 0) {
        VP_PROGRESS("GetInstInfo should be called with non-zero flags");
        return vexa::dp::kNothingDone;
    }
    int result = kOk;
    for (uint32_t bit : kReadOrder) {
        if ((bits & bit) == 0)
            continue;
        // Clearing each handled bit lets the loop stop as soon as the request is used up.
        bits &= ~bit;
        const int rc = ReadSetting(bit);
        // An empty record list was read all the same.
        if (rc > 0 || (rc == vexa::dp::kNothingDone && (bit == Inst::Users || bit == Inst::Equations))) {
            settingsFlags_ |= bit;
        } else if (rc < 0) {
            if (StopsReading(rc)) {
                result = rc;
                break;
            }
            result = vexa::dp::kSomeSettingsMissing;
        }
        if (bits == 0)
            break;
    }
    if (result < 0)
        VP_PROGRESS("GetInstInfo could not collect all settings");
    return result;
}

// ---- writing ----

int Vexa_protocol::SetExchange(const char* command, int timeoutMs, int attempts, int& elapsed)
{
    // Any answer ends the retries: "OK" gives kOk and anything else kNotRecognised. A transport
    // failure is retried unless it stops writing, and after the last attempt its code is returned.
    int rc = kNotRecognised;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        char answer[kSetAnswerSize];
        int size = kSetAnswerSize;
        rc = device_.DeviceCommand(command, '>', timeoutMs, answer, &size, &elapsed);
        if (rc >= 0)
            return std::strstr(answer, "OK") != nullptr ? kOk : kNotRecognised;
        if (StopsWriting(rc))
            return rc;
    }
    return rc;
}

int Vexa_protocol::WriteText(const char* what, const char* option, std::string_view value)
{
    // A refused value is never sent to the device.
    if (!ValueIsSafe(value))
        return vexa::dp::kUnsafeValue;
    const std::string command = std::string("set ") + option + " " + std::string(value) + "\r";
    int elapsed = 0;
    const int rc = SetExchange(command.c_str(), kSetTimeoutMs, 1, elapsed);
    if (rc > 0)
        VP_PROGRESS("SetInstInfo set %s to \"%s\" (%d ms)", what, std::string(value).c_str(), elapsed);
    return rc;
}

int Vexa_protocol::WriteNumber(const char* what, const char* option, long value)
{
    // Numbers are written as decimal text and need no safety check.
    const std::string command = std::string("set ") + option + " " + std::to_string(value) + "\r";
    int elapsed = 0;
    const int rc = SetExchange(command.c_str(), kSetTimeoutMs, 1, elapsed);
    if (rc > 0)
        VP_PROGRESS("SetInstInfo set %s to \"%ld\" (%d ms)", what, value, elapsed);
    return rc;
}

int Vexa_protocol::WriteSerialNumber()
{
    const std::string_view sn = TextOf(settings_.serialNumber);
    if (!ValueIsSafe(sn))
        return vexa::dp::kUnsafeValue;
    const std::string command = "set -sn " + std::string(sn) + "\r";
    int elapsed = 0;
    // Three attempts with the longer four-second wait. A device error in reply is reported as
    // kSerialNumberRefused.
    int rc = SetExchange(command.c_str(), kSetSerialTimeoutMs, kSetSerialAttempts, elapsed);
    if (rc == vexa::status::kDeviceError)
        rc = vexa::dp::kSerialNumberRefused;
    if (rc > 0)
        VP_PROGRESS("SetInstInfo set device serial number to \"%s\" (%d ms)", std::string(sn).c_str(), elapsed);
    return rc;
}

int Vexa_protocol::WriteLaser()
{
    int result = kOk;
    // The loop ends once the combined result stops writing. Empty parameters are skipped rather
    // than sent empty.
    for (std::size_t i = 0; i < kLaserSlots && !StopsWriting(result); ++i)
        if (!TextOf(settings_.cal[i]).empty())
            result = Worst(result, WriteText(kLaserNames[i], kLaserOptions[i], TextOf(settings_.cal[i])));
    return result;
}

// The calibration records up to the first empty slot.
int Vexa_protocol::WriteCalibration()
{
    const std::size_t slots = CalSlotsOf(typeCode_);
    int result = kOk;
    // Writing stops at the first empty slot, so slots after a gap are never sent. An unsafe value
    // is counted and skipped without ending the loop.
    for (std::size_t i = 0; i < slots && !TextOf(settings_.cal[i]).empty() && !StopsWriting(result); ++i) {
        const std::string_view value = TextOf(settings_.cal[i]);
        if (!ValueIsSafe(value)) {
            result = Worst(result, vexa::dp::kUnsafeValue);
            continue;
        }
        const std::string command = "set " + CalOption(typeCode_, i) + " " + std::string(value) + "\r";
        int elapsed = 0;
        const int rc = SetExchange(command.c_str(), kSetTimeoutMs, 1, elapsed);
        if (rc > 0)
            VP_PROGRESS("SetInstInfo set cal %d to \"%s\" (%d ms)", static_cast<int>(i), std::string(value).c_str(),
                        elapsed);
        result = Worst(result, rc);
    }
    return result;
}

int Vexa_protocol::WriteP()
{
    // "-p" is always written, even when empty, while pv and c76 are sent only on the SVX type and
    // only when they hold text.
    int result = WriteText("-p", "-p", TextOf(settings_.fvals));
    if (typeCode_ != vexa::kHygrelSvxType || StopsWriting(result))
        return result;
    if (!TextOf(settings_.uvals).empty())
        result = Worst(result, WriteText("-pv", "-pv", TextOf(settings_.uvals)));
    if (!TextOf(settings_.calPrefs).empty() && !StopsWriting(result))
        result = Worst(result, WriteText("-c76", "-c76", TextOf(settings_.calPrefs)));
    return result;
}

// The device's list is cleared first, so that records the capture did not see are gone.
int Vexa_protocol::WriteRecords(RecordKind kind)
{
    const bool users = kind == kUserRecords;
    // When the reset fails, no records are sent.
    const int rc = SendSetCommand(users ? "reset -users\r" : "reset -eqn\r");
    if (rc < 0)
        return rc;
    return SetRecords_Serial(users ? &users_ : &equations_, kind);
}

int Vexa_protocol::WriteSetting(uint32_t bit)
{
    const SettingRow* row = SettingRowOf(bit);
    // A bit without a row is counted as written.
    if (row == nullptr)
        return kOk;
    switch (row->kind) {
    case SettingKind::Text:
    case SettingKind::Sample:
        return WriteText(row->what, row->option, SlotText(row->text(settings_)));
    case SettingKind::Number:
        return WriteNumber(row->what, row->option, settings_.*(row->number));
    case SettingKind::SerialNumber:
        return WriteSerialNumber();
    case SettingKind::Uvals:
        return WriteText(row->what, UsesPvuser(typeCode_) ? "-pvuser" : "-uvals", TextOf(settings_.uvals));
    case SettingKind::Laser:
        return WriteLaser();
    case SettingKind::Calibration:
        return WriteCalibration();
    case SettingKind::P:
        return WriteP();
    case SettingKind::HadjTau: {
        // tau goes first. hadj is still sent after a tau failure that does not stop writing, and
        // Worst keeps the first failure.
        const int rc = WriteNumber("tau", "-tau", settings_.tau);
        return StopsWriting(rc) ? rc : Worst(rc, WriteText("hadj", "-hadj", TextOf(settings_.hadj)));
    }
    case SettingKind::Users:
        return WriteRecords(kUserRecords);
    case SettingKind::Equations:
        return WriteRecords(kEquations);
    }
    return kOk;
}

// Walks kWriteOrder as GetInstInfo walks kReadOrder, but sets no flags. A failure that stops
// writing ends the walk and is returned, and any other failure leaves kSomeSettingsMissing.
int Vexa_protocol::SetInstInfo(uint32_t bits)
{
    if (bits == 0) {
        VP_PROGRESS("SetInstInfo should be called with non-zero flags");
        return vexa::dp::kNothingDone;
    }
    int result = kOk;
    for (uint32_t bit : kWriteOrder) {
        if ((bits & bit) == 0)
            continue;
        bits &= ~bit;
        const int rc = WriteSetting(bit);
        if (rc < 0) {
            if (StopsWriting(rc)) {
                result = rc;
                break;
            }
            result = vexa::dp::kSomeSettingsMissing;
        }
        if (bits == 0)
            break;
    }
    if (result < 0)
        VP_PROGRESS("SetInstInfo could not restore all settings");
    return result;
}

// Sends a whole command line up to three times, one second apart, and returns kOk only for an
// answer containing "OK". Every failed pass is logged, with an answer lacking "OK" logged as
// kNotRecognised.
int Vexa_protocol::SendSetCommand(const char* text)
{
    if (text == nullptr)
        return vexa::status::kMissingArgument;
    int rc = kNotRecognised;
    for (int pass = 0; pass < kSendSetPasses; ++pass) {
        char answer[kSendSetAnswerSize];
        int size = kSendSetAnswerSize;
        int elapsed = 0;
        rc = device_.DeviceCommand(text, '>', kSendSetTimeoutMs, answer, &size, &elapsed);
        if (rc >= 0 && std::strstr(answer, "OK") != nullptr)
            return kOk;
        if (rc >= 0)
            rc = kNotRecognised;
        VP_FAIL("\"%s\" failed with error %d (%d ms)", text, rc, elapsed);
        // A device that heard nothing on all its tries will not hear another pass either.
        if (StopsWriting(rc))
            return rc;
        DSSleep(kSendSetRetryPauseMs);
    }
    return rc;
}
