// Who is on the line: the version answer of current firmware, the labelled "show" answer of old
// first-generation loggers, what the logger can do, and its baud rate.

#include "device/AnswerScan.h"
#include "device/DeviceLog.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

#include <cstdio>

using namespace vexa::device;

namespace {

constexpr int kVerRadioTimeoutMs = 800;
constexpr int kVerSerialTimeoutMs = 400;
constexpr int kVerAnswerSize = 32;
constexpr uint32_t kVerRetryPauseMs = 400;
constexpr uint32_t kLoaderPromptPauseMs = 3000;  // a loader printing "$" may still settle
constexpr int kMaxEmptyAnswers = 3;
constexpr uint32_t kVerExtraPasses = 3;
constexpr std::size_t kVersionTextWidth = 20;
constexpr int kShowTimeoutMs = 1500;
constexpr int kShowAnswerSize = 180;
constexpr int32_t kOldestShowVersion = 110;
constexpr int kBaudTimeoutMs = 1500;
constexpr int kBaudAnswerSize = 32;
constexpr uint32_t kBaudSilencePauseMs = 1500;
constexpr uint32_t kAfterBaudPauseMs = 100;

std::string_view skipCrs(std::string_view text)
{
    while (!text.empty() && text.front() == '\r')
        text.remove_prefix(1);
    return text;
}

}  // namespace

int NIMBO_Protocol::VerCommand(int skipShow)
{
    if (record_.loggerType == LoggerType::Zr3 && record_.newFirmware == 0)
        return ParseShowCommand(nullptr);

    const int timeoutMs = OverRadio() ? kVerRadioTimeoutMs : kVerSerialTimeoutMs;
    const uint32_t start = DSTickMs();
    int result = 1;
    int empties = 0;
    std::string a;
    int elapsed = 0;
    for (uint32_t pass = 0; pass < tries_ + kVerExtraPasses; ++pass) {
        const int rc = Exchange("get -ver\r", '>', timeoutMs, kVerAnswerSize, a, elapsed);
        if (tries_ == 1 && rc == -21) {
            result = -21;
            break;
        }
        if (a.size() >= 2 && a[1] == '>') {
            result = -32;  // one character and a prompt: something repeats what it hears
            break;
        }
        if (a == "\r" || a == ">") {
            result = -30;
            if (++empties >= kMaxEmptyAnswers)
                break;
            pass = static_cast<uint32_t>(-1);  // a waking device: start counting again
            DSSleep(static_cast<uint32_t>(timeoutMs));
            continue;
        }
        const bool answered = rc > 0 || rc == -34;
        if (answered && a.find('.') != std::string::npos) {
            const std::string_view s = skipCrs(a);
            const std::size_t cr = s.find('\r');
            if (cr == std::string_view::npos) {
                result = -30;  // the version line was cut off
                DSSleep(kVerRetryPauseMs);
                continue;
            }
            const std::string_view line = s.substr(0, std::min(cr, kVersionTextWidth));
            VersionLine version;
            if (scanVersionLine(line, version) < 3) {
                result = -30;
                DSSleep(kVerRetryPauseMs);
                continue;
            }
            storeText(record_.versionText, line);
            record_.versionNumber = version.number;
            record_.newFirmware = 1;
            record_.loggerType = loggerTypeOfModelWord(version.word);
            storeText(record_.loggerTypeName, loggerTypeName(record_.loggerType));
            UpdateCapabilities();
            NIMBO_NOTE("VerCommand found \"%s\" ver %d (%d ms)", textString(record_.loggerTypeName).c_str(),
                       record_.versionNumber, static_cast<int>(DSTickMs() - start));
            result = 1;
            break;
        }
        if (answered && a.find('+') != std::string::npos) {
            const std::string_view s = skipCrs(a);
            if (s.size() >= 4 && s.front() == '+') {
                result = -80;
                break;
            }
            result = -30;
            continue;
        }
        if (answered && a.find('$') != std::string::npos) {
            if (result == -81)
                break;
            result = -81;
            DSSleep(kLoaderPromptPauseMs);
            continue;
        }
        if (rc == -34) {
            if (result == 1) {
                result = -30;
                DSSleep(kVerRetryPauseMs);
                continue;
            }
            // Refused twice: a first-generation logger whose firmware predates "get -ver".
            record_.newFirmware = 0;
            record_.loggerType = LoggerType::Zr3;
            storeText(record_.loggerTypeName, loggerTypeName(LoggerType::Zr3));
            NIMBO_NOTE("VerCommand found Zr3 with old firmware (%d ms)", static_cast<int>(DSTickMs() - start));
            if (skipShow == 0)
                ParseShowCommand(nullptr);
            UpdateCapabilities();
            result = 1;
            break;
        }
        if (rc > 0) {
            result = -30;
            NIMBO_NOTE("VerCommand couldn't decipher \"%s\" (%d ms)", a.c_str(), elapsed);
            continue;
        }
        if (rc == -21) {
            result = -21;
            break;
        }
        result = rc;
    }
    if (result < 0) {
        NIMBO_FAIL("VerCommand failed with error %d (%d ms)", result, static_cast<int>(DSTickMs() - start));
        ClearIdentification();
    }
    return result;
}

