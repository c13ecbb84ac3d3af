// The small operations around a firmware transfer: the device's self-test, its battery level, the
// data erase and the clock.

#include "device/AnswerScan.h"
#include "serial/Clock.h"
#include "instrument/InstrumentLog.h"
#include "serial/Timing.h"
#include "instrument/Vexa_protocol.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

using vexa::status::kNotRecognised;
using vexa::status::kOk;

// Each timeout bounds one DeviceCommand exchange, and each answer size is the stack buffer handed
// to it together with its length.
constexpr int kSelfTestTimeoutMs = 7000;
constexpr int kSelfTestAnswerSize = 64;
// The self-test is sent up to three times, with a one-second pause after every pass that neither
// passes nor fails the code.
constexpr int kSelfTestPasses = 3;
constexpr uint32_t kSelfTestRetryPauseMs = 1000;
constexpr int kBatteryTimeoutMs = 2000;
constexpr int kBatteryAnswerSize = 32;
constexpr int kEraseTimeoutMs = 17000;  // the device erases its data memory before it answers
constexpr int kEraseAnswerSize = 32;
constexpr int kSetSecondsTimeoutMs = 20000;
constexpr int kSetSecondsAnswerSize = 32;
constexpr int64_t kDeviceEpoch = 946684800;  // 2000-01-01 00:00:00 in seconds from 1970
constexpr int kSetTheClock = 1;  // DeviceTime's set form
// Written to the caller's percent when the battery command itself fails, giving a value below any
// real percentage.
constexpr int kUnreadPercent = -1;

}  // namespace

// Runs the device's self-test ("post -init" after initialisation, "post" otherwise) and reads the
// verdict from the answer text. A "Code Good!" or "Code Corrupt!" answer returns at once. A
// transport error or an answer with neither phrase is retried, and the last pass decides the
// result: an error, then two unrecognised answers, returns kNotRecognised.
int Vexa_protocol::DPCheckFirmware(SelfTestMode mode)
{
    const char* command = mode == SelfTestMode::PostInit ? "post -init\r" : "post\r";
    int result = kNotRecognised;
    for (int pass = 0; pass < kSelfTestPasses; ++pass) {
        char answer[kSelfTestAnswerSize];
        int size = kSelfTestAnswerSize;
        int elapsed = 0;
        const int rc = device_.DeviceCommand(command, '>', kSelfTestTimeoutMs, answer, &size, &elapsed);
        if (rc < 0) {
            result = rc;
            VP_FAIL("DPCheckFirmware can't determine firmware code status (error %d)", rc);
        } else if (std::strstr(answer, "Code Good!") != nullptr) {
            VP_PROGRESS("DPCheckFirmware: Device reports good firmware code!");
            return kOk;
        } else if (std::strstr(answer, "Code Corrupt!") != nullptr) {
            VP_FAIL("DPCheckFirmware: Device reports corrupt firmware code!");
            return vexa::dp::kCodeCorrupt;
        } else {
            result = kNotRecognised;
            VP_FAIL("DPCheckFirmware can't determine firmware code status");
        }
        // The pause follows every failed pass, the last included, so three failures cost about
        // three seconds beyond the exchanges themselves.
        DSSleep(kSelfTestRetryPauseMs);
    }
    return result;
}

// Asks for the battery level and parses the answer as an integer percentage. A null output is
// refused before anything is sent, and a failed command returns its own code.
int Vexa_protocol::DPCheckBattery(int* percent)
{
    if (percent == nullptr)
        return vexa::status::kMissingArgument;
    char answer[kBatteryAnswerSize];
    int size = kBatteryAnswerSize;
    int elapsed = 0;
    const int rc = device_.DeviceCommand("get -batt\r", '>', kBatteryTimeoutMs, answer, &size, &elapsed);
    if (rc < 0) {
        *percent = kUnreadPercent;
        return rc;
    }
    int32_t value = 0;
    // Only the first size bytes are scanned, as DeviceCommand reports them through the size
    // pointer.
    if (!vexa::device::ScanInt(std::string_view(answer, static_cast<std::size_t>(size)), value)) {
        VP_FAIL("DPCheckBattery failed to parse battery power (%d ms)", elapsed);
        return kNotRecognised;
    }
    *percent = value;
    VP_PROGRESS("DPCheckBattery: %d%% battery (%d ms)", value, elapsed);
    return kOk;
}

