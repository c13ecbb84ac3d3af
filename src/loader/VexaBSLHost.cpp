/*
 * Handles the serial conversation with the device's loader: opening or adopting a port, getting
 * the application to start the loader, detecting a loader that already runs, and sending
 * checksummed command frames. BSLConnect opens the port at the application baud and calls
 * ReachLoader. ReachLoader repeats BSLInvocation (a boot request, then the "$" prompt and the "P"
 * handshake at the loader baud), falls back to BSLCheck, and asks for the version with "g". Short
 * text exchanges go through Dialogue, which waits a fixed time and reads whatever has arrived.
 * Frames go through BSLCommand or BSLCommandValues into SendFrame, which send nothing unless
 * attached_ is set.
 */
#include "loader/VexaBSLHost.h"

#include "loader/CarriedImage.h"

#include "serial/Timing.h"
#include "serial/VexaLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace bsl = vexa::bsl;
namespace status = vexa::status;

namespace {

constexpr const char kLogSource[] = "VexaBSL";

constexpr uint32_t kOpenSettleMs = 1000;      // after opening, before the first word to the device
constexpr uint32_t kBootAnswerMs = 750;       // the application's answer to "boot TURV"
constexpr uint32_t kPromptAnswerMs = 100;     // the loader's "$" and "#"
constexpr uint32_t kCheckAnswerMs = 200;      // a running loader's answer to a carriage return
constexpr uint32_t kAttachAnswerMs = 175;     // "#" after "P" when attaching
constexpr uint32_t kDisconnectPauseMs = 100;  // let the port settle after closing
constexpr int kAckWaitMs = 1000;              // a frame's acknowledgement
constexpr int kReplyMax = 20;                 // bytes of a frame's reply we read
constexpr int kDialogueMax = 31;              // bytes of a connection-dialogue reply we read
// A frame's checksum: the code of its "." plus every character before it, modulo 0xFFFF (not 0x10000).
constexpr long kChecksumSeed = '.';
// With the seed of 46, a bare "g" frame sums to 46 + 103 = 149 and goes out as "g.0095\r". A total
// of exactly 0xFFFF becomes 0000.
constexpr long kChecksumModulus = 0xFFFF;

constexpr const char kBootCommand[] = "boot %s\r";
constexpr const char kBootPassword[] = "TURV";

// A version number framed by plus signs anywhere in the reply, as in "+110+".
bool FindFramedNumber(const char* reply, int& value)
{
    // Each "+" is tried in turn. The %n after the closing "+" is only reached when that "+" is
    // present, so "+12" alone is skipped. For "++110+", the first "+" fails and the second yields
    // 110.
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

std::string Formatted(const char* format, va_list args) VEXA_PRINTF_FORMAT(1, 0);
std::string Formatted(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    // The measuring call consumes a copy of the list, so `args` is still usable for the second
    // call. Passing size + 1 lets vsnprintf put its terminating NUL in the string's own terminator
    // slot. A negative or zero length gives an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

void VexaBSLHost::LogLine(uint32_t level, const char* format, ...) const
{
    // Returns before any formatting when the level is filtered out. The finished text is passed as
    // an argument to "%s", so percent signs in port or device text are never read as a format.
    if (log_ == nullptr || level > log_->Level())
        return;
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    log_->LogMessage(level, kLogSource, "%s", text.c_str());
}

void VexaBSLHost::LogPortLine(uint32_t level, const char* format, ...) const
{
    if (log_ == nullptr || level > log_->Level())
        return;
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    // The port name is appended only when one is set.
    if (PortName()[0] == '\0')
        log_->LogMessage(level, kLogSource, "%s", text.c_str());
    else
        log_->LogMessage(level, kLogSource, "%s on %s", text.c_str(), PortName());
}

VexaBSLHost::VexaBSLHost(VexaLog* log) : VexaBSLHost(log, vexa::kCarriedImage) {}

VexaBSLHost::VexaBSLHost(VexaLog* log, const vexa::CarriedImage& carried) : VexaSerial(log)
{
    // A constructor cannot return a code, so the carried-image setup result is kept for later.
    constructorError_ = SetUpCarriedImage(carried);
}

VexaBSLHost::~VexaBSLHost()
{
    BSLDisconnect();
}

int VexaBSLHost::BSLDisconnect()
{
    // attached_ is cleared even when DSClose fails, so the destructor and later calls do not close
    // the port again.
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
        return status::kMissingArgument;
    progress_ = progress;
    tries_ = tries;

    // The application is always addressed at its own baud; the one-second pause comes before the
    // first word is written.
    const int rc = DSOpen(portName, kApplicationBaud);
    if (rc < 0) {
        LogPortLine(VexaLog::kFailure, "BSLConnect received error while opening serial port (%d)", rc);
        return rc;
    }
    attached_ = true;
    DSSleep(kOpenSettleMs);

    const int result = ReachLoader(portName, loaderBaud);
    if (result < 0) {
        BSLDisconnect();
        LogPortLine(VexaLog::kFailure, "BSLConnect failed to connect to device (error %d)", result);
    } else {
        LogPortLine(VexaLog::kProgress, "BSLConnect connected to device running VexaBSL version %d", result);
    }
    return result;
}

int VexaBSLHost::ReachLoader(const char* portName, int loaderBaud)
{
    int result = status::kSilent;
    // With tries_ at 0, no attempt is made and kSilent is returned. A failed invitation is
    // forgiven only when BSLCheck sees a running loader; otherwise the invitation's own code is
    // returned. An acknowledged "g" reply without a "+number+" tries again without a pause.
    for (unsigned attempt = 0; attempt < tries_; ++attempt) {
        // A loader that did not take the invitation may be running already.
        const int invited = BSLInvocation(loaderBaud);
        if (invited < 0 && BSLCheck(portName, loaderBaud) != status::kLoaderRunning)
            return invited;
        char reply[kMinReplyBuffer + 1] = {};
        long elapsed = 0;
        const int rc = BSLCommand('g', nullptr, 0, '\r', reply, &elapsed);
        if (rc < 0 || std::strstr(reply, "ERROR") != nullptr) {
            result = rc < 0 ? rc : bsl::kNotConnected;
            DSSleep(kRetryPauseMs);
            continue;
        }
        int version = 0;
        if (FindFramedNumber(reply, version)) {
            loaderVersion_ = version;
            return version;
        }
    }
    return result;
}

int VexaBSLHost::Dialogue(const char* text, BeforeWrite before, uint32_t answerMs, DialogueReply& reply)
{
    // The reply is zeroed and then read after a fixed wait, with no end character, so a slow
    // answer can be cut short. DSRead is limited to kDialogueMax, so the terminator lands at index
    // kDialogueMax at most.
    reply.fill('\0');
    if (before == BeforeWrite::kDiscardInput)
        DSFlush(FlushMode::kDiscardReceived);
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

    int result = status::kOk;
    for (attempt = 1; attempt <= tries_; ++attempt) {
        DialogueReply reply;
        // An earlier round may have left the host at the loader baud (InvocationPhase2 and
        // BSLCheck switch to it), so each boot request goes out at the application baud.
        if (loaderBaud != kApplicationBaud)
            DSHostBaud(kApplicationBaud);
        const int rc = Dialogue(command, BeforeWrite::kDiscardInput, kBootAnswerMs, reply);
        if (rc < 0)
            return rc;
        if (std::strstr(reply.data(), "ERROR") != nullptr) {
            result = bsl::kNotConnected;
            DSSleep(kRetryPauseMs);
            continue;
        }
        if (std::strstr(reply.data(), "VexaBSL MISSING") != nullptr)
            return status::kNoLoader;
        if (std::strchr(reply.data(), '?') != nullptr)
            return status::kLoaderRunning;  // the loader itself heard "boot" and did not know it
        // Example: attempt 1 gets "ERROR" (-110), then attempt 2 gets some text with neither "OK"
        // nor "$". Attempt 2 returns -110. On the first attempt, any non-empty answer counts as
        // success.
        if (rc > 0) {
            // An answer without "OK" or "$" keeps what the previous attempt found.
            if (std::strstr(reply.data(), "OK") != nullptr || std::strchr(reply.data(), '$') != nullptr || attempt == 1)
                result = status::kOk;
            return result;
        }
        // A silent device is retried after a pause, and silence on every attempt ends as
        // kNoLoader.
        result = status::kNoLoader;
        DSSleep(kRetryPauseMs);
    }
    // Every attempt used up: the loader is not reached this way.
    return result < 0 ? result : status::kNoLoader;
}

int VexaBSLHost::InvocationPhase2(int loaderBaud, unsigned& attempt)
{
    if (loaderBaud != kApplicationBaud)
        DSHostBaud(loaderBaud);
    int result = status::kNoLoader;
    for (attempt = 1; attempt <= tries_; ++attempt) {
        DialogueReply reply;
        // Input is kept, so the read also returns what arrived after the boot exchange. A reply
        // that does not start with "$" is retried at once, without a pause.
        int rc = Dialogue("\r", BeforeWrite::kKeepInput, kPromptAnswerMs, reply);
        if (rc < 0)
            return rc;
        if (reply[0] != '$') {
            result = status::kNoLoader;
            continue;
        }
        rc = Dialogue("P", BeforeWrite::kDiscardInput, kPromptAnswerMs, reply);
        if (rc < 0)
            return rc;
        if (std::strchr(reply.data(), '#') != nullptr)
            return status::kOk;
        result = bsl::kNotConnected;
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

    // A kLoaderRunning result from the first phase skips the second phase and counts as success.
    // The logged try count is the count of whichever phase ran last.
    if (result == status::kLoaderRunning) {
        LogPortLine(VexaLog::kProgress, "BSLInvocation found the VexaBSL already active");
        return status::kOk;
    }
    if (result < 0) {
        LogPortLine(VexaLog::kFailure, "BSLInvocation failed with error %d", result);
        return result;
    }
    LogPortLine(VexaLog::kProgress, "BSLInvocation successful (%d tries)", static_cast<int>(attempt));
    return result;
}

int VexaBSLHost::BSLCheck(const char* portName, int loaderBaud)
{
    // BSLCheck can open the port itself, at the loader baud. Its states come back as negative
    // codes, and ReachLoader compares against those codes.
    if (attached_) {
        DSHostBaud(loaderBaud);
    } else {
        const int rc = DSOpen(portName, loaderBaud);
        if (rc < 0) {
            LogPortLine(VexaLog::kFailure, "BSLCheck received error while opening serial port (%d)", rc);
            return rc;
        }
        attached_ = true;
    }
    DSSleep(kOpenSettleMs);
    DialogueReply reply;
    const int rc = Dialogue("\r", BeforeWrite::kDiscardInput, kCheckAnswerMs, reply);
    if (rc < 0)
        return rc;
    // "?" is tested first, so a reply that holds both "?" and "$" counts as running.
    if (std::strchr(reply.data(), '?') != nullptr) {
        LogPortLine(VexaLog::kProgress, "BSLCheck found the VexaBSL already active");
        return status::kLoaderRunning;
    }
    if (std::strchr(reply.data(), '$') != nullptr) {
        LogPortLine(VexaLog::kProgress, "BSLCheck found the VexaBSL waiting for a connection");
        return status::kLoaderWaiting;
    }
    LogPortLine(VexaLog::kVerbose, "BSLCheck didn't get a response from the VexaBSL");
    return status::kNoAnswer;
}

int VexaBSLHost::BSLAttach()
{
    int result = status::kSilent;
    unsigned attempt = 1;
    for (; attempt <= tries_; ++attempt) {
        DialogueReply reply;
        int rc = Dialogue("\r", BeforeWrite::kDiscardInput, kCheckAnswerMs, reply);
        if (rc < 0) {
            result = rc;
            break;
        }
        // This check looks for "?" followed by a carriage return, while the "P" answer must begin
        // with "#". BSLInvocation accepts a "#" anywhere in its reply.
        if (std::strstr(reply.data(), "?\r") != nullptr) {
            result = status::kLoaderRunning;
            break;
        }
        rc = Dialogue("P", BeforeWrite::kDiscardInput, kAttachAnswerMs, reply);
        if (rc < 0) {
            result = rc;
            break;
        }
        if (reply[0] == '#') {
            result = status::kOk;
            break;
        }
        result = bsl::kNotConnected;
        DSSleep(kRetryPauseMs);
    }

    if (result == status::kLoaderRunning) {
        LogPortLine(VexaLog::kProgress, "BSLAttach found the VexaBSL already active");
        return status::kOk;
    }
    if (result < 0) {
        LogPortLine(VexaLog::kFailure, "BSLAttach failed with error %d", result);
        return result;
    }
    LogPortLine(VexaLog::kProgress, "BSLAttach successful (%d tries)", static_cast<int>(attempt));
    return result;
}

int VexaBSLHost::BSLHandOff(vexa::PlatformPort* port, char* readBuffer, const char* portName, bool progress,
                            unsigned tries)
{
    if (port == nullptr || readBuffer == nullptr || portName == nullptr) {
        // No port is adopted: the line names none.
        LogLine(VexaLog::kFailure, "BSLHandOff called with some NULL parameters");
        return status::kOutOfRange;
    }
    AdoptPort(port, readBuffer, portName, kApplicationBaud);
    progress_ = progress;
    // A tries value of 0 becomes kDefaultTries here, unlike BSLConnect, which stores it unchanged.
    // Nothing is sent to the device.
    tries_ = tries == 0 ? kDefaultTries : tries;
    attached_ = true;
    return status::kOk;
}

int VexaBSLHost::BSLRelease()
{
    // DSClose is not called and there is no settling pause.
    ForgetPort();
    attached_ = false;
    return status::kOk;
}

int VexaBSLHost::BSLCommand(char command, const char* payload, int payloadLength, char endChar, char* reply,
                            long* elapsedMs)
{
    if (elapsedMs != nullptr)
        *elapsedMs = 0;
    // Only "g" may go without a payload. A "g" with a null payload is sent with length 0, whatever
    // length was given.
    if (!attached_)
        return status::kNoAnswer;
    if (payloadLength > kMaxPayload || payloadLength < 0)
        return status::kOutOfRange;
    if (reply == nullptr || ((payload == nullptr || payloadLength == 0) && command != 'g'))
        return status::kMissingArgument;
    return SendFrame(command, payload, payload != nullptr ? payloadLength : 0, endChar, reply, elapsedMs);
}

int VexaBSLHost::BSLCommandValues(char command, const uint32_t* values, int count, char endChar, char* reply,
                                  long* elapsedMs, AddressDigits digits)
{
    if (elapsedMs != nullptr)
        *elapsedMs = 0;
    if (count > kMaxValues || count < 0)
        return status::kOutOfRange;
    if (!attached_)
        return status::kNoAnswer;
    if (reply == nullptr || values == nullptr || count == 0)
        return status::kMissingArgument;
    // The payload is built in block_, which overwrites whatever it held. For example, sixteen
    // vectors with four digits each make 64 characters.
    char* out = block_.data();
    int length = 0;
    for (int i = 0; i < count; ++i) {
        char text[16];
        const int n = std::snprintf(text, sizeof text, digits == AddressDigits::kFive ? "%05X" : "%04X", values[i]);
        if (n < 0 || length + n > kMaxPayload)
            return status::kOutOfRange;
        std::memcpy(out + length, text, static_cast<std::size_t>(n));
        length += n;
    }
    return SendFrame(command, out, length, endChar, reply, elapsedMs);
}

int VexaBSLHost::SendFrame(char command, const char* payload, int payloadLength, char endChar, char* reply,
                           long* elapsedMs)
{
    // <command><payload>.<checksum>\r; every character counts as a signed byte.
    long sum = kChecksumSeed + static_cast<signed char>(command);
    char* frame = frame_.data();
    int length = 0;
    frame[length++] = command;
    for (int i = 0; i < payloadLength; ++i) {
        frame[length++] = payload[i];
        sum += static_cast<signed char>(payload[i]);
    }
    sum %= kChecksumModulus;
    if (sum < 0)
        sum += kChecksumModulus;
    length += std::snprintf(frame + length, frame_.size() - static_cast<std::size_t>(length), ".%04lX\r", sum);

    // Input received before the write is discarded, so the reply holds only what arrived after
    // this frame. The elapsed time runs from the write to the end of the read.
    DSFlush(FlushMode::kDiscardReceived);
    const uint32_t start = DSTickMs();
    int rc = DSWrite(frame, length);
    if (rc < 0) {
        LogPortLine(VexaLog::kFailure, "BSLCommand got unexpected response (%d) from DCommWrite", rc);
        return rc;
    }
    rc = DSWait(kAckWaitMs, endChar);
    if (rc < 0) {
        LogPortLine(VexaLog::kFailure, "BSLCommand got unexpected response (%d) from DCommWait", rc);
        return rc;
    }
    rc = DSRead(reply, kReplyMax);
    if (rc < 0) {
        LogPortLine(VexaLog::kFailure, "BSLCommand got unexpected response (%d) from DCommRead", rc);
        return rc;
    }
    reply[rc] = '\0';
    if (elapsedMs != nullptr)
        *elapsedMs = static_cast<long>(DSTickMs() - start);
    LogPortLine(VexaLog::kVerbose, "BSLCommand '%c' (%d characters) answered \"%s\" (%ld ms)", command,
                payloadLength, reply, elapsedMs != nullptr ? *elapsedMs : 0L);
    // A "+" as the first or second character acknowledges the frame, and the byte count read is
    // returned. With a one-byte reply, reply[1] is the terminator just written.
    if (rc == 0)
        return status::kNoAnswer;
    if (reply[0] == '+' || reply[1] == '+')
        return rc;
    return bsl::kNotAcknowledged;
}
