// Radio parameters: the radio modem on the computer's side in its AT command mode, and the radio
// fitted in a logger.

#include "device/AnswerScan.h"
#include "device/DeviceLog.h"
#include "device/NIMBOStatus.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

#include <cstdio>

using namespace vexa::device;
using namespace vexa::nimbo;
using namespace vexa::status;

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
constexpr std::size_t kRadioVersionWidth = 8;

// Rq2Config's failure count: what did not work.
constexpr unsigned kChannelFailed = 1;
constexpr unsigned kSubChannelFailed = 2;
constexpr unsigned kVersionFailed = 4;
constexpr unsigned kSaveFailed = 8;

bool HasOk(const std::string& answer)
{
    return answer.find("OK") != std::string::npos;
}

bool IsHexWord(std::string_view word, std::size_t digits)
{
    if (word.size() != digits)
        return false;
    for (char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

}  // namespace

int NIMBO_Protocol::Rq2Config(int32_t* channel, int32_t* subChannel, TextField<9>* version, Direction direction,
                              uint32_t* flags)
{
    if (flags == nullptr)
        return kMissingArgument;
    const uint32_t start = DSTickMs();
    const uint32_t wanted = *flags;
    std::string a;
    int elapsed = 0;

    int rc = kNoAnswer;
    bool atMode = false;
    for (int i = 0; i < kEnterAtModeTries && !atMode; ++i) {
        rc = Exchange("+++", 'K', kModemTimeoutMs, kModemAnswerSize, a, elapsed);
        atMode = rc > 0 && HasOk(a);
    }
    if (!atMode) {
        NIMBO_FAIL("Rq2Config failed to get into AT command mode: %d (%d ms)", rc,
                   static_cast<int>(DSTickMs() - start));
        *flags = 0;
        return kRadioUnavailable;
    }

    ModemItems items;
    int result = kOk;
    if (direction == Direction::Write)
        ModemWrite(channel, subChannel, wanted, items);
    else
        ModemRead(channel, subChannel, version, wanted, items);

    rc = Exchange("ATCN\r", 'K', kModemTimeoutMs, kModemAnswerSize, a, elapsed);
    if (rc > 0 && !HasOk(a))
        rc = kAtModeNotLeft;
    if (rc < 0) {
        NIMBO_FAIL("Rq2Config failed to get out of AT command mode: %d (%d ms)", rc,
                   static_cast<int>(DSTickMs() - start));
        *flags = items.succeeded;
        return rc;
    }
    if (items.failures != 0) {
        // Nothing done is a failure, not a success with no flags.
        result = items.succeeded != 0 ? kPartlyDone : kNotRecognised;
        NIMBO_FAIL("Rq2Config failed with error %d and %d (%d ms)", result, static_cast<int>(items.failures),
                   static_cast<int>(DSTickMs() - start));
    }
    *flags = items.succeeded;
    DSSleep(kAfterModemPauseMs);
    return result;
}

// In AT mode: channel "ATHP", sub-channel "ATDT" (hexadecimal), then "ATWR" keeps them.
void NIMBO_Protocol::ModemWrite(const int32_t* channel, const int32_t* subChannel, uint32_t wanted,
                                ModemItems& items)
{
    std::string a;
    int elapsed = 0;
    char command[24];
    if ((wanted & Setting::RadioChannel) != 0 && channel != nullptr) {
        std::snprintf(command, sizeof command, "ATHP%X\r", static_cast<unsigned>(*channel));
        if (Exchange(command, 'K', kModemTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && HasOk(a)) {
            items.succeeded |= Setting::RadioChannel;
            NIMBO_NOTE("Rq2Config set rch to %d (%d ms)", static_cast<int>(*channel), elapsed);
        } else {
            items.failures += kChannelFailed;
        }
    }
    if ((wanted & Setting::RadioSubChannel) != 0 && subChannel != nullptr) {
        std::snprintf(command, sizeof command, "ATDT%X\r", static_cast<unsigned>(*subChannel));
        if (Exchange(command, 'K', kModemTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && HasOk(a)) {
            items.succeeded |= Setting::RadioSubChannel;
            NIMBO_NOTE("Rq2Config set rsch to %d (%d ms)", static_cast<int>(*subChannel), elapsed);
        } else {
            items.failures += kSubChannelFailed;
        }
    }
    if (Exchange("ATWR\r", 'K', kModemSaveTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && HasOk(a))
        NIMBO_NOTE("Rq2Config saved configuration (%d ms)", elapsed);
    else
        items.failures += kSaveFailed;
}

// In AT mode: channel "ATHP", sub-channel "ATDT" (hexadecimal) and the modem's version "ATVR".
void NIMBO_Protocol::ModemRead(int32_t* channel, int32_t* subChannel, TextField<9>* version, uint32_t wanted,
                               ModemItems& items)
{
    std::string a;
    int elapsed = 0;
    uint32_t value = 0;
    if ((wanted & Setting::RadioChannel) != 0 && channel != nullptr) {
        if (Exchange("ATHP\r", '\r', kModemTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && ScanHex(a, value) &&
            value <= kMaxRadioSubChannel) {
            *channel = static_cast<int32_t>(value);
            items.succeeded |= Setting::RadioChannel;
            NIMBO_NOTE("Rq2Config found rch %d (%d ms)", static_cast<int>(value), elapsed);
        } else {
            NIMBO_NOTE("Rq2Config could not find rch (%d ms)", elapsed);
            items.failures += kChannelFailed;
        }
    }
    if ((wanted & Setting::RadioSubChannel) != 0 && subChannel != nullptr) {
        if (Exchange("ATDT\r", '\r', kModemTimeoutMs, kModemAnswerSize, a, elapsed) > 0 && ScanHex(a, value) &&
            value <= kMaxRadioSubChannel) {
            *subChannel = static_cast<int32_t>(value);
            items.succeeded |= Setting::RadioSubChannel;
            NIMBO_NOTE("Rq2Config found rsch %d (%d ms)", static_cast<int>(value), elapsed);
        } else {
            NIMBO_NOTE("Rq2Config could not find rsch (%d ms)", elapsed);
            items.failures += kSubChannelFailed;
        }
    }
    if ((wanted & Setting::RadioVersion) != 0 && version != nullptr) {
        const int got = Exchange("ATVR\r", '\r', kModemTimeoutMs, kModemAnswerSize, a, elapsed);
        const std::string_view word = ScanWord(a, kRadioVersionWidth);
        if (got > 0 && !word.empty()) {
            StoreText(*version, word);
            items.succeeded |= Setting::RadioVersion;
            NIMBO_NOTE("Rq2Config found rver %s (%d ms)", TextString(*version).c_str(), elapsed);
        } else {
            NIMBO_NOTE("Rq2Config could not find rver (%d ms)", elapsed);
            items.failures += kVersionFailed;
        }
    }
}

int NIMBO_Protocol::MSRadioCommand(int32_t* channel, int32_t* subChannel, TextField<9>* version, Direction direction,
                                   uint32_t* flags)
{
    if (flags == nullptr)
        return kMissingArgument;
    if ((record_.capabilities & Capability::RadioParameters) == 0) {
        *flags = 0;
        return kCapabilityMissing;
    }
    if (OverRadio())
        return RadioOverRadio(channel, subChannel, version, direction, flags);
    if (record_.newFirmware == 0)
        return RadioOfOldLogger(channel, subChannel, version, direction, flags);

    const uint32_t wanted = *flags & Setting::Radio;
    const uint32_t start = DSTickMs();
    uint32_t succeeded = 0;
    uint32_t failed = 0;
    int rc = direction == Direction::Write ? MSRadioWrite(channel, subChannel, wanted, succeeded, failed)
                                           : MSRadioRead(channel, subChannel, version, wanted, succeeded, failed);
    const int elapsed = static_cast<int>(DSTickMs() - start);
    if ((rc != 0 && rc != kNoRadio) || succeeded != 0) {
        if (rc < 0 || failed != 0) {
            rc = succeeded != 0 ? kPartlyDone : (rc < 0 ? rc : kNotRecognised);
            NIMBO_FAIL("MSRadioCommand failed with error %d setting %d (%d ms)", rc, static_cast<int>(failed),
                       elapsed);
        }
    } else {
        NIMBO_NOTE("MSRadioCommand couldn't find a radio (%d ms)", elapsed);
    }
    *flags = succeeded;
    return rc;
}

// Over the radio link the logger's radio is the link itself: its parameters are those of the
// computer's modem, and they cannot be changed from here.
int NIMBO_Protocol::RadioOverRadio(int32_t* channel, int32_t* subChannel, TextField<9>* version, Direction direction,
                                   uint32_t* flags)
{
    if (direction == Direction::Write) {
        NIMBO_NOTE("MSRadioCommand can't set radio parameters while connected over the radio");
        *flags = 0;
        return kNotWritable;
    }
    if (version != nullptr)
        StoreText(*version, "");
    int32_t ch = 0;
    int32_t sub = 0;
    if (connection_.configureRadio == 0) {
        uint32_t asked = Setting::RadioChannel | Setting::RadioSubChannel;
        const int rc = Rq2Config(&ch, &sub, nullptr, Direction::Read, &asked);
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
    ch = static_cast<int32_t>(connection_.radioChannel);
    sub = static_cast<int32_t>(connection_.radioSubChannel);
    NIMBO_NOTE("MSRadioCommand knows the RCH is %d and RSCH is %d (can't get RVER)", static_cast<int>(ch),
               static_cast<int>(sub));
    *flags = Setting::RadioChannel | Setting::RadioSubChannel;
    if (channel != nullptr)
        *channel = ch;
    if (subChannel != nullptr)
        *subChannel = sub;
    return kOk;
}

// An old logger hands its port to its radio modem after "term" until it hears it again.
int NIMBO_Protocol::RadioOfOldLogger(int32_t* channel, int32_t* subChannel, TextField<9>* version,
                                     Direction direction, uint32_t* flags)
{
    if (record_.loggerType != LoggerType::Zr3) {
        *flags = 0;
        return kNoAnswer;
    }
    DSWrite("term\r", 5);
    DSSleep(kTermPauseMs);
    const int rc = Rq2Config(channel, subChannel, version, direction, flags);
    DSSleep(kTermPauseMs);
    std::string a;
    int elapsed = 0;
    Exchange("term\r", '>', kRadioSetTimeoutMs, kRadioAnswerSize, a, elapsed);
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
    int result = kOk;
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
                return kNoRadio;
            }
            if (rc > 0 && a.find(okText) != std::string::npos) {
                succeeded |= item.bit;
                if (item.bit == Setting::RadioChannel)
                    NIMBO_NOTE("MSRadioCommand set rch to %d (%d ms)", static_cast<int>(*item.value), elapsed);
                else
                    NIMBO_NOTE("MSRadioCommand set rsch to %d (%d ms)", static_cast<int>(*item.value), elapsed);
                break;
            }
            result = rc < 0 ? rc : kNotRecognised;
        }
        if ((succeeded & item.bit) == 0)
            failed |= item.bit;
    }
    return result;
}

int NIMBO_Protocol::MSRadioRead(int32_t* channel, int32_t* subChannel, TextField<9>* version, uint32_t wanted,
                                uint32_t& succeeded, uint32_t& failed)
{
    int result = kOk;
    if ((wanted & Setting::RadioVersion) != 0 && version != nullptr)
        result = RadioVersionRead(version, succeeded, failed);
    struct Item {
        uint32_t bit;
        int32_t* value;
        const char* get;
        uint32_t max;
    };
    const Item items[] = {{Setting::RadioChannel, channel, "get -rch\r", kMaxRadioChannel},
                          {Setting::RadioSubChannel, subChannel, "get -rsch\r", kMaxRadioSubChannel}};
    std::string a;
    int elapsed = 0;
    for (const Item& item : items) {
        if ((wanted & item.bit) == 0 || item.value == nullptr || result == kNoRadio)
            continue;
        for (uint32_t attempt = 0; attempt < tries_; ++attempt) {
            const int rc = Exchange(item.get, '>', kRadioGetTimeoutMs, kRadioAnswerSize, a, elapsed);
            if (rc == kEmptyAnswer) {
                result = 0;
                break;
            }
            if (rc < 0) {
                result = rc;
                continue;
            }
            uint32_t value = 0;
            if (ScanHex(a, value) && value <= item.max) {
                *item.value = static_cast<int32_t>(value);
                succeeded |= item.bit;
                if (item.bit == Setting::RadioChannel)
                    NIMBO_NOTE("MSRadioCommand found rch %d (%d ms)", static_cast<int>(value), elapsed);
                else
                    NIMBO_NOTE("MSRadioCommand found rsch %d (%d ms)", static_cast<int>(value), elapsed);
                break;
            }
            result = kNotRecognised;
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

// "get -rver": four hexadecimal digits are the radio's version; "00..." or "No Radio" means none
// is fitted, and an empty answer means none answers the logger (no failure either).
int NIMBO_Protocol::RadioVersionRead(TextField<9>* version, uint32_t& succeeded, uint32_t& failed)
{
    int result = kOk;
    std::string a;
    int elapsed = 0;
    bool silentRadio = false;
    for (uint32_t attempt = 0; attempt < tries_; ++attempt) {
        const int rc = Exchange("get -rver\r", '>', kRadioGetTimeoutMs, kRadioAnswerSize, a, elapsed);
        if (rc == kEmptyAnswer) {
            result = 0;  // no radio answers the logger: not a failure
            silentRadio = true;
            break;
        }
        if (rc > 0 && a.find("No Radio") != std::string::npos) {
            result = kNoRadio;
            break;
        }
        if (rc < 0) {
            result = rc;
            continue;
        }
        const std::string_view word = ScanWord(a, kRadioVersionWidth);
        if (word.substr(0, 2) == "00") {
            result = kNoRadio;
            break;
        }
        if (IsHexWord(word, kRadioVersionDigits)) {
            StoreText(*version, word);
            succeeded |= Setting::RadioVersion;
            NIMBO_NOTE("MSRadioCommand found rver %s (%d ms)", TextString(*version).c_str(), elapsed);
            break;
        }
        result = kNotRecognised;
    }
    if ((succeeded & Setting::RadioVersion) == 0) {
        NIMBO_NOTE("MSRadioCommand could not find rver (%d ms)", elapsed);
        if (!silentRadio)
            failed |= Setting::RadioVersion;
    }
    return result;
}
