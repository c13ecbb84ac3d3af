#pragma once
// A comm device between the computer and an SDI-12 sensor: the NIMBO comm device or the Readix
// handheld reader, at 9600 baud.
//
// What it hears:
//   a line ended by "\r"   one of its own commands, answered "\r<value>\r>": "get -ver" (model
//                          word and version), "get -batt" (battery percent), "get -hver" (the
//                          Readix's hardware revision); others "\rUnsupported\r>" or "\rERROR\r>"
//   text ended by "!"      an SDI-12 command, passed to the sensor; its reply is passed back
//   "|" between commands   an SDI-12 break to the sensor
//   "]" between commands   opens the bridge: from then on every byte goes to the sensor's own
//                          serial line (its loader, when it runs) and what the loader says comes back
//   "["                    closes the bridge: SDI-12 again
//   "`"                    closes the bridge and resets the sensor (a loader still waiting for a
//                          connection gives way to the sensor's application)
// A host raising DTR (opening the line) finds it in command mode: an open bridge closes, the
// sensor (and a loader running in it) stays as it is.
// It records the bytes outside command lines and SDI-12 commands ("]", "[", "`" and every byte it
// bridged), so tests see what the hand-off to the sensor's loader did on the wire.

#include "sim/SimDevice.h"
#include "sim/sdi12/Sdi12Sensor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::sim::sdi12 {

class CommDevice final : public SimDevice, private DeviceHost {
public:
    enum class Kind { Nimbo, Readix };

    struct Options {
        Kind kind = Kind::Nimbo;
        std::string version = "1.50";  // of "get -ver"
        char hardwareRevision = 'B';   // Readix; '\0': "get -hver" goes unanswered
        int battery = 85;              // percent
        uint32_t answerDelayMs = 10;   // for its own commands
    };

    static constexpr int kBaud = 9600;
    static constexpr std::size_t kMaxCommand = 600;

    CommDevice(Options options, Sdi12Sensor::Options sensor);

    std::string name() const override;
    void onByte(uint8_t byte) override;
    void onWake() override;
    void onDtr(bool on) override;
    int lineBaud() const override { return kBaud; }

    Sdi12Sensor& sensor() { return sensor_; }
    const Sdi12Sensor& sensor() const { return sensor_; }
    bool bridged() const { return bridged_; }
    // The bytes handled outside lines and SDI-12 commands, in order.
    const std::string& outOfBand() const { return outOfBand_; }
    // Its own command lines, without "\r".
    const std::vector<std::string>& lines() const { return lines_; }

private:
    // DeviceHost of the sensor's loader: its bytes reach the computer only through the bridge.
    uint64_t nowUs() const override { return SimDevice::nowUs(); }
    void transmit(std::string_view bytes, uint64_t atUs) override;
    void scheduleWake(uint64_t atUs) override;
    int hostBaud() const override { return SimDevice::hostBaud(); }

    void bridgeByte(char c);
    void commandLine(const std::string& line);
    void answerValue(const std::string& value);

    Options options_;
    Sdi12Sensor sensor_;
    bool bridged_ = false;
    std::string text_;
    std::string outOfBand_;
    std::vector<std::string> lines_;
};

}  // namespace vexa::sim::sdi12
