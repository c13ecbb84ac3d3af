#pragma once
// A clock for tests: time stands still until someone waits, and a wait jumps straight to its end
// (or, through the virtual link, to the next byte a device model sends).

#include "serial/Clock.h"

#include <cstdint>
#include <ctime>
#include <functional>

namespace vexa::sim {

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::time_t wallStart = 1772700000) : wallStart_(wallStart) {}

    uint64_t NowUs() override { return nowUs_; }
    void SleepUs(uint64_t us) override { nowUs_ += us; }
    void PumpMessages(uint32_t ms) override
    {
        if (ms > 0)
            ++pumps_;
        else
            ++messageChecks_;
        nowUs_ += uint64_t{ms} * 1000;
        if (onPump)
            onPump();
    }
    std::time_t WallTime() override { return wallStart_ + static_cast<std::time_t>(nowUs_ / 1000000); }
    bool HasFineCounter() override { return fineCounter_; }

    uint64_t NowMs() const { return nowUs_ / 1000; }
    void AdvanceTo(uint64_t us)
    {
        if (us > nowUs_)
            nowUs_ = us;
    }
    void SetFineCounter(bool on) { fineCounter_ = on; }
    // How often a pause dispatched window messages while it waited.
    int pumps() const { return pumps_; }
    // How often waiting for the device let pending window messages through without pausing.
    int messageChecks() const { return messageChecks_; }

    // Called at each message pump (tests: "a window message arrives during a long wait").
    std::function<void()> onPump;

private:
    uint64_t nowUs_ = 0;
    std::time_t wallStart_;
    int pumps_ = 0;
    int messageChecks_ = 0;
    bool fineCounter_ = true;
};

}  // namespace vexa::sim
