#pragma once
// A device with the maker's resident VexaBSL loader beside its application firmware.
//
// Application (9600 baud): takes text lines; "boot TURV" asks it to start the loader, answered
// "OK" (then the loader runs), "ERROR", "VexaBSL MISSING", or nothing. Device models of later
// layers add their own commands through onApplicationLine.
//
// Loader (follows the computer's rate): "$" answers a carriage return while it waits for a
// connection; the bare character "P" connects and is answered "#". Connected, it takes frames
// "<cmd><payload>.<checksum>\r", acknowledged "+\r", a bad checksum "-\r", anything else "?\r":
//   g        "+<version>+\r"
//   X addr   erase the flash segment holding addr
//   @ addr   set the write address
//   W words  write 16-bit words (four hex digits each, numeric value) from the write address on
//   V words  the 16 interrupt vectors; answered "+" alone, then the device restarts its application
//
// It also checks what it is sent and records violations (refusing the frame with "-" where the
// real loader could not carry it out): a frame with more than 512 payload characters, an erase
// inside its own flash 0xFA00..0xFFFF, and a write to flash bytes already written since their
// segment was last erased (flash programming only clears bits, so such a write corrupts the code).

#include "sim/SimDevice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexa::sim {

class LoaderDevice : public SimDevice {
public:
    enum class State { Application, LoaderWaiting, LoaderConnected, Restarting };
    enum class BootAnswer { Ok, Error, Missing, Silent };

    struct Options {
        int loaderVersion = 110;
        BootAnswer bootAnswer = BootAnswer::Ok;
        State startIn = State::Application;
        int applicationBaud = 9600;
        uint32_t answerDelayMs = 5;   // the application's think time before a reply
        uint32_t bootDelayMs = 30;    // from "boot TURV" to the loader's first "$"
        uint32_t eraseMs = 12;        // one flash segment
        uint32_t writeMs = 4;         // one write frame
        uint32_t restartMs = 1500;    // from the vectors to the application answering again
    };

    // Flash of an MSP430X part: 0x00000..0x3FFFF, erased to 0xFF.
    static constexpr uint32_t kFlashSize = 0x40000;
    static constexpr uint32_t kMainSegment = 512;
    static constexpr uint32_t kInfoSegment = 128;
    static constexpr uint32_t kInfoEnd = 0x2000;  // information memory lies below this address
    static constexpr std::size_t kMaxFrame = 540;

    struct Violation {
        enum class Kind { OversizeFrame, EraseInLoaderFlash, WriteWithoutErase };
        Kind kind;
        uint32_t address;  // the flash address concerned; for an oversize frame its payload length
                           // (as far as the loader kept the line: at most kMaxFrame - 6)
        bool operator==(const Violation&) const = default;
    };

    static constexpr std::size_t kMaxPayload = 512;
    static constexpr uint32_t kLoaderFlashStart = 0xFA00;  // up to 0xFFFF

    LoaderDevice();
    explicit LoaderDevice(Options options);

    std::string name() const override { return "loader"; }
    void onByte(uint8_t byte) override;
    void onWake() override;
    int lineBaud() const override;

    State state() const { return state_; }
    const Options& options() const { return options_; }
    // Every frame the connected loader took, without its checksum and carriage return.
    const std::vector<std::string>& frames() const { return frames_; }
    const std::vector<uint8_t>& flash() const { return flash_; }
    const std::array<uint16_t, 16>& vectors() const { return vectors_; }
    int restarts() const { return restarts_; }
    const std::vector<Violation>& violations() const { return violations_; }
    // Whether the flash holds what the loader could not have written right: words programmed over
    // ones already written since their segment was last erased (until it is erased again), or an
    // erase asked inside the loader's own flash. A refused oversize frame changed nothing.
    bool flashCorrupt() const;

    // Flash as an earlier firmware left it: `bytes` programmed from `address` on (not checked).
    void programFlash(uint32_t address, const std::vector<uint8_t>& bytes);
    // Compares the flash and the vectors with a firmware image in the loader host's compact text
    // form ("@" and five address digits, then words high byte first). Empty when the flash holds
    // every word of the image and the vectors match; otherwise the first difference.
    std::string differencesFrom(const std::string& compactText, const std::array<uint32_t, 16>& vectors) const;

    // Fault: a frame for which this returns true is refused with "-".
    std::function<bool(const std::string& frame)> refuseFrame;

protected:
    // A line for the application firmware (without its carriage return); true when handled.
    virtual bool onApplicationLine(const std::string& line);
    // Called when the application runs again after the vectors were written.
    virtual void onApplicationStart() {}

private:
    void applicationByte(char c);
    void waitingByte(char c);
    void connectedByte(char c);
    void handleFrame(const std::string& line);
    void execute(char cmd, const std::string& payload);
    void eraseSegment(uint32_t address);
    bool writeWords(const std::string& hex);

    Options options_;
    State state_;
    std::string line_;
    std::vector<std::string> frames_;
    std::vector<uint8_t> flash_;
    std::vector<bool> written_;    // per byte: written since its segment was last erased
    std::vector<bool> rewritten_;  // per byte: written again since then (corrupt until erased)
    std::vector<Violation> violations_;
    std::array<uint16_t, 16> vectors_{};
    uint32_t writeAddress_ = 0;
    int restarts_ = 0;
};

// "<cmd><payload>.<checksum>\r": the checksum is 46 plus the codes of the command and payload
// characters (signed 8-bit), modulo 65535, in four upper-case hexadecimal digits.
std::string loaderFrame(char cmd, const std::string& payload);
unsigned loaderChecksum(char cmd, const std::string& payload);

// The loader's state as devsim's reports name it: "application", "loader-waiting", ...
const char* loaderStateName(LoaderDevice::State state);

}  // namespace vexa::sim
