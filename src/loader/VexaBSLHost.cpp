#include "loader/VexaBSLHost.h"

#include "loader/CarriedImage.h"

#include "serial/Timing.h"
#include "serial/VexaLog.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSource = "VexaBSL";

constexpr uint32_t kOpenSettleMs = 1000;      // after opening, before the first word to the device
constexpr uint32_t kBootAnswerMs = 750;       // the application's answer to "boot TURV"
constexpr uint32_t kRetryPauseMs = 175;       // between attempts
constexpr uint32_t kPromptAnswerMs = 100;     // the loader's "$" and "#"
constexpr uint32_t kCheckAnswerMs = 200;      // a running loader's answer to a carriage return
constexpr uint32_t kAttachAnswerMs = 175;     // "#" after "P" when attaching
constexpr uint32_t kDisconnectPauseMs = 100;  // let the port settle after closing
constexpr int kAckWaitMs = 1000;              // a frame's acknowledgement
constexpr int kReplyMax = 20;                 // bytes of a frame's reply we read
constexpr int kDialogueMax = 31;              // bytes of a connection-dialogue reply we read

constexpr const char kBootCommand[] = "boot %s\r";
constexpr const char kBootPassword[] = "TURV";

// A version number framed by plus signs anywhere in the reply, as in "+110+".
bool FindFramedNumber(const char* reply, int& value)
{
    for (const char* p = std::strchr(reply, '+'); p != nullptr; p = std::strchr(p + 1, '+')) {
        int v = 0;
        int used = 0;
        if (std::sscanf(p, "+%d+%n", &v, &used) == 1 && used > 0) {
            value = v;
            return true;
        }
    }
    return false;
}

}  // namespace

#define BSL_LOG(level, ...)                                   \
    do {                                                      \
        if (log_ != nullptr)                                  \
            log_->LogMessage((level), kSource, __VA_ARGS__);  \
    } while (0)

VexaBSLHost::VexaBSLHost(VexaLog* log) : VexaBSLHost(log, vexa::kCarriedImage) {}

VexaBSLHost::VexaBSLHost(VexaLog* log, const vexa::CarriedImage& carried) : VexaSerial(log)
{
    constructorError_ = SetUpCarriedImage(carried);
}

VexaBSLHost::~VexaBSLHost()
{
    BSLDisconnect();
}

int VexaBSLHost::BSLDisconnect()
{
    if (!attached_)
        return 0;
    const int rc = DSClose();
    attached_ = false;
    DSSleep(kDisconnectPauseMs);
    return rc;
}

int VexaBSLHost::BSLConnect(const char* portName, int loaderBaud, bool progress, unsigned tries)
{
    if (portName == nullptr || portName[0] == '\0')
        return -10;
    progress_ = progress;
    tries_ = tries;

    int rc = DSOpen(portName, kApplicationBaud);
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLConnect received error while opening serial port (%d)", rc);
        return rc;
    }
    attached_ = true;
    DSSleep(kOpenSettleMs);

    int result = -22;
    for (unsigned attempt = 0; attempt < tries_; ++attempt) {
        rc = BSLInvocation(loaderBaud);
        if (rc < 0) {
            if (BSLCheck(portName, loaderBaud) != -80) {
                result = rc;
                break;
            }
        }
        char reply[kMinReplyBuffer + 1] = {};
        long elapsed = 0;
        rc = BSLCommand('g', nullptr, 0, '\r', reply, &elapsed);
        if (rc < 0 || std::strstr(reply, "ERROR") != nullptr) {
            result = rc < 0 ? rc : -110;
            DSSleep(kRetryPauseMs);
            continue;
        }
        int version = 0;
        if (FindFramedNumber(reply, version)) {
            loaderVersion_ = version;
            result = version;
            break;
        }
    }

    if (result < 0) {
        BSLDisconnect();
        BSL_LOG(VexaLog::kFailure, "BSLConnect failed to connect to device (error %d)", result);
    } else {
        BSL_LOG(VexaLog::kProgress, "BSLConnect connected to device running VexaBSL version %d", result);
    }
    return result;
}

int VexaBSLHost::Dialogue(const char* text, bool flushFirst, uint32_t answerMs, DialogueReply& reply)
{
    reply.fill('\0');
    if (flushFirst)
        DSFlush(1);
    int rc = DSWrite(text, static_cast<int>(std::strlen(text)));
    if (rc < 0)
        return rc;
    DSSleep(answerMs);
    rc = DSRead(reply.data(), kDialogueMax);
    if (rc < 0)
        return rc;
    reply[static_cast<std::size_t>(rc)] = '\0';
    return rc;
}

