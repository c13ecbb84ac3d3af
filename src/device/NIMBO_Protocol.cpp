/*
 * Holds the core of the command layer. DeviceCommand sends one command line through CommandAttempt
 * up to tries_ times, keeps the raw answer in answer_ and copies it to the caller, and Exchange
 * wraps this for a std::string. ConfigureProtocol stores the retry and time-out settings, and it
 * and ConnectDevice set tries_ by link kind. The destructor disconnects with keepPortOpen forced
 * off. Small helpers clear the device record and read its trait bits.
 */
#include "device/NIMBO_Protocol.h"

#include "device/DeviceLog.h"
#include "device/NIMBOStatus.h"
#include "serial/Timing.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kSilentAttemptPauseMs = 50;  // before asking again after hearing nothing

}  // namespace

using namespace vexa::device;
using namespace vexa::status;

NIMBO_Protocol::NIMBO_Protocol(VexaLog* log) : VexaSerial(log) {}

NIMBO_Protocol::~NIMBO_Protocol()
{
    if (connection_.kind != ConnectionKind::None) {
        // Forced off so that DisconnectDevice also closes the port and leaves nothing behind the
        // destroyed object.
        config_.keepPortOpen = 0;
        DisconnectDevice();
    }
}

vexa::PortLoan NIMBO_Protocol::LendPort() const
{
    if (!IsOpen())
        return {};
    return {PortHandle(), ReadBuffer(), PortName()};
}

int NIMBO_Protocol::ConfigureProtocol(Config* block, ConfigAccess access)
{
    if (block == nullptr)
        return kMissingArgument;
    if (access == ConfigAccess::Get) {
        *block = config_;
        return kOk;
    }
    if (block->serialTries > kMaxTries || block->radioTries > kMaxTries || block->echoMode < 0 ||
        block->echoMode > kMaxEchoMode || block->extraTimeoutMs > kMaxExtraTimeoutMs)
        return kOutOfRange;
    config_ = *block;
    // 0 means the default, so 0 and 3 act the same for serial and 0 and 5 for radio.
    if (config_.serialTries == 0)
        config_.serialTries = kDefaultSerialTries;
    if (config_.radioTries == 0)
        config_.radioTries = kDefaultRadioTries;
    // Recomputed from the current link, so a change takes effect on the next command.
    tries_ = OverRadio() ? config_.radioTries : config_.serialTries;
    return kOk;
}

int NIMBO_Protocol::DeviceCommand(const char* command, char terminator, int timeoutMs, char* answer, int* answerSize,
                                  int* elapsedMs)
{
    const uint32_t start = DSTickMs();
    // A null answer or answerSize gives capacity 0, and no answer text is copied out.
    const int capacity = answer != nullptr && answerSize != nullptr ? *answerSize : 0;
    if (capacity > 0)
        answer[0] = '\0';
    if (answerSize != nullptr)
        *answerSize = 0;
    if (elapsedMs != nullptr)
        *elapsedMs = 0;
    if (command == nullptr || command[0] == '\0')
        return kMissingArgument;

    // A negative time-out counts as 0. For example, 1500 ms with extraTimeoutMs 2000 waits up to
    // 3500 ms per attempt.
    const int waitMs = std::max(timeoutMs, 0) + static_cast<int>(config_.extraTimeoutMs);
    int result = kSilent;
    int received = 0;
    bool allSilent = true;
    // Runs at least once, even when tries_ is 0.
    for (uint32_t attempt = 0; attempt < std::max<uint32_t>(tries_, 1); ++attempt) {
        const Attempt a = CommandAttempt(command, terminator, waitMs);
        received = a.received;
        result = a.result;
        if (a.heard)
            allSilent = false;
        if (!a.again)
            break;
    }
    // If the last attempt was silent but an earlier one was heard, the result stays kSilent (-22).
    // Only silence on every attempt gives kNoAnswer.
    if (allSilent)
        result = kNoAnswer;
    if (elapsedMs != nullptr)
        *elapsedMs = static_cast<int>(DSTickMs() - start);

    // Callers look into an error answer (a loader or an old logger tells itself by it).
    if ((result > 0 || result == kDeviceError) && capacity > 0) {
        const int text = static_cast<int>(std::strlen(answer_.data()));
        const int copied = std::min(text, capacity - 1);
        std::memcpy(answer, answer_.data(), static_cast<std::size_t>(copied));
        answer[copied] = '\0';
        *answerSize = copied;
        if (result > 0 && copied < received)
            NIMBO_NOTE("DeviceCommand got %d more bytes than expected (%s)", received - copied, command);
    }
    // The check uses the raw answer, so it works even without a caller buffer. An answer "\r\r>"
    // of 3 bytes becomes kEmptyAnswer instead of 3.
    if (result > 0 && std::strncmp(answer_.data(), "\r\r>", 3) == 0) {
        NIMBO_NOTE("DeviceCommand: device returned empty answer");
        return kEmptyAnswer;
    }
    return result;
}

