/*
 * Carries the updater's serial traffic over a PlatformPort from MakePlatformPort, either owned
 * here or adopted from another object. DSOpen opens and configures the line and prepares a
 * zero-terminated receive buffer; DSWait fills that buffer until an expected character arrives and
 * marks it pending, and DSRead hands buffered text out before reading more from the platform. A
 * buffer is freed only when this object allocated it, so a lent one outlives AdoptPort and
 * ForgetPort. Failures are logged through the optional VexaLog by VEXA_LOG, which does nothing
 * without a log.
 */
#include "serial/VexaSerial.h"

#include "serial/Clock.h"
#include "serial/Timing.h"
#include "serial/VexaLog.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace status = vexa::status;

namespace {

constexpr uint32_t kReopenPauseMs = 100;  // after closing a port that was still held, before reopening
// After this many empty reads a long wait pauses between polls instead of spinning.
constexpr int kEmptyReadsBeforePause = 5;
constexpr int kPauseAboveTimeoutMs = 400;
constexpr uint32_t kPollPauseMs = 200;
constexpr uint32_t kMessagePeriodMs = 50;  // window messages go through at least this often while reading

}  // namespace

#define VEXA_LOG(level, source, ...)                                  \
    do {                                                              \
        if (log_ != nullptr)                                          \
            log_->LogMessage((level), (source), __VA_ARGS__);         \
    } while (0)

VexaSerial::VexaSerial(VexaLog* log) : log_(log) {}

VexaSerial::~VexaSerial()
{
    // Closing releases an owned buffer; ReleaseBuffer then only forgets a lent one, since it
    // deletes only when bufferOwned_ is set.
    DSClose();
    ReleaseBuffer();
}

const char* VexaSerial::Source() const
{
    // name_ is filled with zeros and copied with one byte to spare, so data() is always a
    // terminated string.
    return name_[0] != '\0' ? name_.data() : "VexaSerial";
}

void VexaSerial::ReleaseBuffer()
{
    if (bufferOwned_)
        delete[] readBuffer_;
    readBuffer_ = nullptr;
    bufferOwned_ = false;
    dataPending_ = false;
}

int VexaSerial::DSOpen(const char* portName, int baud)
{
    // A held port is closed first and 100 ms pass before the new open.
    if (port_ != nullptr) {
        VEXA_LOG(VexaLog::kTrace, "VexaSerial", "DSOpen found port \"%d\" already open",
                 static_cast<int>(reinterpret_cast<uintptr_t>(port_) & 0x7FFFFFFF));
        DSClose();
        vexa::CurrentClock().SleepUs(uint64_t{kReopenPauseMs} * 1000);
    }
    name_.fill('\0');
    // Names longer than 63 bytes are cut; the last byte of name_ stays zero.
    if (portName != nullptr)
        std::strncpy(name_.data(), portName, name_.size() - 1);

    std::unique_ptr<vexa::PlatformPort> port = vexa::MakePlatformPort(name_.data());
    // A factory that yields no port gives the same code as a port that does not exist.
    int rc = port ? port->Open(name_.data()) : -vexa::PlatformError::FileNotFound;
    if (rc < 0) {
        VEXA_LOG(VexaLog::kFailure, Source(), "DSOpen failed to open comm port (error %d)", -rc);
        return rc;
    }
    // The port is kept only after a successful open; a failed configure below leaves it open and
    // held, so a later DSClose or DSOpen still closes it.
    ownedPort_ = std::move(port);
    port_ = ownedPort_.get();

    const int rate = baud == 0 ? kDefaultBaud : baud;
    rc = port_->Configure(rate);
    if (rc < 0) {
        VEXA_LOG(VexaLog::kFailure, Source(), "DSOpen failed to apply DCB on comm port (error %d)", -rc);
        return rc;
    }
    // baud_ changes only after configuration succeeds; DSHostBaud compares against it.
    baud_ = rate;
    // A line without modem lines (a pty, some adapters) refuses DTR; the data path still works.
    rc = port_->SetDtr(true);
    if (rc < 0)
        VEXA_LOG(VexaLog::kTrace, Source(), "DSOpen could not raise DTR (error %d)", -rc);

    // A buffer already present, such as one adopted from a lender, is reused; a failed allocation
    // returns -60 with the port left open.
    if (readBuffer_ == nullptr) {
        readBuffer_ = new (std::nothrow) char[kReadBufferSize];
        if (readBuffer_ == nullptr)
            return status::kOutOfMemory;
        bufferOwned_ = true;
    }
    // Zeroing empties the text, since DSRead measures buffered data with strlen.
    std::memset(readBuffer_, 0, kReadBufferSize);
    dataPending_ = false;
    VEXA_LOG(VexaLog::kVerbose, Source(), "DSOpen successfully opened and configured comm port at %d baud", rate);
    return status::kOk;
}

