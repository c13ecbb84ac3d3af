// Who is on the line: the version answer of current firmware, the labelled "show" answer of old
// first-generation loggers, what the logger can do, and its baud rate.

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

constexpr int kVerRadioTimeoutMs = 800;
constexpr int kVerSerialTimeoutMs = 400;
constexpr int kVerAnswerSize = 32;
constexpr uint32_t kVerRetryPauseMs = 400;
constexpr uint32_t kLoaderPromptPauseMs = 3000;  // a loader printing "$" may still settle
constexpr int kMaxEmptyAnswers = 3;
constexpr uint32_t kVerExtraPasses = 3;
constexpr int kShowTimeoutMs = 1500;
constexpr int kShowAnswerSize = 180;
constexpr int32_t kOldestShowVersion = 110;
constexpr int kBaudTimeoutMs = 1500;
constexpr int kBaudAnswerSize = 32;
constexpr uint32_t kBaudSilencePauseMs = 1500;
constexpr uint32_t kAfterBaudPauseMs = 100;

// "show" failure bits of ShowAnswer.
constexpr unsigned kShowNameMissing = 1;
constexpr unsigned kShowVersionMissing = 2;

}  // namespace

// An old-firmware Zr3 that is already known goes straight to "show". Non-empty passes number
// tries_ plus three; for example, tries_ 2 allows at most five.
int NIMBO_Protocol::VerCommand(ShowStep show)
{
    if (record_.loggerType == LoggerType::Zr3 && record_.newFirmware == 0)
        return ParseShowCommand(nullptr);

    // Radio links get a longer wait for the answer.
    const int timeoutMs = OverRadio() ? kVerRadioTimeoutMs : kVerSerialTimeoutMs;
    const uint32_t start = DSTickMs();
    int result = kOk;
    int empties = 0;
    uint32_t pass = 0;
    while (pass < tries_ + kVerExtraPasses) {
        std::string a;
        int elapsed = 0;
        const int rc = Exchange("get -ver\r", '>', timeoutMs, kVerAnswerSize, a, elapsed);
        const VersionAnswer answer = ClassifyVersionAnswer(rc, a);
        if (answer.verdict == VersionVerdict::Empty) {
            // A device still waking: its empty answers do not use up the passes, only three of them.
            result = answer.status;
            if (++empties >= kMaxEmptyAnswers)
                break;
            DSSleep(static_cast<uint32_t>(timeoutMs));
            pass = 0;
            continue;
        }
        if (VerAnswerEnds(answer, result, show, start, a, elapsed))
            break;
        ++pass;
    }
    // A failed identification is logged and the stored identification cleared.
    if (result < 0) {
        NIMBO_FAIL("VerCommand failed with error %d (%d ms)", result, static_cast<int>(DSTickMs() - start));
        ClearIdentification();
    }
    return result;
}

