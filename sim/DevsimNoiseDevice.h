#pragma once
// A device that answers every line it hears with noise: printable and binary bytes, a stray
// prompt and carriage returns among them, the same noise for the same line. What a wrong device
// on the port, a broken adapter or electrical trouble gives the computer to read.

#include "sim/SimDevice.h"

#include <cstdint>
#include <string>

namespace vexa::sim {

class NoiseDevice final : public SimDevice {
public:
    std::string name() const override { return "noise"; }
    int lineBaud() const override { return 0; }
    void onByte(uint8_t byte) override
    {
        seed_ = seed_ * 1103515245u + 12345u + byte;
        if (byte != '\r')
            return;
        std::string noise;
        const int length = 8 + static_cast<int>((seed_ >> 16) % 120);
        for (int i = 0; i < length; ++i) {
            seed_ = seed_ * 1103515245u + 12345u;
            const uint8_t b = static_cast<uint8_t>(seed_ >> 16);
            // Now and then a carriage return or a prompt, so the noise reads as answers.
            noise.push_back(b % 17 == 0 ? '\r' : b % 23 == 0 ? '>' : static_cast<char>(b));
        }
        send(noise, 2);
    }

private:
    uint32_t seed_ = 2463534242u;
};

}  // namespace vexa::sim