int VexaSerial::DSClose()
{
    if (port_ == nullptr)
        return 0;
    port_->SetDtr(false);
    const int rc = port_->Close();
    port_ = nullptr;
    ownedPort_.reset();
    if (bufferOwned_)
        ReleaseBuffer();
    if (rc < 0) {
        VEXA_LOG(VexaLog::kFailure, Source(), "DSClose failed to close comm port (error %d)", -rc);
        return rc;
    }
    VEXA_LOG(VexaLog::kVerbose, Source(), "DSClose closed comm port");
    return status::kOk;
}

int VexaSerial::DSRead(char* dst, int maxCount, int* delivered)
{
    int count = 0;
    if (delivered != nullptr)
        *delivered = 0;
    if (readBuffer_ == nullptr)
        return status::kOutOfMemory;
    if (dst == nullptr || maxCount <= 0)
        return 0;

    // Text left by DSWait goes out first; strlen measures it, so buffered data ends at its first
    // zero byte.
    const std::size_t buffered = std::strlen(readBuffer_);
    if (buffered > 0) {
        count = static_cast<int>(buffered);
        // With 30 buffered bytes and maxCount 10, 10 are copied and the pending flag makes the
        // call return 10 without touching the port.
        if (count > maxCount) {
            count = maxCount;  // the rest of the buffered text is dropped
            dataPending_ = true;
        }
        std::memcpy(dst, readBuffer_, static_cast<std::size_t>(count));
        readBuffer_[0] = '\0';
        VEXA_LOG(VexaLog::kTrace, Source(), "DSRead read %d bytes from gReadBuffer", count);
    }
    if (delivered != nullptr)
        *delivered = count;
    // A pending flag, set by DSWait on finding its character or just above, limits this call to
    // buffered text and is cleared for the next one.
    if (dataPending_) {
        dataPending_ = false;
        return count;
    }
    if (port_ == nullptr) {
        VEXA_LOG(VexaLog::kFailure, "VexaSerial", "DSRead tried to read from a closed port");
        return status::kNoAnswer;
    }
    if (count >= maxCount)
        return count;
    // The platform read appends after the buffered part and waits at most 100 ms for its first
    // byte.
    const int got = port_->Read(dst + count, static_cast<std::size_t>(maxCount - count), kReadFirstByteWaitMs);
    if (got < 0) {
        VEXA_LOG(VexaLog::kFailure, Source(), "DSRead ReadFile failed (error %d)", -got);
        return status::kNoAnswer;
    }
    count += got;
    if (delivered != nullptr)
        *delivered = count;
    // "btyes" is the maker's own spelling of this line, kept on purpose.
    VEXA_LOG(VexaLog::kTrace, Source(), "DSRead read %d btyes", count);
    return count;
}

int VexaSerial::DSWrite(const char* src, int count, int* written)
{
    if (written != nullptr)
        *written = 0;
    if (port_ == nullptr) {
        VEXA_LOG(VexaLog::kFailure, "VexaSerial", "DSWrite tried to write to a closed port");
        return status::kNoAnswer;
    }
    // The closed-port check comes first, so even an empty write on a closed port gives -21.
    if (src == nullptr || count <= 0)
        return 0;
    const int rc = port_->Write(src, static_cast<std::size_t>(count));
    if (rc < 0) {
        VEXA_LOG(VexaLog::kFailure, Source(), "DSWrite WriteFile failed (error %d)", -rc);
        return status::kNoAnswer;
    }
    if (written != nullptr)
        *written = rc;
    VEXA_LOG(VexaLog::kTrace, Source(), "DSWrite wrote %d bytes", rc);
    return rc;
}

