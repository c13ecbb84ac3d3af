#pragma once
// The computer's side of the devices' resident VexaBSL loader: reaching it (asking the running
// application firmware to start it, or finding it already running), checksummed command frames
// with their acknowledgement, and leaving it.
//
// Status codes: loader/BSLStatus.h.

#include "loader/BSLStatus.h"
#include "serial/Portability.h"
#include "serial/VexaSerial.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class VexaLog;

namespace vexa {
struct CarriedImage;
}

class VexaBSLHost : public VexaSerial {
public:
    static constexpr int kMaxPayload = 512;
    static constexpr int kMaxValues = 128;
    static constexpr int kFrameBufferSize = 544;
    static constexpr int kMinReplyBuffer = 21;
    static constexpr int kApplicationBaud = 9600;
    static constexpr unsigned kDefaultTries = 3;

    // Progress of erasing ('X') and writing ('W'): total and done steps, phase 1 for a report on the
    // way (answer false to stop the operation with -40) or 2 for the final one.
    using ProgressCallback = std::function<bool(uint32_t total, uint32_t done, int phase, char letter)>;
    static constexpr int kPhaseOnTheWay = 1;
    static constexpr int kPhaseFinal = 2;
    static constexpr char kErasing = 'X';
    static constexpr char kWriting = 'W';

    // How many hexadecimal digits an address or value takes in a frame: four, or five for the
    // devices with extended addressing.
    enum class AddressDigits { kFour, kFive };
    static constexpr AddressDigits DigitsFor(bool extended)
    {
        return extended ? AddressDigits::kFive : AddressDigits::kFour;
    }

    // What a firmware file's name says about its image.
    struct ImageNaming {
        std::string name;        // the base name without ".txt", its last digit-dash-digit made a point
        uint8_t deviceType = 0;  // the device type of its model word, 0 when unknown
        int version = 0;         // the digits after the model word, 0 when none
    };

    // Sets up the carried image; ConstructorError() tells whether it passed its check.
    explicit VexaBSLHost(VexaLog* log);
    // The same with another carried image record (a damaged copy, in tests).
    VexaBSLHost(VexaLog* log, const vexa::CarriedImage& carried);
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
    // Adopts a port opened by another object (which keeps owning it). 1, or -11. `tries` 0 means 3.
    int BSLHandOff(vexa::PlatformPort* port, char* readBuffer, const char* portName, bool progress, unsigned tries);
    // The same with a port lent by its owner (NIMBO_Protocol::LendPort).
    int BSLHandOff(const vexa::PortLoan& loan, bool progress, unsigned tries)
    {
        return BSLHandOff(loan.port, loan.readBuffer, loan.portName, progress, tries);
    }
    // Gives an adopted port back without closing it. 1.
    int BSLRelease();

    // Sends one frame and reads its acknowledgement. The reply length, or a negative code.
    int BSLCommand(char command, const char* payload, int payloadLength, char endChar, char* reply,
                   long* elapsedMs);
    // The same with a payload of numbers, "%04X" or "%05X" each.
    int BSLCommandValues(char command, const uint32_t* values, int count, char endChar, char* reply,
                         long* elapsedMs, AddressDigits digits);

    // Firmware transfer, on an attached object; each frame gets up to Tries() attempts (at least
    // one), with a pause after each one the loader did not acknowledge.
    // Erases `count` information segments of `size` bytes from `start`. 1 or a negative code.
    int BSLEraseINFO(uint32_t start, uint32_t count, uint32_t size, bool extended);
    // Erases the main flash from `start` while below `end` in 512-byte segments, never the loader's
    // window 0xFA00..0xFFFF. 1, -11 (start in that window, start not below end, or an end beyond
    // four address digits without `extended`), -40 when stopped, or another negative code.
    int BSLEraseFlash(uint32_t start, uint32_t end, bool extended);
    // Sets the loader's write address. 1 or a negative code.
    int BSLSendAddress(uint32_t address, bool extended);
    // Uploads the held image's code records. 1, -10 without an image, -11 when the image text is
    // not records (or holds addresses above 0xFFFF without `extended`), -40 when stopped, or
    // another negative code.
    int BSLSendFirmware(bool extended);
    // Writes the 16 interrupt vectors; the device then restarts its application. 1 or a negative code.
    int BSLSendVectors();