// What one classified answer does to VerCommand's result; true when the passes end with it.
bool NIMBO_Protocol::VerAnswerEnds(const VersionAnswer& answer, int& result, ShowStep show, uint32_t start,
                                   const std::string& text, int elapsed)
{
    // result carries over between passes, and some cases look at its earlier value.
    switch (answer.verdict) {
    case VersionVerdict::Version:
        StoreVersion(answer);
        NIMBO_NOTE("VerCommand found \"%s\" ver %d (%d ms)", TextString(record_.LoggerTypeName).c_str(),
                   record_.versionNumber, static_cast<int>(DSTickMs() - start));
        result = kOk;
        return true;
    // On a cut-off or unreadable answer, the code pauses and asks again.
    case VersionVerdict::CutOff:
    case VersionVerdict::Unreadable:
        result = answer.status;
        DSSleep(kVerRetryPauseMs);
        return false;
    // A loader prompt gets one long pause. If it comes back on the next pass, the loop ends with
    // kLoaderWaiting.
    case VersionVerdict::LoaderWaiting:
        if (result == kLoaderWaiting)
            return true;  // the loader twice: it is not going away
        result = kLoaderWaiting;
        DSSleep(kLoaderPromptPauseMs);
        return false;
    case VersionVerdict::Refused:
        // result is kOk only while no earlier pass changed it, so a refusal after, say, a cut-off
        // answer counts as old firmware at once.
        if (result == kOk) {
            result = kNotRecognised;  // refused once: could be line noise, ask again
            DSSleep(kVerRetryPauseMs);
            return false;
        }
        // Refused again: a first-generation logger whose firmware predates "get -ver".
        StoreOldFirmware(show, start);
        result = kOk;
        return true;
    // The answer is logged and asked again with no pause.
    case VersionVerdict::Undecipherable:
        result = answer.status;
        NIMBO_NOTE("VerCommand couldn't decipher \"%s\" (%d ms)", text.c_str(), elapsed);
        return false;
    case VersionVerdict::Relay:
    case VersionVerdict::LoaderRunning:
    case VersionVerdict::Silent:
        result = answer.status;
        return true;
    // Empty is handled in VerCommand before this is called. These cases fall through to take the
    // answer's status and go on.
    case VersionVerdict::Empty:
    case VersionVerdict::Plus:
    case VersionVerdict::Failed:
        break;
    }
    result = answer.status;
    return false;
}

// Records a new-firmware answer, then recomputes the capability word from the new type and
// version.
void NIMBO_Protocol::StoreVersion(const VersionAnswer& answer)
{
    StoreText(record_.versionText, answer.versionText);
    record_.versionNumber = answer.versionNumber;
    record_.newFirmware = 1;
    record_.loggerType = answer.loggerType;
    StoreText(record_.LoggerTypeName, LoggerTypeName(record_.loggerType));
    UpdateCapabilities();
}

// "show" runs only when asked, and before the capabilities are recomputed, so any version it
// stores is used.
void NIMBO_Protocol::StoreOldFirmware(ShowStep show, uint32_t start)
{
    record_.newFirmware = 0;
    record_.loggerType = LoggerType::Zr3;
    StoreText(record_.LoggerTypeName, LoggerTypeName(LoggerType::Zr3));
    NIMBO_NOTE("VerCommand found Zr3 with old firmware (%d ms)", static_cast<int>(DSTickMs() - start));
    if (show == ShowStep::Run)
        ParseShowCommand(nullptr);
    UpdateCapabilities();
}

// Works only for an old-firmware Zr3. Given a name field, it reads just the name into that field
// and leaves record_ alone. Given none, it fills the record from the labelled answer.
int NIMBO_Protocol::ParseShowCommand(TextField<9>* name)
{
    if (record_.loggerType != LoggerType::Zr3 || record_.newFirmware != 0) {
        NIMBO_FAIL("ParseShowCommand doesn't work with devices running \"new\" firmware.");
        return kOutOfRange;
    }
    std::string a;
    int elapsed = 0;
    const int rc = Exchange("show\r", '>', kShowTimeoutMs, kShowAnswerSize, a, elapsed);
    if (name != nullptr) {
        std::string found;
        if (rc < 0 || !ScanShowName(a, found))
            return kNotRecognised;
        StoreText(*name, found);
        return kOk;
    }
    ShowAnswer show;
    if (rc >= 0)
        show = ScanShowAnswer(a);
    // Name and version are each stored on their own, before the failure check below.
    if (rc >= 0 && (show.failures & kShowNameMissing) == 0)
        StoreText(record_.deviceName, show.name);
    if (rc >= 0 && (show.failures & kShowVersionMissing) == 0) {
        StoreText(record_.versionText, show.versionText);
        record_.versionNumber = show.versionNumber;
        // A version under 110 returns at once, before other failures are checked, with name and
        // version already stored.
        if (show.versionNumber < kOldestShowVersion)
            return kNotSupported;
    }
    // Any exchange error or missing label wipes name, version, wake and radio mode.
    if (rc < 0 || show.failures != 0) {
        NIMBO_FAIL("ParseShowCommand failed with errors %d and %d (%d ms)", rc < 0 ? rc : 0,
                   static_cast<int>(show.failures), elapsed);
        StoreText(record_.deviceName, "");
        StoreText(record_.versionText, "");
        record_.versionNumber = -1;
        record_.wakeInterval = -1;
        record_.radioMode = 0;
        return kNotRecognised;
    }
    // Only on success are radio mode, wake interval and the reset count stored.
    record_.radioMode = show.radio;
    record_.wakeInterval = show.wakeInterval;
    resetCount_ = show.resets;
    NIMBO_FAIL("ParseShowCommand found %s:%s:%d:%d:%d (%d ms)", show.name.c_str(), show.versionText.c_str(),
               show.radio, show.wakeInterval, show.resets, elapsed);
    return kOk;
}

