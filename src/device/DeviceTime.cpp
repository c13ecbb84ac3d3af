// The logger's clock and the erase of its measurement data.

#include "device/AnswerScan.h"
#include "serial/Clock.h"
#include "device/DeviceLog.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

#include <cstdio>

using namespace vexa::device;

namespace {

constexpr int64_t kDeviceEpoch = 946684800;  // 2000-01-01 00:00:00 in seconds from 1970
constexpr int kTimeSetTimeoutMs = 1500;
constexpr int kTimeGetTimeoutMs = 3000;
constexpr int kTimeAnswerSize = 48;
constexpr int kEraseTimeoutMs = 17000;  // the data memory takes its time
constexpr int kEraseAnswerSize = 32;

}  // namespace

int NIMBO_Protocol::DeviceTime(int64_t* seconds, int direction)
{
    if (direction != 0 && direction != 1)
        return -11;
    if ((record_.capabilities & Capability::DeviceTime) == 0) {
        if (seconds != nullptr)
            *seconds = -1;
        return -1;
    }
    const bool asSeconds = (record_.capabilities & Capability::TimeAsSeconds) != 0;
    std::string a;
    int elapsed = 0;
    int rc = 0;
    char command[48];

    if (direction == 1) {
        int64_t local = 0;
        if (seconds != nullptr && *seconds != 0) {
            local = *seconds;
        } else {
            const std::time_t now = vexa::clock().wallTime();
            if (now == static_cast<std::time_t>(-1)) {
                NIMBO_FAIL("DeviceTime failed to get system time with error %d", -30);
                return -30;
            }
            local = static_cast<int64_t>(now) + DSZoneOffset() - kDeviceEpoch;
            if (seconds != nullptr)
                *seconds = local;
        }
        if (local < 0) {
            NIMBO_FAIL("DeviceTime failed with error %d (%d ms)", -11, 0);
            return -11;  // the logger's clock starts in 2000
        }
        const CivilTime t = civilOfSeconds(local + kDeviceEpoch);
        int timeResult = 1;
        if (!asSeconds) {
            std::snprintf(command, sizeof command, "set -t %d:%d:%d\r", t.hour, t.minute, t.second);
            timeResult = Exchange(command, '>', kTimeSetTimeoutMs, kTimeAnswerSize, a, elapsed);
            if (timeResult >= 0)
                timeResult = WriteSucceeded(a, true) ? 1 : -30;
            if (timeResult > 0)
                NIMBO_NOTE("DeviceTime set device time to %d:%02d:%02d (%d ms)", t.hour, t.minute, t.second, elapsed);
        }
        if (asSeconds)
            std::snprintf(command, sizeof command, "set -sec %lld\r", static_cast<long long>(local));
        else
            std::snprintf(command, sizeof command, "set -d %d-%d-%d\r", t.year, t.month, t.day);
        rc = Exchange(command, '>', kTimeSetTimeoutMs, kTimeAnswerSize, a, elapsed);
        if (rc >= 0) {
            const bool ok = a.find("OK") != std::string::npos ||
                            (record_.newFirmware == 0 && a.find('>') != std::string::npos);
            rc = ok ? 1 : -30;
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
    } else {
        if (seconds == nullptr)
            return -10;
        const char* get = asSeconds ? "get -sec\r" : record_.newFirmware != 0 ? "get -t\r" : "time\r";
        rc = Exchange(get, '>', kTimeGetTimeoutMs, kTimeAnswerSize, a, elapsed);
        if (rc < 0) {
            rc = -30;
        } else if (asSeconds) {
            uint32_t value = 0;
            const std::string_view text = skipSpace(a);
            if (!text.empty() && text.front() != '-' && scanUnsigned(text, value)) {
                *seconds = value;
                NIMBO_NOTE("DeviceTime found device date/timr %ld VexaSeconds (%d ms)", static_cast<long>(value),
                           elapsed);
                rc = 1;
            } else {
                rc = -30;
            }
        } else {
            CivilTime t;
            if (scanCivilTime(a, t) && validCivilTime(t)) {
                *seconds = secondsOfCivil(t) - kDeviceEpoch;
                NIMBO_NOTE("DeviceTime found device date/time %d-%d-%d %d:%02d:%02d or %ld (%d ms)", t.year, t.month,
                           t.day, t.hour, t.minute, t.second, static_cast<long>(*seconds), elapsed);
                rc = 1;
            } else {
                rc = -30;
            }
        }
        if (rc < 0)
            *seconds = -1;
    }
    if (rc < 0)
        NIMBO_FAIL("DeviceTime failed with error %d (%d ms)", rc, elapsed);
    return rc;
}

int NIMBO_Protocol::EraseData()
{
    TextField<9> heard{};
    char terminator = '>';
    int rc = 0;
    if (record_.newFirmware != 0) {
        rc = NameCommand(&heard, 0);
    } else {
        rc = ParseShowCommand(&heard);
        terminator = '!';
    }
    if (rc < 0) {
        NIMBO_FAIL("EraseData failed checking the identity of device (error %d)", rc);
        return -37;
    }
    const std::string_view recorded = textOf(record_.deviceName).substr(0, 8);
    if (recorded != textOf(heard)) {
        NIMBO_FAIL("EraseData: Identity mismatch. Class: %s, Device: %s", std::string(recorded).c_str(),
                   textString(heard).c_str());
        return -37;
    }
    std::string a;
    int elapsed = 0;
    rc = Exchange("yes\r", terminator, kEraseTimeoutMs, kEraseAnswerSize, a, elapsed);
    if (rc >= 0) {
        if (a.find("OK") != std::string::npos) {
            NIMBO_NOTE("InitializeDevice erased device data (%d ms)", elapsed);
            return 1;
        }
        rc = a.find("DataFlash FAIL") != std::string::npos ? -65 : -30;
    } else if (rc == -34 || rc == -22 || rc == -21) {
        rc = -65;
    }
    if (rc == -65)
        NIMBO_FAIL("EraseData failed due to a broken DataFlash (%d ms)", elapsed);
    else
        NIMBO_FAIL("EraseData failed with error %d (%d ms)", rc, elapsed);
    return rc;
}
