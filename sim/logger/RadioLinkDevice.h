#pragma once
// A logger reached over a radio link: the computer talks to its radio modem, which passes lines on
// to the logger at the far end. "+++" puts the modem into its AT command mode ("ATHP" channel,
// "ATDT" sub-channel, "ATVR" version, "ATWR" save, "ATCN" leave). The logger sleeps until a wake
// sequence (a long run of carriage returns) reaches it; then it answers "query" with its name,
// takes "login NAME" and passes every further line to the logger behind it until "logout".

#include "sim/logger/LoggerDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace vexa::sim {

class RadioLinkDevice final : public SimDevice, private DeviceHost {
public:
    struct Options {
        bool awake = true;            // false: asleep until the wake sequence
        int wakeCarriageReturns = 200;  // bare carriage returns that wake a sleeping logger
        bool loggerPresent = true;     // false: a modem with nobody at the far end
        uint32_t modemChannel = 2;
        uint32_t modemSubChannel = 0x3332;
        std::string modemVersion = "1075";
        uint32_t answerDelayMs = 30;  // the radio's round trip
    };

    RadioLinkDevice(std::unique_ptr<LoggerDevice> logger, Options options);

    std::string name() const override { return "radio link to " + logger_->name(); }
    void onByte(uint8_t byte) override;
    int lineBaud() const override { return 9600; }

    LoggerDevice& logger() { return *logger_; }
    bool awake() const { return awake_; }
    bool loggedIn() const { return loggedIn_; }
    bool atMode() const { return atMode_; }
    uint32_t modemChannel() const { return options_.modemChannel; }
    uint32_t modemSubChannel() const { return options_.modemSubChannel; }
    int modemSaves() const { return saves_; }
    // The lines the modem took in AT command mode.
    const std::vector<std::string>& modemLines() const { return modemLines_; }

private:
    // DeviceHost for the logger behind the radio.
    uint64_t nowUs() const override { return SimDevice::nowUs(); }
    void transmit(std::string_view bytes, uint64_t atUs) override;
    void scheduleWake(uint64_t) override {}
    int hostBaud() const override { return SimDevice::hostBaud(); }

    void onLine(const std::string& line);
    void onModemLine(const std::string& line);
    void reply(const std::string& text) { send(text, options_.answerDelayMs); }

    std::unique_ptr<LoggerDevice> logger_;
    Options options_;
    std::string line_;
    bool awake_;
    bool loggedIn_ = false;
    bool atMode_ = false;
    int carriageReturns_ = 0;
    int saves_ = 0;
    std::vector<std::string> modemLines_;
};

}  // namespace vexa::sim
