#pragma once
// A simulated device: a deterministic state machine that hears bytes one at a time and answers
// with bytes at scheduled times. The same model runs on the in-process virtual link (tests, virtual
// clock) and on a pseudo-terminal through vexabsl-devsim (real time).

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::sim {

// What runs a model: the virtual link or the pty driver.
class DeviceHost {
public:
    virtual ~DeviceHost() = default;
    // The time of the event being handled, in microseconds.
    virtual uint64_t nowUs() const = 0;
    // Puts bytes on the line towards the computer, not before `atUs`.
    virtual void transmit(std::string_view bytes, uint64_t atUs) = 0;
    // Calls the model's onWake at `atUs` (replaces an earlier request); 0 cancels.
    virtual void scheduleWake(uint64_t atUs) = 0;
    // The rate the computer's side of the line is set to (0 when unknown).
    virtual int hostBaud() const = 0;
};

class SimDevice {
public:
    virtual ~SimDevice() = default;

    // A short name for listings and logs.
    virtual std::string name() const = 0;
    // A byte the device heard (already garbled when the two ends disagree on the rate).
    virtual void onByte(uint8_t byte) = 0;
    // The wake-up requested with wakeAfter.
    virtual void onWake() {}
    // DTR raised or dropped by the computer.
    virtual void onDtr(bool /*on*/) {}
    // The rate the device talks at now; 0 when it follows the computer's rate (autobaud).
    virtual int lineBaud() const = 0;

    void attach(DeviceHost* host) { host_ = host; }

protected:
    uint64_t nowUs() const { return host_ != nullptr ? host_->nowUs() : 0; }
    uint64_t nowMs() const { return nowUs() / 1000; }
    int hostBaud() const { return host_ != nullptr ? host_->hostBaud() : 0; }
    // Answers after `delayMs`.
    void send(std::string_view bytes, uint32_t delayMs = 0)
    {
        if (host_ != nullptr)
            host_->transmit(bytes, nowUs() + uint64_t{delayMs} * 1000);
    }
    void wakeAfter(uint32_t ms)
    {
        if (host_ != nullptr)
            host_->scheduleWake(nowUs() + uint64_t{ms} * 1000 + (ms == 0 ? 1 : 0));
    }
    void cancelWake()
    {
        if (host_ != nullptr)
            host_->scheduleWake(0);
    }

private:
    DeviceHost* host_ = nullptr;
};

// One byte on a line whose two ends run at different rates: what the receiver makes of it.
// Never a zero byte and never plain ASCII, so no protocol character gets through.
inline uint8_t garble(uint8_t byte)
{
    return static_cast<uint8_t>(0x80 | ((byte * 37u + 11u) & 0x7F));
}

// How long one byte (start bit, 8 data bits, stop bit) takes at `baud`, in microseconds.
inline uint64_t byteTimeUs(int baud)
{
    return baud > 0 ? (10'000'000ull + static_cast<uint64_t>(baud) - 1) / static_cast<uint64_t>(baud) : 0;
}

}  // namespace vexa::sim
