#include "device/NIMBO_Protocol.h"

#include "device/DeviceLog.h"
#include "serial/Timing.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kSilentAttemptPauseMs = 50;  // before asking again after hearing nothing

}  // namespace

using namespace vexa::device;

NIMBO_Protocol::NIMBO_Protocol(VexaLog* log) : VexaSerial(log) {}

NIMBO_Protocol::~NIMBO_Protocol()
{
    if (connection_.kind != ConnectionKind::None) {
        config_.keepPortOpen = 0;
        DisconnectDevice();
    }
}

int NIMBO_Protocol::ConfigureProtocol(Config* block, int set)
{
    if (block == nullptr)
        return -10;
    if (set == 0) {
        *block = config_;
        return 1;
    }
    if (block->serialTries > kMaxTries || block->radioTries > kMaxTries || block->echoMode < 0 ||
        block->echoMode > 3 || block->extraTimeoutMs > kMaxExtraTimeoutMs)
        return -11;
    config_ = *block;
    if (config_.serialTries == 0)
        config_.serialTries = kDefaultSerialTries;
    if (config_.radioTries == 0)
        config_.radioTries = kDefaultRadioTries;
    tries_ = OverRadio() ? config_.radioTries : config_.serialTries;
    return 1;
}

int NIMBO_Protocol::DeviceCommand(const char* command, char terminator, int timeoutMs, char* answer, int* answerSize,
                                  int* elapsedMs)
{
    const uint32_t start = DSTickMs();
    const int capacity = answer != nullptr && answerSize != nullptr ? *answerSize : 0;
    if (capacity > 0)
        answer[0] = '\0';
    if (answerSize != nullptr)
        *answerSize = 0;
    if (elapsedMs != nullptr)
        *elapsedMs = 0;
    if (command == nullptr || command[0] == '\0')
        return -10;

    const int length = static_cast<int>(std::strlen(command));
    const int waitMs = std::max(timeoutMs, 0) + static_cast<int>(config_.extraTimeoutMs);
    int result = -22;
    int received = 0;
    bool allSilent = true;
    for (uint32_t attempt = 0; attempt < std::max<uint32_t>(tries_, 1); ++attempt) {
        DSFlush(1);
        answer_[0] = '\0';
        int rc = DSWrite(command, length);
        if (rc < 0) {
            NIMBO_NOTE("DeviceCommand got unexpected response (%d) from DCommWrite", rc);
            result = rc;
            allSilent = false;
            break;
        }
        rc = DSWait(waitMs, terminator);
        if (rc < 0) {
            NIMBO_NOTE("DeviceCommand got unexpected response (%d) from DCommWait", rc);
            result = rc;
            allSilent = false;
            break;
        }
        rc = DSRead(answer_.data(), kAnswerBufferSize - 1);
        if (rc < 0) {
            NIMBO_NOTE("DeviceCommand got unexpected response (%d) from DCommRead", rc);
            result = rc;
            allSilent = false;
            break;
        }
        answer_[static_cast<std::size_t>(rc)] = '\0';
        received = rc;
        if (rc == 0) {
            DSSleep(kSilentAttemptPauseMs);
            result = -22;
            continue;
        }
        allSilent = false;
        if (std::strstr(answer_.data(), command) != nullptr) {
            NIMBO_FAIL("DeviceCommand is hearing echoed commands -- device is broken? Relay active?");
            result = -32;
            break;
        }
        if (std::strstr(answer_.data(), "ERROR") != nullptr || std::strchr(answer_.data(), '?') != nullptr ||
            std::strstr(answer_.data(), "Unsupported") != nullptr) {
            result = -34;
            continue;
        }
        result = rc;
        break;
    }
    if (allSilent)
        result = -21;
    if (elapsedMs != nullptr)
        *elapsedMs = static_cast<int>(DSTickMs() - start);

    // Callers look into an error answer (a loader or an old logger tells itself by it).
    if ((result > 0 || result == -34) && capacity > 0) {
        const int text = static_cast<int>(std::strlen(answer_.data()));
        const int copied = std::min(text, capacity - 1);
        std::memcpy(answer, answer_.data(), static_cast<std::size_t>(copied));
        answer[copied] = '\0';
        *answerSize = copied;
        if (result > 0 && copied < received)
            NIMBO_NOTE("DeviceCommand got %d more bytes than expected (%s)", received - copied, command);
    }
    if (result > 0 && std::strncmp(answer_.data(), "\r\r>", 3) == 0) {
        NIMBO_NOTE("DeviceCommand: device returned empty answer");
        return -31;
    }
    return result;
}

int NIMBO_Protocol::Exchange(const char* command, char terminator, int timeoutMs, int size, std::string& answer,
                             int& elapsedMs)
{
    std::array<char, kAnswerBufferSize> buffer{};
    int length = std::clamp(size, 1, kAnswerBufferSize);
    const int rc = DeviceCommand(command, terminator, timeoutMs, buffer.data(), &length, &elapsedMs);
    answer.assign(buffer.data(), static_cast<std::size_t>(length));
    return rc;
}

void NIMBO_Protocol::ClearIdentification()
{
    record_.newFirmware = 0;
    record_.loggerType = 0;
    storeText(record_.versionText, "");
    record_.versionNumber = 0;
}

void NIMBO_Protocol::ClearRecord()
{
    record_ = DeviceRecord{};
    resetCount_ = 0;
}

int NIMBO_Protocol::HasRadio() const
{
    if ((record_.trait & Trait::Known) == 0)
        return -1;
    return (record_.trait & Trait::Radio) != 0 ? 1 : 0;
}

int NIMBO_Protocol::HasCellModem() const
{
    if ((record_.trait & Trait::Known) == 0)
        return -1;
    return record_.loggerType == LoggerType::Zr30 && (record_.trait & Trait::CellModem) != 0 ? 1 : 0;
}
