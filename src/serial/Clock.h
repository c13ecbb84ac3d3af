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
    virtual uint64_t nowUs() = 0;
    // A plain sleep: window messages are not handled.
    virtual void sleepUs(uint64_t us) = 0;
    // Wait until a window message arrives or `ms` pass, dispatching what is queued.
    virtual void pumpMessages(uint32_t ms) = 0;
    // Calendar time (seconds since 1970, UTC).
    virtual std::time_t wallTime() = 0;
    // False when the clock cannot measure milliseconds (DSWait then falls back to a plain sleep).
    virtual bool hasFineCounter() { return true; }
};

// The real clock: QElapsedTimer, thread sleeps, and Qt's event loop for the pump.
class RealClock final : public Clock {
public:
    uint64_t nowUs() override;
    void sleepUs(uint64_t us) override;
    void pumpMessages(uint32_t ms) override;
    std::time_t wallTime() override;
};

// The clock every layer uses. Never null.
Clock& clock();
// Installs `c` as the process-wide clock; nullptr restores the real clock. Returns the previous one.
Clock* installClock(Clock* c);

// Installs a clock for the lifetime of a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) : previous_(installClock(&c)) {}
    ~ScopedClock() { installClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace vexa
