// The logger's clock and the erase of its measurement data.

#include "device/AnswerScan.h"
#include "serial/Clock.h"
#include "device/DeviceLog.h"
#include "device/NIMBOStatus.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

#include <cstdio>

using namespace vexa::device;
using namespace vexa::nimbo;
using namespace vexa::status;

namespace {

constexpr int64_t kDeviceEpoch = 946684800;  // 2000-01-01 00:00:00 in seconds from 1970
constexpr int kTimeSetTimeoutMs = 1500;
constexpr int kTimeGetTimeoutMs = 3000;
constexpr int kTimeAnswerSize = 48;
constexpr int kEraseTimeoutMs = 17000;  // the data memory takes its time
constexpr int kEraseAnswerSize = 32;

}  // namespace

// Direction is checked first, then the clock capability, then the pointer. A logger without a
// clock gets -1 written when a pointer is given. Writes accept a null pointer; reads do not.
int NIMBO_Protocol::DeviceTime(int64_t* seconds, Direction direction)
{
    if (direction != Direction::Read && direction != Direction::Write)
        return kOutOfRange;
    if ((record_.capabilities & Capability::DeviceTime) == 0) {
        if (seconds != nullptr)
            *seconds = -1;
        return kCapabilityMissing;
    }
    if (direction == Direction::Write)
        return DeviceTimeWrite(seconds);
    if (seconds == nullptr)
        return kMissingArgument;
    return DeviceTimeRead(seconds);
}

// Sets the clock to *seconds, or (none, or 0) to the computer's local time, which is handed back.
// Without the seconds form the time goes first and the date after it.
int NIMBO_Protocol::DeviceTimeWrite(int64_t* seconds)
{
    // A logger with the seconds capability takes one "set -sec" command; others take the time and
    // then the date.
    const bool asSeconds = (record_.capabilities & Capability::TimeAsSeconds) != 0;
    int64_t local = 0;
    if (seconds != nullptr && *seconds != 0) {
        local = *seconds;
    } else {
        const std::time_t now = vexa::CurrentClock().WallTime();
        if (now == static_cast<std::time_t>(-1)) {
            NIMBO_FAIL("DeviceTime failed to get system time with error %d", kNotRecognised);
            return kNotRecognised;
        }
        // The logger counts local seconds from 2000. Example: a wall time of 946688400 with a zone
        // offset of 3600 gives 7200.
        local = static_cast<int64_t>(now) + DSZoneOffset() - kDeviceEpoch;
        if (seconds != nullptr)
            *seconds = local;
    }
    if (local < 0) {
        NIMBO_FAIL("DeviceTime failed with error %d (%d ms)", kOutOfRange, 0);
        return kOutOfRange;  // the logger's clock starts in 2000
    }
    // These civil fields of local feed the time and date commands.
    const CivilTime t = CivilOfSeconds(local + kDeviceEpoch);
    std::string a;
    int elapsed = 0;
    char command[48];
    // This stays kOk when the seconds form skips the time command, so it cannot spoil the final
    // result.
    int timeResult = kOk;
    if (!asSeconds) {
        std::snprintf(command, sizeof command, "set -t %d:%d:%d\r", t.hour, t.minute, t.second);
        timeResult = Exchange(command, '>', kTimeSetTimeoutMs, kTimeAnswerSize, a, elapsed);
        // A transport error keeps its own negative code; an answer that WriteSucceeded rejects
        // becomes kNotRecognised.
        if (timeResult >= 0)
            timeResult = WriteSucceeded(a, true) ? kOk : kNotRecognised;
        if (timeResult > 0)
            NIMBO_NOTE("DeviceTime set device time to %d:%02d:%02d (%d ms)", t.hour, t.minute, t.second, elapsed);
    }
    if (asSeconds)
        std::snprintf(command, sizeof command, "set -sec %lld\r", static_cast<long long>(local));
    else
        std::snprintf(command, sizeof command, "set -d %d-%d-%d\r", t.year, t.month, t.day);
    int rc = Exchange(command, '>', kTimeSetTimeoutMs, kTimeAnswerSize, a, elapsed);
    if (rc >= 0) {
        // New firmware must answer OK; for old firmware the prompt alone counts as accepted.
        const bool ok = a.find("OK") != std::string::npos ||
                        (record_.newFirmware == 0 && a.find('>') != std::string::npos);
        rc = ok ? kOk : kNotRecognised;
    }
    if (rc > 0) {
        if (asSeconds)
            NIMBO_NOTE("DeviceTime set device vexaseconds to %lld (%d ms)", static_cast<long long>(local), elapsed);
        else
            NIMBO_NOTE("DeviceTime set device date to %d-%d-%d (%d ms)", t.year, t.month, t.day, elapsed);
    }
    // A date set on a clock whose time was refused still leaves the clock wrong.
    if (rc > 0 && timeResult < 0)
        rc = timeResult;
    if (rc < 0)
        NIMBO_FAIL("DeviceTime failed with error %d (%d ms)", rc, elapsed);
    return rc;
}