// Example: a Zr30 at version 112 gets 0x7737 with 0x80, 0x40 and 0x8800 added, giving 0xFFF7, and
// 36864 scans. A type with no row gets 0x1005 and no data memory.
int NIMBO_Protocol::UpdateCapabilities()
{
    const Capabilities c = CapabilitiesOf(record_.loggerType, record_.versionNumber, record_.newFirmware != 0);
    record_.capabilities = c.word;
    record_.dataCapacity = c.dataCapacity;
    return kOk;
}

// Only new firmware can change its baud rate. An unknown rate falls back to code 0, which is 9600;
// 115200, for example, is code 4.
int NIMBO_Protocol::SetBaudCommand(int rate)
{
    if (record_.newFirmware == 0) {
        NIMBO_NOTE("SetBaudCommand: device (%s) can't change baud rate", TextString(record_.deviceName).c_str());
        return kCapabilityMissing;
    }
    int code = BaudRateCode(rate);
    if (code < 0) {
        NIMBO_NOTE("SetBaudCommand: unsupported baud rate %d, using 9600", rate);
        code = 0;
    }
    const int effective = kBaudRateCodes[static_cast<std::size_t>(code)];
    char command[24];
    std::snprintf(command, sizeof command, "set -baud %d\r", code);
    const uint32_t start = DSTickMs();
    int result = kNoAnswer;
    std::string a;
    int elapsed = 0;
    for (uint32_t pass = 0; pass < tries_; ++pass) {
        // The answer is read up to 'K', the end of "OK".
        const int rc = Exchange(command, 'K', kBaudTimeoutMs, kBaudAnswerSize, a, elapsed);
        if (rc == kNoAnswer) {
            // No answer is success only when the target rate is 9600.
            if (effective == kBaudRateCodes[0]) {
                result = kOk;  // the change to 9600 was heard, its answer went out at the old rate
                break;
            }
            result = kNoAnswer;
            // While the line runs at 9600, a silent logger gets a long pause before the next try.
            if (Baud() == kBaudRateCodes[0])
                DSSleep(kBaudSilencePauseMs);
            continue;
        }
        // Other errors are retried with no pause.
        if (rc < 0) {
            result = rc;
            continue;
        }
        if (a.find("OK") != std::string::npos) {
            NIMBO_NOTE("SetBaudCommand set device baud rate to %d (%d ms)", effective, elapsed);
            result = kOk;
            break;
        }
        // An answer with neither OK nor a prompt ends the tries; a bare prompt is tried again.
        if (a.find("\r>") == std::string::npos) {
            NIMBO_NOTE("SetBaudCommand failed: heard: %s (%d ms)", a.c_str(), elapsed);
            result = kNotRecognised;
            break;
        }
        result = kNotRecognised;
        NIMBO_NOTE("SetBaudCommand failed (heard prompt): trying again (%d ms)", elapsed);
    }
    if (result < 0)
        NIMBO_FAIL("SetBaudCommand failed with error %d (%d ms)", result, static_cast<int>(DSTickMs() - start));
    // This pause follows every outcome, success or not.
    DSSleep(kAfterBaudPauseMs);
    return result;
}
