#include "sdi12/VexaSDI12.h"

#include "device/NIMBO_Protocol.h"
#include "sdi12/SDILog.h"
#include "sdi12/SDIStatus.h"
#include "sdi12/SDIReplies.h"
#include "sdi12/SensorTables.h"
#include "serial/Timing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace vexa::sdi;
using namespace vexa::status;

namespace {

// The comm device turns this character into an SDI-12 break that wakes the sensor.
constexpr char kWake[] = "|";
constexpr uint32_t kWakePauseMs = 175;         // from the break to the command
constexpr int kRecoveryBreaks = 3;
constexpr uint32_t kRecoveryBreakPauseMs = 30;  // after each break of the recovery
constexpr int kRecoveryQueryTimeoutMs = 500;    // for the reply to "?!"
constexpr char kQuery[] = "?!";

}  // namespace

VexaSDI12::VexaSDI12(VexaLog* log, NIMBO_Protocol* device) : log_(log), device_(device) {}

int VexaSDI12::ReadReply(int timeoutMs)
{
    int rc = device_->DSWait(timeoutMs, '\r');
    if (rc < 0) {
        SDI_NOTE("SDISendCommand got unexpected response (%d) from DCommWait", rc);
        return rc;
    }
    rc = device_->DSRead(response_.data(), kReplyCapacity);
    if (rc < 0) {
        SDI_NOTE("SDISendCommand got unexpected response (%d) from DCommRead", rc);
        return rc;
    }
    response_[static_cast<std::size_t>(rc)] = '\0';
    return rc;
}

// Breaks, then asks whoever is on the line for its address: is a sensor there at all?
int VexaSDI12::Recover()
{
    for (int i = 0; i < kRecoveryBreaks; ++i) {
        const int rc = device_->DSWrite(kWake, 1);
        if (rc < 0) {
            SDI_NOTE("SDISendCommand got unexpected response (%d) from DCommWrite", rc);
            return rc;
        }
        DSSleep(kRecoveryBreakPauseMs);
    }
    device_->DSFlush(FlushMode::kDiscardReceived);
    response_[0] = '\0';
    const int rc = device_->DSWrite(kQuery, static_cast<int>(sizeof kQuery - 1));
    if (rc < 0) {
        SDI_NOTE("SDISendCommand got unexpected response (%d) from DCommWrite", rc);
        return rc;
    }
    return ReadReply(kRecoveryQueryTimeoutMs);
}

int VexaSDI12::SDISendCommand(const char* command, char* reply, int* replySize, int* elapsedMs)
{
    const uint32_t start = DSTickMs();
    const int capacity = reply != nullptr && replySize != nullptr ? *replySize : 0;
    if (capacity > 0)
        reply[0] = '\0';
    if (replySize != nullptr)
        *replySize = 0;
    if (elapsedMs != nullptr)
        *elapsedMs = 0;
    if (command == nullptr || command[0] == '\0' || device_ == nullptr)
        return kMissingArgument;

    const int length = static_cast<int>(std::strlen(command));
    bool wake = true;
    bool answered = false;
    int result = kOk;
    int received = 0;
    for (uint32_t attempt = 0; attempt < attempts_; ++attempt) {
        if (wake) {
            const int rc = device_->DSWrite(kWake, 1);
            if (rc < 0) {
                SDI_NOTE("SDISendCommand got unexpected response (%d) from DCommWrite", rc);
                result = rc;
                break;
            }
            DSSleep(kWakePauseMs);
            device_->DSFlush(FlushMode::kDiscardReceived);
            response_[0] = '\0';
        }
        int rc = device_->DSWrite(command, length);
        if (rc < 0) {
            SDI_NOTE("SDISendCommand got unexpected response (%d) from DCommWrite", rc);
            result = rc;
            break;
        }
        SDI_NOTE("SDISendCommand sent \"%s\"", command);
        rc = ReadReply(static_cast<int>(std::min<uint32_t>(timeoutMs_, INT32_MAX)));
        if (rc < 0) {
            result = rc;
            break;
        }
        if (rc > 0) {
            // A reply cut short of its carriage return is still the sensor's reply.
            received = rc;
            const std::string_view line = vexa::sdi12::LineOf(response_.data());
            SDI_NOTE("SDISendCommand recieved \"%.*s\"", static_cast<int>(line.size()), line.data());
            result = kOk;
            answered = true;
            break;
        }
        if (attempt == 1)
            result = kSilent;
        rc = Recover();
        if (rc <= 0) {
            result = rc < 0 ? rc : kNoAnswer;
            break;
        }
        // Someone answered "?!": try again, with the break before the command every other time.
        wake = !wake;
    }
    // The "?!" reply only shows that a sensor is there; it is never the command's reply.
    if (!answered && result > 0)
        result = kSilent;
    if (elapsedMs != nullptr)
        *elapsedMs = static_cast<int>(DSTickMs() - start);
    if (result < 0)
        return result;
    if (capacity > 0)
        *replySize = CopyReply(command, reply, capacity, received);
    return received;
}

// The reply into the caller's buffer, cut to its capacity; the count of characters copied.
int VexaSDI12::CopyReply(const char* command, char* reply, int capacity, int received)
{
    const int text = static_cast<int>(std::strlen(response_.data()));
    const int copied = std::min(text, capacity - 1);
    std::memcpy(reply, response_.data(), static_cast<std::size_t>(copied));
    reply[copied] = '\0';
    if (copied < received)
        SDI_NOTE("DeviceCommand got %d more bytes than expected (%s)", received - copied, command);
    return copied;
}

int VexaSDI12::Exchange(const char* command, std::string& reply)
{
    std::array<char, kReplyCapacity + 1> buffer{};
    int size = static_cast<int>(buffer.size());
    int elapsed = 0;
    const int rc = SDISendCommand(command, buffer.data(), &size, &elapsed);
    reply.assign(buffer.data(), static_cast<std::size_t>(size));
    return rc;
}

VexaSDI12::WriteOutcome VexaSDI12::WriteConfirmed(const std::string& command)
{
    // Up to `attempts` sends until a reply holds "OK". An "ERROR" reply makes it kDeviceError, a reply
    // without either kSilent; when the last exchange itself failed, its code wins.
    WriteOutcome out{kNothingToDo, 0};
    int last = 0;
    for (uint32_t i = 0; i < attempts_; ++i) {
        std::string reply;
        last = Exchange(command.c_str(), reply);
        if (last > 0 && reply.find("OK") != std::string::npos) {
            out.result = kOk;
            return out;
        }
        if (last > 0 && reply.find("ERROR") != std::string::npos)
            out.result = kDeviceError;
        if (out.result == kNothingToDo)
            out.result = kSilent;
    }
    if (last < 0) {
        out.lastError = last;
        out.result = last;
    }
    return out;
}

int VexaSDI12::SensorName(uint32_t code, char* name, int capacity)
{
    if (name == nullptr || capacity <= 0)
        return kMissingArgument;
    const std::string_view known = vexa::sdi12::SensorTypeName(code);
    if (known.empty())
        std::snprintf(name, static_cast<std::size_t>(capacity), "Unknown Sensor (type %u)", code);
    else
        std::snprintf(name, static_cast<std::size_t>(capacity), "%.*s", static_cast<int>(known.size()), known.data());
    return kOk;
}

std::string VexaSDI12::SensorName(uint32_t code)
{
    std::array<char, kSensorNameSize> name{};
    SensorName(code, name.data(), static_cast<int>(name.size()));
    return name.data();
}