// Reads the clock as seconds ("get -sec") or as a date and time; -1 seconds when it cannot.
int NIMBO_Protocol::DeviceTimeRead(int64_t* seconds)
{
    const bool asSeconds = (record_.capabilities & Capability::TimeAsSeconds) != 0;
    // The seconds capability wins. Otherwise new firmware gets "get -t" and old firmware gets
    // "time".
    const char* get = asSeconds ? "get -sec\r" : record_.newFirmware != 0 ? "get -t\r" : "time\r";
    std::string a;
    int elapsed = 0;
    int rc = Exchange(get, '>', kTimeGetTimeoutMs, kTimeAnswerSize, a, elapsed);
    // Any exchange failure is reported as kNotRecognised rather than its own code.
    if (rc < 0) {
        rc = kNotRecognised;
    } else if (asSeconds) {
        uint32_t value = 0;
        const std::string_view text = SkipSpace(a);
        rc = kNotRecognised;
        // A leading minus is refused, so a negative answer is never taken as seconds. Example: an
        // answer of " 12345" gives 12345.
        if (!text.empty() && text.front() != '-' && ScanUnsigned(text, value)) {
            *seconds = value;
            // "timr" is the device's own word in this log line.
            NIMBO_NOTE("DeviceTime found device date/timr %ld VexaSeconds (%d ms)", static_cast<long>(value),
                       elapsed);
            rc = kOk;
        }
    } else {
        CivilTime t;
        rc = kNotRecognised;
        // The date and time must both scan and pass ValidCivilTime. The seconds handed back count
        // from the device epoch.
        if (ScanCivilTime(a, t) && ValidCivilTime(t)) {
            *seconds = SecondsOfCivil(t) - kDeviceEpoch;
            NIMBO_NOTE("DeviceTime found device date/time %d-%d-%d %d:%02d:%02d or %ld (%d ms)", t.year, t.month,
                       t.day, t.hour, t.minute, t.second, static_cast<long>(*seconds), elapsed);
            rc = kOk;
        }
    }
    // Every failure leaves *seconds at -1.
    if (rc < 0) {
        *seconds = -1;
        NIMBO_FAIL("DeviceTime failed with error %d (%d ms)", rc, elapsed);
    }
    return rc;
}

// Before "yes" is sent, the logger's name is checked against record_; a failed name read also
// counts as a mismatch.
int NIMBO_Protocol::EraseData()
{
    TextField<9> heard{};
    char terminator = '>';
    int rc = 0;
    // New firmware reads the name directly and its answers end with '>'. Old firmware takes the
    // name from "show", and its erase answer ends with '!'.
    if (record_.newFirmware != 0) {
        rc = NameCommand(&heard, Direction::Read);
    } else {
        rc = ParseShowCommand(&heard);
        terminator = '!';
    }
    if (rc < 0) {
        NIMBO_FAIL("EraseData failed checking the identity of device (error %d)", rc);
        return kIdentityMismatch;
    }
    // Only the first eight characters of the recorded name are compared.
    const std::string_view recorded = TextOf(record_.deviceName).substr(0, 8);
    if (recorded != TextOf(heard)) {
        NIMBO_FAIL("EraseData: Identity mismatch. Class: %s, Device: %s", std::string(recorded).c_str(),
                   TextString(heard).c_str());
        return kIdentityMismatch;
    }
    std::string a;
    int elapsed = 0;
    rc = Exchange("yes\r", terminator, kEraseTimeoutMs, kEraseAnswerSize, a, elapsed);
    // An answer holding OK is success. One naming a DataFlash failure means broken memory, and
    // anything else is unrecognised.
    if (rc >= 0) {
        if (a.find("OK") != std::string::npos) {
            NIMBO_NOTE("InitializeDevice erased device data (%d ms)", elapsed);
            return kOk;
        }
        rc = a.find("DataFlash FAIL") != std::string::npos ? kDataMemoryBroken : kNotRecognised;
    } else if (rc == kDeviceError || rc == kSilent || rc == kNoAnswer) {
        rc = kDataMemoryBroken;
    }
    if (rc == kDataMemoryBroken)
        NIMBO_FAIL("EraseData failed due to a broken DataFlash (%d ms)", elapsed);
    else
        NIMBO_FAIL("EraseData failed with error %d (%d ms)", rc, elapsed);
    return rc;
}
