#pragma once
// The platform port: what VexaSerial needs from the operating system's serial device.
// Two implementations: the real one on QSerialPort, and the simulated one of sim/ that is wired
// in-process to a device model. Failures come back as negated platform error codes.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vexa {

// Platform error codes, negated in results (the numbering of the platform the updater was first written for).
namespace PlatformError {
constexpr int FileNotFound = 2;        // no such port
constexpr int AccessDenied = 5;        // port held by another program
constexpr int InvalidHandle = 6;       // operation on a port that is not open
constexpr int GeneralFailure = 31;     // device gone (adapter unplugged) or I/O error
constexpr int SharingViolation = 32;
constexpr int NotSupported = 50;
constexpr int InvalidParameter = 87;   // line settings refused
constexpr int SemaphoreTimeout = 121;
}  // namespace PlatformError

class PlatformPort {
public:
    virtual ~PlatformPort() = default;

    // Opens the named port for exclusive use. 1, or a negated platform error code.
    virtual int Open(const std::string& name) = 0;
    // 8 data bits, no parity, 1 stop bit, no flow control, at `baud`. 1 or a negated code.
    virtual int Configure(int baud) = 0;
    // Raises or drops DTR. A line without modem lines (a pty) fails here; callers tolerate that.
    virtual int SetDtr(bool on) = 0;
    // Reads what has arrived, up to `max` bytes. When nothing has, waits up to `firstByteWaitMs`
    // for the first byte. The count read (0 after the wait), or a negated code when the line failed.
    virtual int Read(char* dst, std::size_t max, int firstByteWaitMs) = 0;
    // Writes all bytes synchronously. The count written, or a negated code.
    virtual int Write(const char* src, std::size_t count) = 0;
    // Discards what has been received and not yet read.
    virtual void PurgeInput() = 0;
    // 1, or a negated code.
    virtual int Close() = 0;
};

// Makes the platform port for a port name. Tests and the simulators route names to device models.
using PortFactory = std::function<std::unique_ptr<PlatformPort>(const std::string& name)>;

// The port the system opens for `name` (the real serial port unless a factory is installed).
std::unique_ptr<PlatformPort> MakePlatformPort(const std::string& name);
// Installs a factory; an empty one restores the real ports. Returns the previous factory.
PortFactory InstallPortFactory(PortFactory factory);
// True while port names are the system's own (no factory installed): only then does what the
// system knows of a port name say anything about the port a run opens.
bool SystemPortsInUse();

}  // namespace vexa
