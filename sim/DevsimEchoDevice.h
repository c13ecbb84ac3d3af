#pragma once
// A device that says back every line it hears, at once: the smallest thing to talk to on a
// pseudo-terminal (manual checks, pty tests, the latency benchmark).

#include "sim/SimDevice.h"

#include <string>

namespace vexa::sim {

class EchoDevice final : public SimDevice {
public:
    // `baud` 0 follows the computer's rate; another value fixes the device at that rate.
    explicit EchoDevice(int baud = 0) : baud_(baud) {}

    std::string name() const override { return "echo"; }
    int lineBaud() const override { return baud_; }
    void onByte(uint8_t byte) override
    {
        if (line_.size() < kMaxLine)
            line_.push_back(static_cast<char>(byte));
        if (byte != '\r')
            return;
        send(line_);
        line_.clear();
    }

private:
    static constexpr std::size_t kMaxLine = 256;
    int baud_;
    std::string line_;
};

}  // namespace vexa::sim