int NIMBO_Protocol::ParseShowCommand(TextField<9>* name)
{
    if (record_.loggerType != LoggerType::Zr3 || record_.newFirmware != 0) {
        NIMBO_FAIL("ParseShowCommand doesn't work with devices running \"new\" firmware.");
        return -11;
    }
    std::string a;
    int elapsed = 0;
    const int rc = Exchange("show\r", '>', kShowTimeoutMs, kShowAnswerSize, a, elapsed);
    if (name != nullptr) {
        std::string found;
        if (rc < 0 || !scanShowName(a, found))
            return -30;
        storeText(*name, found);
        return 1;
    }
    ShowAnswer show;
    if (rc >= 0)
        show = scanShowAnswer(a);
    if (rc >= 0 && (show.failures & 1) == 0)
        storeText(record_.deviceName, show.name);
    if (rc >= 0 && (show.failures & 2) == 0) {
        storeText(record_.versionText, show.versionText);
        record_.versionNumber = show.versionNumber;
        if (show.versionNumber < kOldestShowVersion)
            return -13;
    }
    if (rc < 0 || show.failures != 0) {
        NIMBO_FAIL("ParseShowCommand failed with errors %d and %d (%d ms)", rc < 0 ? rc : 0,
                   static_cast<int>(show.failures), elapsed);
        storeText(record_.deviceName, "");
        storeText(record_.versionText, "");
        record_.versionNumber = -1;
        record_.wakeInterval = -1;
        record_.radioMode = 0;
        return -30;
    }
    record_.radioMode = show.radio;
    record_.wakeInterval = show.wakeInterval;
    resetCount_ = show.resets;
    NIMBO_FAIL("ParseShowCommand found %s:%s:%d:%d:%d (%d ms)", show.name.c_str(), show.versionText.c_str(),
               show.radio, show.wakeInterval, show.resets, elapsed);
    return 1;
}

int NIMBO_Protocol::UpdateCapabilities()
{
    const Capabilities c = capabilitiesOf(record_.loggerType, record_.versionNumber, record_.newFirmware != 0);
    record_.capabilities = c.word;
    record_.dataCapacity = c.dataCapacity;
    return 1;
}

int NIMBO_Protocol::SetBaudCommand(int rate)
{
    if (record_.newFirmware == 0) {
        NIMBO_NOTE("SetBaudCommand: device (%s) can't change baud rate", textString(record_.deviceName).c_str());
        return -1;
    }
    int code = baudRateCode(rate);
    if (code < 0) {
        NIMBO_NOTE("SetBaudCommand: unsupported baud rate %d, using 9600", rate);
        code = 0;
    }
    const int effective = kBaudRateCodes[static_cast<std::size_t>(code)];
    char command[24];
    std::snprintf(command, sizeof command, "set -baud %d\r", code);
    const uint32_t start = DSTickMs();
    int result = -21;
    std::string a;
    int elapsed = 0;
    for (uint32_t pass = 0; pass < tries_; ++pass) {
        const int rc = Exchange(command, 'K', kBaudTimeoutMs, kBaudAnswerSize, a, elapsed);
        if (rc == -21) {
            if (effective == kBaudRateCodes[0]) {
                result = 1;  // the change to 9600 was heard, its answer went out at the old rate
                break;
            }
            result = -21;
            if (Baud() == kBaudRateCodes[0])
                DSSleep(kBaudSilencePauseMs);
            continue;
        }
        if (rc < 0) {
            result = rc;
            continue;
        }
        if (a.find("OK") != std::string::npos) {
            NIMBO_NOTE("SetBaudCommand set device baud rate to %d (%d ms)", effective, elapsed);
            result = 1;
            break;
        }
        if (a.find("\r>") == std::string::npos) {
            NIMBO_NOTE("SetBaudCommand failed: heard: %s (%d ms)", a.c_str(), elapsed);
            result = -30;
            break;
        }
        result = -30;
        NIMBO_NOTE("SetBaudCommand failed (heard prompt): trying again (%d ms)", elapsed);
    }
    if (result < 0)
        NIMBO_FAIL("SetBaudCommand failed with error %d (%d ms)", result, static_cast<int>(DSTickMs() - start));
    DSSleep(kAfterBaudPauseMs);
    return result;
}