// One send and its answer into answer_. A failing port ends the exchange; silence and an error
// answer ask again.
NIMBO_Protocol::Attempt NIMBO_Protocol::CommandAttempt(const char* command, char terminator, int waitMs)
{
    // Stale input is discarded so that the answer read belongs to this command.
    DSFlush(FlushMode::kDiscardReceived);
    answer_[0] = '\0';
    int rc = DSWrite(command, static_cast<int>(std::strlen(command)));
    if (rc < 0) {
        NIMBO_NOTE("DeviceCommand got unexpected response (%d) from DCommWrite", rc);
        return {rc, 0, true, false};
    }
    rc = DSWait(waitMs, terminator);
    if (rc < 0) {
        NIMBO_NOTE("DeviceCommand got unexpected response (%d) from DCommWait", rc);
        return {rc, 0, true, false};
    }
    // One byte is left for the terminator written below.
    rc = DSRead(answer_.data(), kAnswerBufferSize - 1);
    if (rc < 0) {
        NIMBO_NOTE("DeviceCommand got unexpected response (%d) from DCommRead", rc);
        return {rc, 0, true, false};
    }
    answer_[static_cast<std::size_t>(rc)] = '\0';
    if (rc == 0) {
        DSSleep(kSilentAttemptPauseMs);
        return {kSilent, 0, false, true};
    }
    // The whole command, carriage returns included, appearing in the answer counts as an echo. The
    // exchange then ends without another attempt.
    if (std::strstr(answer_.data(), command) != nullptr) {
        NIMBO_FAIL("DeviceCommand is hearing echoed commands -- device is broken? Relay active?");
        return {kEcho, rc, true, false};
    }
    // A '?' anywhere in the answer counts as an error answer, as do "ERROR" and "Unsupported".
    // These are retried.
    if (std::strstr(answer_.data(), "ERROR") != nullptr || std::strchr(answer_.data(), '?') != nullptr ||
        std::strstr(answer_.data(), "Unsupported") != nullptr)
        return {kDeviceError, rc, true, true};
    return {rc, rc, true, false};
}

int NIMBO_Protocol::Exchange(const char* command, char terminator, int timeoutMs, int size, std::string& answer,
                             int& elapsedMs)
{
    std::array<char, kAnswerBufferSize> buffer{};
    // For example, a size of 10 keeps at most 9 characters. On failure the length is 0, so the
    // string is empty unless an error answer was copied.
    int length = std::clamp(size, 1, kAnswerBufferSize);
    const int rc = DeviceCommand(command, terminator, timeoutMs, buffer.data(), &length, &elapsedMs);
    answer.assign(buffer.data(), static_cast<std::size_t>(length));
    return rc;
}

void NIMBO_Protocol::ClearIdentification()
{
    record_.newFirmware = 0;
    record_.loggerType = 0;
    StoreText(record_.versionText, "");
    record_.versionNumber = 0;
}

void NIMBO_Protocol::ClearRecord()
{
    record_ = DeviceRecord{};
    resetCount_ = 0;
}

int NIMBO_Protocol::HasRadio() const
{
    // -1 until the trait has been read into the record.
    if ((record_.trait & Trait::Known) == 0)
        return -1;
    return (record_.trait & Trait::Radio) != 0 ? 1 : 0;
}

int NIMBO_Protocol::HasCellModem() const
{
    if ((record_.trait & Trait::Known) == 0)
        return -1;
    // Requires both the Zr30 logger type and the CellModem trait.
    return record_.loggerType == LoggerType::Zr30 && (record_.trait & Trait::CellModem) != 0 ? 1 : 0;
}
