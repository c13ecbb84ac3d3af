#pragma once
// The process-wide clock and message pump behind DSTickMs, DSSleep and the waits of DSWait.
// The real clock follows the machine; tests install a virtual clock that jumps straight to
// the next thing that can happen, so protocol timing is asserted exactly and runs instantly.

#include <cstdint>
#include <ctime>

namespace vexa {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in microseconds; only differences are meaningful.
    virtual uint64_t NowUs() = 0;
    // A plain sleep: window messages are not handled.
    virtual void SleepUs(uint64_t us) = 0;
    // Wait until a window message arrives or `ms` pass, dispatching what is queued.
    virtual void PumpMessages(uint32_t ms) = 0;
    // Calendar time (seconds since 1970, UTC).
    virtual std::time_t WallTime() = 0;
    // False when the clock cannot measure milliseconds (DSWait then falls back to a plain sleep).
    virtual bool HasFineCounter() { return true; }
};

// The real clock: QElapsedTimer, thread sleeps, and Qt's event loop for the pump.
class RealClock final : public Clock {
public:
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;
    void PumpMessages(uint32_t ms) override;
    std::time_t WallTime() override;
};

// The clock every layer uses. Never null.
Clock& CurrentClock();
// Installs `c` as the process-wide clock; nullptr restores the real clock. Returns the previous one.
Clock* InstallClock(Clock* c);

// Installs a clock for the lifetime of a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) : previous_(InstallClock(&c)) {}
    ~ScopedClock() { InstallClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace vexa
