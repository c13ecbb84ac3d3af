#pragma once
// The one gateway between the updater and a device: a named serial port with the line settings
// all of the maker's devices use (8N1, DTR and RTS on, no flow control), and a receive buffer
// that DSWait fills until an expected character arrives and DSRead drains.
//
// Status codes (negative values are failures):
//   -6   baud change on an object whose port was never opened
//   -21  the port is closed, or a platform read, write or wait failed
//   -60  the object has no read buffer
//   other negative values: the negated platform error code of a failed open or configuration
//        step (-2 port not available, -5 port in use).
// -6 is the serial layer's own (named below); the others are the shared ones of serial/StatusCodes.h.

#include "serial/PlatformPort.h"
#include "serial/StatusCodes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class VexaLog;

namespace vexa {
class Clock;
}

namespace vexa::serial {
inline constexpr int kNeverOpened = -6;  // baud change on an object whose port was never opened
}  // namespace vexa::serial

namespace vexa {
// An open port lent by the object that opened it to another object speaking on the same line. The
// lender keeps owning the port and the read buffer; the borrower gives both back without closing
// them. All members are null when the lender holds no open port.
struct PortLoan {
    PlatformPort* port = nullptr;
    char* readBuffer = nullptr;
    const char* portName = nullptr;
};
}  // namespace vexa

// What DSFlush empties (the numeric modes of the original flush call).
enum class FlushMode : int {
    kReadBuffer = 0,        // only the read buffer
    kDiscardReceived = 1,   // the read buffer and everything the platform received but did not deliver
};

class VexaSerial {
public:
    static constexpr int kReadBufferSize = 2048;
    static constexpr int kNameCapacity = 64;  // bytes, terminator included
    static constexpr int kDefaultBaud = 9600;
    // A platform read waits at most this long for its first byte.
    static constexpr int kReadFirstByteWaitMs = 100;

    explicit VexaSerial(VexaLog* log = nullptr);
    ~VexaSerial();
    VexaSerial(const VexaSerial&) = delete;
    VexaSerial& operator=(const VexaSerial&) = delete;

    // 1, or a negative code. A baud of 0 means 9600. Reopens when a port is already held.
    int DSOpen(const char* portName, int baud);
    // 1 when closed, 0 when not open, negative on failure.
    int DSClose();
    // Bytes delivered into `dst` (not terminated), or -21 / -60.
    int DSRead(char* dst, int maxCount, int* delivered = nullptr);
    // Bytes written, or -21.
    int DSWrite(const char* src, int count, int* written = nullptr);
    // The character when it arrived, 0 after the time-out, -21 or -60 on failure.
    int DSWait(int timeoutMs, char expected);
    // 0 when already at `baud`, 1 when changed, -6 or a negated platform code on failure.
    int DSHostBaud(int baud);
    // Empties the read buffer and, with kDiscardReceived, what the platform received. Returns 0.
    int DSFlush(FlushMode mode);

    bool IsOpen() const { return port_ != nullptr; }
    int Baud() const { return baud_; }
    const char* PortName() const { return name_.data(); }
    // The log this port reports to (may be null); port discovery reports through it too.
    VexaLog* Log() const { return log_; }

protected:
    // The platform port and the read buffer, for lending a port to another object (loader hand-off).
    vexa::PlatformPort* PortHandle() const { return port_; }
    char* ReadBuffer() const { return readBuffer_; }
    // Adopts another object's open port and read buffer without owning either.
    void AdoptPort(vexa::PlatformPort* port, char* readBuffer, const char* name, int baud);
    // Forgets an adopted port and buffer without closing anything.
    void ForgetPort();
    // Source label of this port's log lines: its name, or "VexaSerial" when none is held.
    const char* Source() const;

    VexaLog* log_ = nullptr;

private:
    void ReleaseBuffer();
    void LetMessagesThrough(vexa::Clock& clk);

    vexa::PlatformPort* port_ = nullptr;  // the open port: ours (below) or lent
    std::unique_ptr<vexa::PlatformPort> ownedPort_;
    int baud_ = 0;
    std::array<char, kNameCapacity> name_{};
    char* readBuffer_ = nullptr;  // gReadBuffer: text ended by a zero byte
    bool dataPending_ = false;
    bool bufferOwned_ = false;
    uint64_t lastPumpUs_ = 0;  // when window messages last went through during a read
};