int VexaBSLHost::InvocationPhase1(int loaderBaud, unsigned& attempt)
{
    char command[32];
    std::snprintf(command, sizeof command, kBootCommand, kBootPassword);

    int result = 1;
    for (attempt = 1; attempt <= tries_; ++attempt) {
        DialogueReply reply;
        if (loaderBaud != kApplicationBaud)
            DSHostBaud(kApplicationBaud);
        const int rc = Dialogue(command, true, kBootAnswerMs, reply);
        if (rc < 0)
            return rc;
        if (std::strstr(reply.data(), "ERROR") != nullptr) {
            result = -110;
            DSSleep(kRetryPauseMs);
            continue;
        }
        if (std::strstr(reply.data(), "VexaBSL MISSING") != nullptr)
            return -112;
        if (std::strchr(reply.data(), '?') != nullptr)
            return -80;
        if (rc > 0) {
            // An answer without "OK" or "$" keeps what the previous attempt found.
            if (std::strstr(reply.data(), "OK") != nullptr || std::strchr(reply.data(), '$') != nullptr || attempt == 1)
                result = 1;
            return result;
        }
        result = -112;
        DSSleep(kRetryPauseMs);
    }
    // Every attempt used up: the loader is not reached this way.
    return result < 0 ? result : -112;
}

int VexaBSLHost::InvocationPhase2(int loaderBaud, unsigned& attempt)
{
    if (loaderBaud != kApplicationBaud)
        DSHostBaud(loaderBaud);
    int result = -112;
    for (attempt = 1; attempt <= tries_; ++attempt) {
        DialogueReply reply;
        int rc = Dialogue("\r", false, kPromptAnswerMs, reply);
        if (rc < 0)
            return rc;
        if (reply[0] != '$') {
            result = -112;
            continue;
        }
        rc = Dialogue("P", true, kPromptAnswerMs, reply);
        if (rc < 0)
            return rc;
        if (std::strchr(reply.data(), '#') != nullptr)
            return 1;
        result = -110;
        DSSleep(kRetryPauseMs);
    }
    return result;
}

int VexaBSLHost::BSLInvocation(int loaderBaud)
{
    unsigned attempt = 0;
    int result = InvocationPhase1(loaderBaud, attempt);
    if (result > 0)
        result = InvocationPhase2(loaderBaud, attempt);

    if (result == -80) {
        BSL_LOG(VexaLog::kProgress, "BSLInvocation found the VexaBSL already active");
        return 1;
    }
    if (result < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLInvocation failed with error %d", result);
        return result;
    }
    BSL_LOG(VexaLog::kProgress, "BSLInvocation successful (%d tries)", static_cast<int>(attempt));
    return result;
}

int VexaBSLHost::BSLCheck(const char* portName, int loaderBaud)
{
    if (attached_) {
        DSHostBaud(loaderBaud);
    } else {
        const int rc = DSOpen(portName, loaderBaud);
        if (rc < 0) {
            BSL_LOG(VexaLog::kFailure, "BSLCheck received error while opening serial port (%d)", rc);
            return rc;
        }
        attached_ = true;
    }
    DSSleep(kOpenSettleMs);
    DialogueReply reply;
    const int rc = Dialogue("\r", true, kCheckAnswerMs, reply);
    if (rc < 0)
        return rc;
    if (std::strchr(reply.data(), '?') != nullptr) {
        BSL_LOG(VexaLog::kProgress, "BSLCheck found the VexaBSL already active");
        return -80;
    }
    if (std::strchr(reply.data(), '$') != nullptr) {
        BSL_LOG(VexaLog::kProgress, "BSLCheck found the VexaBSL waiting for a connection");
        return -81;
    }
    BSL_LOG(VexaLog::kVerbose, "BSLCheck didn't get a response from the VexaBSL");
    return -21;
}