int VexaSerial::DSWait(int timeoutMs, char expected)
{
    if (port_ == nullptr) {
        VEXA_LOG(VexaLog::kFailure, "VexaSerial", "DSWait tried to operate on a closed port");
        return status::kNoAnswer;
    }
    if (readBuffer_ == nullptr)
        return status::kOutOfMemory;
    vexa::Clock& clk = vexa::CurrentClock();
    // Without a fine counter nothing is read: the whole time-out is slept, the receive buffer
    // keeps its text and 0 is returned.
    if (!clk.HasFineCounter()) {
        DSSleep(static_cast<uint32_t>(timeoutMs > 0 ? timeoutMs : 0));
        dataPending_ = false;
        VEXA_LOG(VexaLog::kFailure, Source(), "DSWait forced to wait msTimeout (%d ms)", timeoutMs);
        return 0;
    }

    const uint64_t startUs = clk.NowUs();
    std::size_t filled = 0;
    // Each wait starts with an empty buffer, so text an earlier wait left for DSRead is dropped.
    readBuffer_[0] = '\0';
    int emptyReads = 0;
    long elapsedMs = 0;
    for (;;) {
        LetMessagesThrough(clk);
        // One byte is kept for the terminator; with 2047 bytes filled, room is 0.
        const std::size_t room = kReadBufferSize - 1 - filled;
        int got = 0;
        if (room > 0) {
            got = port_->Read(readBuffer_ + filled, room, kReadFirstByteWaitMs);
            if (got < 0) {
                VEXA_LOG(VexaLog::kFailure, Source(), "DSWait ReadFile failed (error %d)", -got);
                return status::kNoAnswer;
            }
        } else {
            // A full buffer cannot take the character any more: wait out the time-out, never spin.
            clk.SleepUs(uint64_t{kReadFirstByteWaitMs} * 1000);
        }
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            readBuffer_[filled] = '\0';
            // The whole buffer is searched after each read, so the character counts wherever it
            // landed; the buffer stays for DSRead with the character and anything after it.
            if (expected != '\0' && std::strchr(readBuffer_, expected) != nullptr) {
                dataPending_ = true;
                VEXA_LOG(VexaLog::kTrace, Source(), "DSWait found '%c' in %ld ms", expected, elapsedMs);
                return static_cast<unsigned char>(expected);
            }
            // After data the time-out check is skipped, so while bytes keep arriving the wait goes
            // on until the buffer is full.
            continue;
        }
        // elapsedMs changes only here, so the found message reports the time of the last empty
        // read.
        elapsedMs = static_cast<long>((clk.NowUs() - startUs) / 1000);
        if (elapsedMs > timeoutMs) {
            VEXA_LOG(VexaLog::kTrace, Source(), "DSWait read %d bytes, but never found '%c' in %ld ms",
                     static_cast<int>(filled), expected, elapsedMs);
            return 0;
        }
        ++emptyReads;
        // With a 1000 ms time-out, the sixth empty read and each one after it are followed by a
        // 200 ms pause; a 400 ms time-out never pauses.
        if (emptyReads > kEmptyReadsBeforePause && timeoutMs > kPauseAboveTimeoutMs)
            DSSleep(kPollPauseMs);

    }
}

// Waiting for the device keeps the window alive: a long answer arriving at 9600 baud, a device
// thinking for a second or a run of short exchanges would otherwise freeze it.
void VexaSerial::LetMessagesThrough(vexa::Clock& clk)
{
    const uint64_t now = clk.NowUs();
    // lastPumpUs_ starts at 0, so the first call pumps once the clock is past 50 ms.
    if (now - lastPumpUs_ < uint64_t{kMessagePeriodMs} * 1000)
        return;
    clk.PumpMessages(0);
    // The time is taken after pumping, so slow message handling does not bring the next pump
    // forward.
    lastPumpUs_ = clk.NowUs();
}

int VexaSerial::DSHostBaud(int baud)
{
    // The same rate returns 0 before any other check, even on a closed port.
    if (baud == baud_)
        return 0;
    // An empty name means no port was ever opened by name or adopted; a name left by an earlier
    // open makes a closed port give the negated invalid-handle code instead.
    if (name_[0] == '\0')
        return vexa::serial::kNeverOpened;
    const int rc = port_ != nullptr ? port_->Configure(baud) : -vexa::PlatformError::InvalidHandle;
    if (rc < 0) {
        VEXA_LOG(VexaLog::kFailure, Source(), "DSHostBaud failed to apply new baud rate \"%d\" (error %d)", baud, -rc);
        return rc;
    }
    baud_ = baud;
    return status::kOk;
}

int VexaSerial::DSFlush(FlushMode mode)
{
    if (mode == FlushMode::kDiscardReceived && port_ != nullptr)
        port_->PurgeInput();
    if (readBuffer_ != nullptr)
        readBuffer_[0] = '\0';
    dataPending_ = false;
    return 0;
}

void VexaSerial::AdoptPort(vexa::PlatformPort* port, char* readBuffer, const char* name, int baud)
{
    // An owned port is released here directly, not through DSClose.
    ownedPort_.reset();
    port_ = port;
    // An owned buffer is freed before the lender's takes its place; the lender's is never freed
    // here because bufferOwned_ becomes false.
    if (bufferOwned_)
        ReleaseBuffer();
    readBuffer_ = readBuffer;
    bufferOwned_ = false;
    dataPending_ = false;
    name_.fill('\0');
    if (name != nullptr)
        std::strncpy(name_.data(), name, name_.size() - 1);
    baud_ = baud;
}

void VexaSerial::ForgetPort()
{
    // Nothing is closed; the name and baud stay, so DSHostBaud afterwards gives the negated
    // invalid-handle code rather than -6.
    ownedPort_.reset();
    port_ = nullptr;
    if (bufferOwned_)
        ReleaseBuffer();
    readBuffer_ = nullptr;
    dataPending_ = false;
}
