#pragma once
// The computer's side of the devices' resident VexaBSL loader: reaching it (asking the running
// application firmware to start it, or finding it already running), checksummed command frames
// with their acknowledgement, and leaving it.
//
// Status codes (the serial layer's codes and negated platform codes pass through unchanged):
//   -1   the loader refused a command (reply began with "-" or "?"), or gave no acknowledgement
//   -10  a required argument is missing (port name, buffer, image)
//   -11  an argument is out of range
//   -21  not attached, or no reply at all, or no loader response to BSLCheck
//   -22  the loader could not be reached with the attempts given
//   -40  the progress callback asked to stop
//   -60  memory exhausted
//   -80  the loader is already running (internal to the connection steps; reported as success)
//   -81  the loader is waiting for a connection (BSLCheck)
//   -100 a file is not a valid TI-Text file
//   -101 the carried image failed its integrity check
//   -110 the device answered "ERROR", or the loader did not answer its connection character
//   -112 the device has no working loader

#include "VexaSerial.h"

#include <array>
#include <cstdint>
#include <string>

class VexaLog;

class VexaBSLHost : public VexaSerial {
public:
    static constexpr int kMaxPayload = 512;
    static constexpr int kMaxValues = 128;
    static constexpr int kFrameBufferSize = 544;
    static constexpr int kMinReplyBuffer = 21;
    static constexpr int kApplicationBaud = 9600;

    explicit VexaBSLHost(VexaLog* log);
    ~VexaBSLHost();

    // The loader version (positive), or a negative code. Leaves the object attached on success.
    int BSLConnect(const char* portName, int loaderBaud, bool progress, unsigned tries);
    // The result of DSClose, or 0 when not attached.
    int BSLDisconnect();
    // Starts the loader from the application firmware and connects to it. 1 or a negative code.
    int BSLInvocation(int loaderBaud);
    // -80 already running, -81 waiting for a connection, -21 no answer, or an open failure.
    int BSLCheck(const char* portName, int loaderBaud);
    // Connects to a loader started by other means. 1 or a negative code.
    int BSLAttach();
    // Adopts a port opened by another object (which keeps owning it). 1, or -11.
    int BSLHandOff(vexa::PlatformPort* port, char* readBuffer, const char* portName, bool progress, unsigned tries);
    // Gives an adopted port back without closing it. 1.
    int BSLRelease();

    // Sends one frame and reads its acknowledgement. The reply length, or a negative code.
    int BSLCommand(char command, const char* payload, int payloadLength, char endChar, char* reply,
                   long* elapsedMs);
    // The same with a payload of numbers, "%04X" each, or "%05X" with `fiveDigits`.
    int BSLCommandValues(char command, const uint32_t* values, int count, char endChar, char* reply,
                         long* elapsedMs, bool fiveDigits);

    int ConstructorError() const { return constructorError_; }
    int LoaderVersion() const { return loaderVersion_; }
    bool Attached() const { return attached_; }
    bool ProgressOn() const { return progress_; }
    unsigned Tries() const { return tries_; }

private:
    int SendFrame(char command, const char* payload, int payloadLength, char endChar, char* reply,
                  long* elapsedMs);
    int InvocationPhase1(unsigned& attempt);
    int InvocationPhase2(int loaderBaud, unsigned& attempt);

    // Field order follows the loader host record; the image fields are filled by the image code.
    int loaderVersion_ = 0;
    std::array<char, 65> imageName_{};
    int imageVersion_ = 0;
    uint8_t imageDeviceType_ = 0;
    int constructorError_ = 0;
    uint32_t imageLength_ = 0;
    std::string imageText_;
    std::array<uint32_t, 16> vectors_{};
    bool attached_ = false;
    bool progress_ = false;
    unsigned tries_ = 3;
    bool imageFromFile_ = false;
    std::array<char, kFrameBufferSize> frame_{};
    std::array<char, kFrameBufferSize> block_{};
};