// The device type's erase kind picks the path. Types without erase report not supported, logger
// types go to the command layer's EraseData, and only Confirm types send "yes" here and wait up to
// 17 seconds.
int Vexa_protocol::DPEraseData()
{
    switch (vexa::DeviceTypeAt(typeCode_).eraseKind) {
    case vexa::EraseKind::None:
        return vexa::status::kNotSupported;
    case vexa::EraseKind::Logger:
        return device_.EraseData();
    case vexa::EraseKind::Confirm:
        break;
    }
    char answer[kEraseAnswerSize];
    int size = kEraseAnswerSize;
    int elapsed = 0;
    int rc = device_.DeviceCommand("yes\r", '>', kEraseTimeoutMs, answer, &size, &elapsed);
    if (rc >= 0) {
        // "OK" is tested before "DataFlash FAIL". An answer with neither becomes kNotRecognised
        // and falls through to the shared failure log.
        if (std::strstr(answer, "OK") != nullptr) {
            VP_PROGRESS("DPEraseData erased device data (%d ms)", elapsed);
            return kOk;
        }
        if (std::strstr(answer, "DataFlash FAIL") != nullptr) {
            VP_FAIL("DPEraseData failed due to a broken DataFlash (%d ms)", elapsed);
            return vexa::dp::kDataMemoryBroken;
        }
        rc = kNotRecognised;
    }
    VP_FAIL("DPEraseData failed with error %d (%d ms)", rc, elapsed);
    return rc;
}

// Sets the device clock from the computer's clock, but only when the type record allows it.
// typeRecord_ and typeCode_ are stored by DPConnect, so both the permission and the clock kind
// come from the last device connected.
int Vexa_protocol::DPSetTime()
{
    if (typeRecord_.setTime == 0)
        return vexa::status::kNotSupported;
    int64_t seconds = 0;
    int rc = 0;
    int elapsed = 0;
    if (vexa::DeviceTypeAt(typeCode_).clock == vexa::ClockKind::Seconds) {
        const std::time_t now = vexa::CurrentClock().WallTime();
        if (now == static_cast<std::time_t>(-1)) {
            VP_FAIL("DPSetTime failed to get system time with error %d", kNotRecognised);
            return kNotRecognised;
        }
        // Local seconds since the device epoch. With now = 946688400 and a zone offset of 3600,
        // seconds = 946688400 + 3600 - 946684800 = 7200.
        seconds = static_cast<int64_t>(now) + DSZoneOffset() - kDeviceEpoch;
        char command[48];
        // 48 bytes hold the command prefix, any 64-bit value, the line end and the terminator.
        std::snprintf(command, sizeof command, "set -sec %lld\r", static_cast<long long>(seconds));
        char answer[kSetSecondsAnswerSize];
        int size = kSetSecondsAnswerSize;
        rc = device_.DeviceCommand(command, '>', kSetSecondsTimeoutMs, answer, &size, &elapsed);
        // A reply without "OK" counts as unrecognised even though the exchange itself succeeded.
        if (rc >= 0 && std::strstr(answer, "OK") == nullptr)
            rc = kNotRecognised;
    } else {
        rc = device_.DeviceTime(&seconds, kSetTheClock);
    }
    // Only a positive code logs the time. On the DeviceTime path, elapsed stays 0 in the error
    // log.
    if (rc > 0)
        VP_VERBOSE("DPSetTime set the time to: %ld", static_cast<long>(seconds));
    else
        VP_VERBOSE("DPSetTime got error %d (%d ms)", rc, elapsed);
    return rc;
}