int VexaBSLHost::BSLAttach()
{
    int result = -22;
    unsigned attempt = 1;
    for (; attempt <= tries_; ++attempt) {
        DialogueReply reply;
        int rc = Dialogue("\r", true, kCheckAnswerMs, reply);
        if (rc < 0) {
            result = rc;
            break;
        }
        if (std::strstr(reply.data(), "?\r") != nullptr) {
            result = -80;
            break;
        }
        rc = Dialogue("P", true, kAttachAnswerMs, reply);
        if (rc < 0) {
            result = rc;
            break;
        }
        if (reply[0] == '#') {
            result = 1;
            break;
        }
        result = -110;
        DSSleep(kRetryPauseMs);
    }

    if (result == -80) {
        BSL_LOG(VexaLog::kProgress, "BSLAttach found the VexaBSL already active");
        return 1;
    }
    if (result < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLAttach failed with error %d", result);
        return result;
    }
    BSL_LOG(VexaLog::kProgress, "BSLAttach successful (%d tries)", static_cast<int>(attempt));
    return result;
}

int VexaBSLHost::BSLHandOff(vexa::PlatformPort* port, char* readBuffer, const char* portName, bool progress,
                            unsigned tries)
{
    if (port == nullptr || readBuffer == nullptr || portName == nullptr) {
        BSL_LOG(VexaLog::kFailure, "BSLHandOff called with some NULL parameters");
        return -11;
    }
    AdoptPort(port, readBuffer, portName, kApplicationBaud);
    progress_ = progress;
    tries_ = tries == 0 ? 3 : tries;
    attached_ = true;
    return 1;
}

int VexaBSLHost::BSLRelease()
{
    ForgetPort();
    attached_ = false;
    return 1;
}

int VexaBSLHost::BSLCommand(char command, const char* payload, int payloadLength, char endChar, char* reply,
                            long* elapsedMs)
{
    if (elapsedMs != nullptr)
        *elapsedMs = 0;
    if (!attached_)
        return -21;
    if (payloadLength > kMaxPayload || payloadLength < 0)
        return -11;
    if (reply == nullptr || ((payload == nullptr || payloadLength == 0) && command != 'g'))
        return -10;
    return SendFrame(command, payload, payload != nullptr ? payloadLength : 0, endChar, reply, elapsedMs);
}

int VexaBSLHost::BSLCommandValues(char command, const uint32_t* values, int count, char endChar, char* reply,
                                  long* elapsedMs, bool fiveDigits)
{
    if (elapsedMs != nullptr)
        *elapsedMs = 0;
    if (count > kMaxValues || count < 0)
        return -11;
    if (!attached_)
        return -21;
    if (reply == nullptr || values == nullptr || count == 0)
        return -10;
    char* out = block_.data();
    int length = 0;
    for (int i = 0; i < count; ++i) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, fiveDigits ? "%05X" : "%04X", values[i]);
        if (n < 0 || length + n > kMaxPayload)
            return -11;
        std::memcpy(out + length, digits, static_cast<std::size_t>(n));
        length += n;
    }
    return SendFrame(command, out, length, endChar, reply, elapsedMs);
}

int VexaBSLHost::SendFrame(char command, const char* payload, int payloadLength, char endChar, char* reply,
                           long* elapsedMs)
{
    // <command><payload>.<checksum>\r; the checksum counts '.' (46), the command and the payload,
    // each character as a signed byte, modulo 0xFFFF.
    long sum = 46 + static_cast<signed char>(command);
    char* frame = frame_.data();
    int length = 0;
    frame[length++] = command;
    for (int i = 0; i < payloadLength; ++i) {
        frame[length++] = payload[i];
        sum += static_cast<signed char>(payload[i]);
    }
    sum %= 65535;
    if (sum < 0)
        sum += 65535;
    length += std::snprintf(frame + length, frame_.size() - static_cast<std::size_t>(length), ".%04lX\r", sum);

    DSFlush(1);
    const uint32_t start = DSTickMs();
    int rc = DSWrite(frame, length);
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLCommand got unexpected response (%d) from DCommWrite", rc);
        return rc;
    }
    rc = DSWait(kAckWaitMs, endChar);
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLCommand got unexpected response (%d) from DCommWait", rc);
        return rc;
    }
    rc = DSRead(reply, kReplyMax);
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLCommand got unexpected response (%d) from DCommRead", rc);
        return rc;
    }
    reply[rc] = '\0';
    if (elapsedMs != nullptr)
        *elapsedMs = static_cast<long>(DSTickMs() - start);
    BSL_LOG(VexaLog::kVerbose, "BSLCommand '%c' (%d characters) answered \"%s\" (%ld ms)", command, payloadLength,
            reply, elapsedMs != nullptr ? *elapsedMs : 0L);
    if (rc == 0)
        return -21;
    if (reply[0] == '+' || reply[1] == '+')
        return rc;
    return -1;
}
