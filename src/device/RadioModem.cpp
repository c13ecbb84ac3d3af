// Radio parameters: the radio modem on the computer's side in its AT command mode, and the radio
// fitted in a logger.

#include "device/AnswerScan.h"
#include "device/DeviceLog.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

#include <cstdio>

using namespace vexa::device;

namespace {

constexpr int kModemTimeoutMs = 1500;
constexpr int kModemSaveTimeoutMs = 2000;
constexpr int kModemAnswerSize = 32;
constexpr int kEnterAtModeTries = 2;
constexpr uint32_t kAfterModemPauseMs = 100;
constexpr uint32_t kTermPauseMs = 500;  // an old logger switches its port to the radio and back
constexpr int kRadioSetTimeoutMs = 1500;
constexpr int kRadioGetTimeoutMs = 2000;
constexpr int kRadioAnswerSize = 32;
constexpr uint32_t kMaxRadioChannel = 6;
constexpr uint32_t kMaxRadioSubChannel = 0xFFFF;
constexpr std::size_t kRadioVersionDigits = 4;

bool hasOk(const std::string& answer)
{
    return answer.find("OK") != std::string::npos;
}

bool isHexWord(std::string_view word, std::size_t digits)
{
    if (word.size() != digits)
        return false;
    for (char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

}  // namespace

int NIMBO_Protocol::Rq2Config(int32_t* channel, int32_t* subChannel, TextField<9>* version, int set, uint32_t* flags)
{
    if (flags == nullptr)
        return -10;
    const uint32_t start = DSTickMs();
    const uint32_t wanted = *flags;
    uint32_t succeeded = 0;
    unsigned failures = 0;
    std::string a;
    int elapsed = 0;

    int rc = -21;
    bool atMode = false;
    for (int i = 0; i < kEnterAtModeTries && !atMode; ++i) {
        rc = Exchange("+++", 'K', kModemTimeoutMs, kModemAnswerSize, a, elapsed);
        atMode = rc > 0 && hasOk(a);
    }
    if (!atMode) {
        NIMBO_FAIL("Rq2Config failed to get into AT command mode: %d (%d ms)", rc,
                   static_cast<int>(DSTickMs() - start));
        *flags = 0;
        return -23;
    }

    int result = 1;
    char command[24];
    if (set != 0) {
        if ((wanted & Setting::RadioChannel) != 0 && channel != nullptr) {
            std::snprintf(command, sizeof command, "ATHP%X\r", static_cast<unsigned>(*channel));
            if (Exchange(command, 'K', kModemTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && hasOk(a)) {
                succeeded |= Setting::RadioChannel;
                NIMBO_NOTE("Rq2Config set rch to %d (%d ms)", static_cast<int>(*channel), elapsed);
            } else {
                failures += 1;
            }
        }
        if ((wanted & Setting::RadioSubChannel) != 0 && subChannel != nullptr) {
            std::snprintf(command, sizeof command, "ATDT%X\r", static_cast<unsigned>(*subChannel));
            if (Exchange(command, 'K', kModemTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && hasOk(a)) {
                succeeded |= Setting::RadioSubChannel;
                NIMBO_NOTE("Rq2Config set rsch to %d (%d ms)", static_cast<int>(*subChannel), elapsed);
            } else {
                failures += 2;
            }
        }
        if (Exchange("ATWR\r", 'K', kModemSaveTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && hasOk(a)) {
            NIMBO_NOTE("Rq2Config saved configuration (%d ms)", elapsed);
            result = 1;
        } else {
            failures += 8;
        }
    } else {
        uint32_t value = 0;
        if ((wanted & Setting::RadioChannel) != 0 && channel != nullptr) {
            if (Exchange("ATHP\r", '\r', kModemTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && scanHex(a, value) &&
                value <= kMaxRadioSubChannel) {
                *channel = static_cast<int32_t>(value);
                succeeded |= Setting::RadioChannel;
                NIMBO_NOTE("Rq2Config found rch %d (%d ms)", static_cast<int>(value), elapsed);
            } else {
                NIMBO_NOTE("Rq2Config could not find rch (%d ms)", elapsed);
                failures += 1;
            }
        }
        if ((wanted & Setting::RadioSubChannel) != 0 && subChannel != nullptr) {
            if (Exchange("ATDT\r", '\r', kModemTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && scanHex(a, value) &&
                value <= kMaxRadioSubChannel) {
                *subChannel = static_cast<int32_t>(value);
                succeeded |= Setting::RadioSubChannel;
                NIMBO_NOTE("Rq2Config found rsch %d (%d ms)", static_cast<int>(value), elapsed);
            } else {
                NIMBO_NOTE("Rq2Config could not find rsch (%d ms)", elapsed);
                failures += 2;
            }
        }
        if ((wanted & Setting::RadioVersion) != 0 && version != nullptr) {
            const int got = Exchange("ATVR\r", '\r', kModemTimeoutMs, kModemAnswerSize, a, elapsed);
            const std::string_view word = scanWord(a, 8);
            if (got > 0 && !word.empty()) {
                storeText(*version, word);
                succeeded |= Setting::RadioVersion;
                NIMBO_NOTE("Rq2Config found rver %s (%d ms)", textString(*version).c_str(), elapsed);
            } else {
                NIMBO_NOTE("Rq2Config could not find rver (%d ms)", elapsed);
                failures += 4;
            }
        }
    }

    rc = Exchange("ATCN\r", 'K', kModemTimeoutMs, kModemAnswerSize, a, elapsed);
    if (rc > 0 && !hasOk(a))
        rc = -1;
    if (rc < 0) {
        NIMBO_FAIL("Rq2Config failed to get out of AT command mode: %d (%d ms)", rc,
                   static_cast<int>(DSTickMs() - start));
        *flags = succeeded;
        return rc;
    }
    if (result < 0 || failures != 0) {
        // Nothing done is a failure, not a success with no flags.
        result = succeeded != 0 ? -35 : (result < 0 ? result : -30);
        NIMBO_FAIL("Rq2Config failed with error %d and %d (%d ms)", result, static_cast<int>(failures),
                   static_cast<int>(DSTickMs() - start));
    }
    *flags = succeeded;
    DSSleep(kAfterModemPauseMs);
    return result;
}

int NIMBO_Protocol::MSRadioCommand(int32_t* channel, int32_t* subChannel, TextField<9>* version, int direction,
                                   uint32_t* flags)
{
    if (flags == nullptr)
        return -10;
    if ((record_.capabilities & Capability::RadioParameters) == 0) {
        *flags = 0;
        return -1;
    }
    const uint32_t wanted = *flags & Setting::Radio;

    if (OverRadio()) {
        if (direction == 1) {
            NIMBO_NOTE("MSRadioCommand can't set radio parameters while connected over the radio");
            *flags = 0;
            return -12;
        }
        if (version != nullptr)
            storeText(*version, "");
        int32_t ch = 0;
        int32_t sub = 0;
        if (connection_.configureRadio != 0) {
            ch = static_cast<int32_t>(connection_.radioChannel);
            sub = static_cast<int32_t>(connection_.radioSubChannel);
            NIMBO_NOTE("MSRadioCommand knows the RCH is %d and RSCH is %d (can't get RVER)", static_cast<int>(ch),
                       static_cast<int>(sub));
            *flags = Setting::RadioChannel | Setting::RadioSubChannel;
        } else {
            uint32_t asked = Setting::RadioChannel | Setting::RadioSubChannel;
            const int rc = Rq2Config(&ch, &sub, nullptr, 0, &asked);
            *flags = asked;
            if (rc < 0 && asked == 0)
                return rc;
            NIMBO_NOTE("MSRadioCommand asked the Rq2 and found the RCH is %d and RSCH is %d (can't get RVER)",
                       static_cast<int>(ch), static_cast<int>(sub));
            if (channel != nullptr && (asked & Setting::RadioChannel) != 0)
                *channel = ch;
            if (subChannel != nullptr && (asked & Setting::RadioSubChannel) != 0)
                *subChannel = sub;
            return rc;
        }
        if (channel != nullptr)
            *channel = ch;
        if (subChannel != nullptr)
            *subChannel = sub;
        return 1;
    }

    if (record_.newFirmware == 0) {
        if (record_.loggerType != LoggerType::Zr3) {
            *flags = 0;
            return -21;
        }
        // An old logger hands its port to its radio modem after "term" until it hears it again.
        DSWrite("term\r", 5);
        DSSleep(kTermPauseMs);
        const int rc = Rq2Config(channel, subChannel, version, direction, flags);
        DSSleep(kTermPauseMs);
        std::string a;
        int elapsed = 0;
        Exchange("term\r", '>', kRadioSetTimeoutMs, kRadioAnswerSize, a, elapsed);
        return rc;
    }

    const uint32_t start = DSTickMs();
    uint32_t succeeded = 0;
    uint32_t failed = 0;
    const int result = direction == 1 ? MSRadioWrite(channel, subChannel, wanted, succeeded, failed)
                                      : MSRadioRead(channel, subChannel, version, wanted, succeeded, failed);
    int rc = result;
    const int elapsed = static_cast<int>(DSTickMs() - start);
    if ((rc != 0 && rc != -45) || succeeded != 0) {
        if (rc < 0 || failed != 0) {
            rc = succeeded != 0 ? -35 : (rc < 0 ? rc : -30);
            NIMBO_FAIL("MSRadioCommand failed with error %d setting %d (%d ms)", rc, static_cast<int>(failed),
                       elapsed);
        }
    } else {
        NIMBO_NOTE("MSRadioCommand couldn't find a radio (%d ms)", elapsed);
    }
    *flags = succeeded;
    return rc;
}

int NIMBO_Protocol::MSRadioWrite(int32_t* channel, int32_t* subChannel, uint32_t wanted, uint32_t& succeeded,
                                 uint32_t& failed)
{
    const char* okText = record_.loggerType == LoggerType::Zr3 ? "OK\r\rOK" : "OK";
    struct Item {
        uint32_t bit;
        int32_t* value;
        const char* prefix;
    };
    const Item items[] = {{Setting::RadioChannel, channel, "set -rch "}, {Setting::RadioSubChannel, subChannel, "set -rsch "}};
    int result = 1;
    for (const Item& item : items) {
        if ((wanted & item.bit) == 0 || item.value == nullptr)
            continue;
        char command[32];
        std::snprintf(command, sizeof command, "%s%X\r", item.prefix, static_cast<unsigned>(*item.value));
        std::string a;
        int elapsed = 0;
        for (uint32_t attempt = 0; attempt < tries_; ++attempt) {
            const int rc = Exchange(command, '>', kRadioSetTimeoutMs, kRadioAnswerSize, a, elapsed);
            if (rc > 0 && a.find("No Radio") != std::string::npos) {
                failed |= item.bit;
                return -45;
            }
            if (rc > 0 && a.find(okText) != std::string::npos) {
                succeeded |= item.bit;
                if (item.bit == Setting::RadioChannel)
                    NIMBO_NOTE("MSRadioCommand set rch to %d (%d ms)", static_cast<int>(*item.value), elapsed);
                else
                    NIMBO_NOTE("MSRadioCommand set rsch to %d (%d ms)", static_cast<int>(*item.value), elapsed);
                break;
            }
            result = rc < 0 ? rc : -30;
        }
        if ((succeeded & item.bit) == 0)
            failed |= item.bit;
    }
    return result;
}

int NIMBO_Protocol::MSRadioRead(int32_t* channel, int32_t* subChannel, TextField<9>* version, uint32_t wanted,
                                uint32_t& succeeded, uint32_t& failed)
{
    int result = 1;
    std::string a;
    int elapsed = 0;
    if ((wanted & Setting::RadioVersion) != 0 && version != nullptr) {
        bool silentRadio = false;
        for (uint32_t attempt = 0; attempt < tries_; ++attempt) {
            const int rc = Exchange("get -rver\r", '>', kRadioGetTimeoutMs, kRadioAnswerSize, a, elapsed);
            if (rc == -31) {
                result = 0;  // no radio answers the logger: not a failure
                silentRadio = true;
                break;
            }
            if (rc > 0 && a.find("No Radio") != std::string::npos) {
                result = -45;
                break;
            }
            if (rc < 0) {
                result = rc;
                continue;
            }
            const std::string_view word = scanWord(a, 8);
            if (word.substr(0, 2) == "00") {
                result = -45;
                break;
            }
            if (isHexWord(word, kRadioVersionDigits)) {
                storeText(*version, word);
                succeeded |= Setting::RadioVersion;
                NIMBO_NOTE("MSRadioCommand found rver %s (%d ms)", textString(*version).c_str(), elapsed);
                break;
            }
            result = -30;
        }
        if ((succeeded & Setting::RadioVersion) == 0) {
            NIMBO_NOTE("MSRadioCommand could not find rver (%d ms)", elapsed);
            if (!silentRadio)
                failed |= Setting::RadioVersion;
        }
    }
    struct Item {
        uint32_t bit;
        int32_t* value;
        const char* get;
        uint32_t max;
    };
    const Item items[] = {{Setting::RadioChannel, channel, "get -rch\r", kMaxRadioChannel},
                          {Setting::RadioSubChannel, subChannel, "get -rsch\r", kMaxRadioSubChannel}};
    for (const Item& item : items) {
        if ((wanted & item.bit) == 0 || item.value == nullptr || result == -45)
            continue;
        for (uint32_t attempt = 0; attempt < tries_; ++attempt) {
            const int rc = Exchange(item.get, '>', kRadioGetTimeoutMs, kRadioAnswerSize, a, elapsed);
            if (rc == -31) {
                result = 0;
                break;
            }
            if (rc < 0) {
                result = rc;
                continue;
            }
            uint32_t value = 0;
            if (scanHex(a, value) && value <= item.max) {
                *item.value = static_cast<int32_t>(value);
                succeeded |= item.bit;
                if (item.bit == Setting::RadioChannel)
                    NIMBO_NOTE("MSRadioCommand found rch %d (%d ms)", static_cast<int>(value), elapsed);
                else
                    NIMBO_NOTE("MSRadioCommand found rsch %d (%d ms)", static_cast<int>(value), elapsed);
                break;
            }
            result = -30;
        }
        if ((succeeded & item.bit) == 0) {
            if (item.bit == Setting::RadioChannel)
                NIMBO_NOTE("MSRadioCommand could not find rch (%d ms)", elapsed);
            else
                NIMBO_NOTE("MSRadioCommand could not find rsch (%d ms)", elapsed);
            failed |= item.bit;
        }
    }
    return result;
}