    // Replaces the held image with a TI-Text file. 1; -100 not a valid TI-Text file; -60 out of
    // memory (or a file too large to be firmware); the negated error number when the file cannot be
    // opened; another negative value on a read error. A failed load leaves the held image as it was.
    int BSLLoadTIFile(const char* path);
    // Writes a listing of the held image (not readable by BSLLoadTIFile: it has no end mark).
    // 1, or the negated error number when the file cannot be created or written.
    int BSLWriteTIFile(const char* path);
    static ImageNaming NameFromPath(std::string_view path);

    void SetProgressCallback(ProgressCallback callback) { progressCallback_ = std::move(callback); }

    int ConstructorError() const { return constructorError_; }
    const char* ImageName() const { return imageName_.data(); }
    int ImageVersion() const { return imageVersion_; }
    uint8_t ImageDeviceType() const { return imageDeviceType_; }
    std::string_view ImageText() const { return imageText_; }
    uint32_t ImageLength() const { return imageLength_; }
    const std::array<uint32_t, 16>& Vectors() const { return vectors_; }
    bool ImageFromFile() const { return imageFromFile_; }
    // Why the last BSLLoadTIFile failed ("line 3: bad address line"); empty after a success.
    const std::string& LoadFailure() const { return loadFailure_; }
    int LoaderVersion() const { return loaderVersion_; }
    bool Attached() const { return attached_; }
    bool ProgressOn() const { return progress_; }
    unsigned Tries() const { return tries_; }

private:
    // Between attempts the loader (or the application firmware) did not acknowledge or answer.
    static constexpr uint32_t kRetryPauseMs = 175;

    // Lines of the loader's log, source "VexaBSL". LogPortLine ends the line with " on <port>" when
    // a port name is known: the lines of reaching the loader and of the transfer.
    void LogLine(uint32_t level, const char* format, ...) const VEXA_PRINTF_FORMAT(3, 4);
    void LogPortLine(uint32_t level, const char* format, ...) const VEXA_PRINTF_FORMAT(3, 4);

    int SendFrame(char command, const char* payload, int payloadLength, char endChar, char* reply,
                  long* elapsedMs);
    using DialogueReply = std::array<char, 32>;
    enum class BeforeWrite { kKeepInput, kDiscardInput };
    // One step of the connection dialogue: bare characters out, whatever came back after `answerMs`.
    // The reply length, or the failure of the write or the read.
    int Dialogue(const char* text, BeforeWrite before, uint32_t answerMs, DialogueReply& reply);
    // BSLConnect's attempts on the open port: the loader version, or the last failure.
    int ReachLoader(const char* portName, int loaderBaud);
    int InvocationPhase1(int loaderBaud, unsigned& attempt);
    int InvocationPhase2(int loaderBaud, unsigned& attempt);
    int SetUpCarriedImage(const vexa::CarriedImage& carried);
    int LoadFailed(int rc, const char* path, uint32_t startMs);

    // Sends one frame with the attempts rule: up to Tries() attempts (at least one), `send` making
    // each, with a pause after each one the loader did not acknowledge, except after the last.
    // With `resume`, the pause follows the last attempt too and `resume` runs after every pause; its
    // failure ends the attempts. `operation`, `command` and `address` name the frame in the log.
    int WithTries(const char* operation, char command, uint32_t address, const std::function<int(char* reply)>& send,
                  const std::function<int()>& resume = {});
    int SendValue(const char* operation, char command, uint32_t value, AddressDigits digits);
    int SendBlock(int length, uint32_t address, bool extended);
    // The image text's records, each as its address then its data in blocks. 1 or the first failure;
    // `address` is where the walk had got to.
    int UploadRecords(std::string_view text, bool extended, uint32_t& address);
    bool Report(uint32_t total, uint32_t done, int phase, char letter);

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
    unsigned tries_ = kDefaultTries;
    bool imageFromFile_ = false;
    std::array<char, kFrameBufferSize> frame_{};
    std::array<char, kFrameBufferSize> block_{};
    ProgressCallback progressCallback_;
    std::string loadFailure_;
};
