#pragma once
// Runs one device model in real time behind a pseudo-terminal, so that a program opens the
// slave side (/dev/pts/N) as if the device sat on a serial port. The real-time counterpart of the
// virtual link: the same line-rate emulation (bytes take 10/baud s each, and the two ends garble
// each other's bytes when their rates differ), the same fault hook, a record of what went over the
// line, and two faults of real hardware: a pulled cable (bytes lost both ways) and a vanished
// adapter (the port disappears and the program's reads fail).
//
// Threads: run() or start() drive the model on one thread; the model is touched only there.
// stop(), pullCable(), vanish(), post() and the record may be used from any thread. setFault() and
// setMonitor() go before run()/start(); replug() runs on the driver's thread (from a posted task).

#include "sim/SimDevice.h"
#include "sim/VirtualLink.h"  // Direction

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexa::sim {

class PtyDriver final : public DeviceHost {
public:
    struct Options {
        // Bytes take 10/baud s each, and a computer at another rate than the device hears garbage.
        bool lineRate = false;
        // Bytes due within this many microseconds are handed over together, early by at most that
        // much; their times on the line stay as they were. A wake-up per byte (every 174 us at
        // 57600 baud) costs more CPU than the updater itself, which matters when many simulated
        // devices share a machine. 0: every byte at its own time.
        uint64_t deliverAheadUs = 0;
        // When set, a symbolic link to the port is made here (and removed again).
        std::string linkPath;
    };
    // One byte on the line, at the driver's time (clockUs()).
    struct TimedByte {
        uint64_t us;
        uint8_t byte;
    };
    // Returns false to drop the byte; may change it. Called on the driver's thread.
    using Fault = std::function<bool(Direction, uint8_t& byte, uint64_t us)>;
    // Sees every byte that went over the line: ToDevice as the device heard it, ToHost as it was
    // handed to the computer. Called on the driver's thread, before the device acts on the byte.
    using Monitor = std::function<void(Direction, uint8_t byte, uint64_t us)>;

    explicit PtyDriver(SimDevice& device);
    PtyDriver(SimDevice& device, Options options);
    ~PtyDriver() override;
    PtyDriver(const PtyDriver&) = delete;
    PtyDriver& operator=(const PtyDriver&) = delete;

    // Creates the pseudo-terminal (and the link). 0, or the errno of the failed step.
    int open();
    // The slave's device path, for example /dev/pts/3 (empty before open()).
    const std::string& slavePath() const { return slavePath_; }
    // The name a program opens: the link when one was asked for, otherwise the slave path.
    const std::string& portPath() const { return options_.linkPath.empty() ? slavePath_ : options_.linkPath; }

    void setFault(Fault fault) { fault_ = std::move(fault); }
    void setMonitor(Monitor monitor) { monitor_ = std::move(monitor); }

    // Drives the device on the calling thread until stop().
    void run();
    // Drives the device on a thread of its own; the destructor stops and joins it.
    void start();
    // Asks run() to return. Safe in a signal handler.
    void stop();

    // Faults, from any thread.
    void pullCable(bool pulled = true) { cablePulled_.store(pulled); }
    // The adapter disappears: the pty is closed, the program's reads and writes fail from now on.
    void vanish();
    bool vanished() const { return vanished_.load(); }
    // The adapter is plugged in again after vanish(): a new pseudo-terminal, the link (when asked
    // for) pointing at it. 0, or the errno of the failed step. Driver thread only.
    int replug();

    // Runs `task` on the driver's thread, between two events (the model may be touched there).
    void post(std::function<void()> task);

    // What the device heard and what it said, with times; from any thread.
    std::vector<TimedByte> heard() const;
    std::string heardText() const;
    std::vector<TimedByte> said() const;
    std::string saidText() const;
    // Waits until the device has heard at least `count` bytes; false when `timeout` passed first.
    bool waitHeard(std::size_t count, std::chrono::milliseconds timeout) const;
    void clearRecord();
    // The driver's clock: microseconds since the driver was made.
    uint64_t clockUs() const;

    // DeviceHost (driver thread)
    uint64_t nowUs() const override { return eventUs_; }
    void transmit(std::string_view bytes, uint64_t atUs) override;
    void scheduleWake(uint64_t atUs) override { wakeAtUs_ = atUs; }
    int hostBaud() const override;

private:
    struct LineByte {
        uint64_t us;
        uint8_t byte;
        int baud;  // the rate the sender was at
    };
    int openPty();
    void runPosted();
    void closeAll();
    void closePty();
    void disappear();
    bool nextDue(uint64_t& atUs) const;
    void runDue();
    void deliverToDevice(LineByte b);
    void flushToHost(uint64_t now);
    void readFromHost();
    void writePending();
    void record(Direction dir, uint8_t byte, uint64_t us);
    void wakeLoop();

    SimDevice& device_;
    Options options_;
    Fault fault_;
    Monitor monitor_;
    const std::chrono::steady_clock::time_point epoch_;

    int master_ = -1;
    int slave_ = -1;  // held open so the master does not fail while no program has the port
    int wakePipe_[2] = {-1, -1};
    std::string slavePath_;
    bool linkMade_ = false;

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> vanishRequested_{false};
    std::atomic<bool> vanished_{false};
    std::atomic<bool> cablePulled_{false};
    std::thread thread_;

    // Driver thread only.
    uint64_t eventUs_ = 0;
    uint64_t wakeAtUs_ = 0;
    uint64_t toDeviceFreeUs_ = 0;  // when the computer's transmitter is free again
    uint64_t toHostFreeUs_ = 0;    // when the device's transmitter is free again
    std::deque<LineByte> toDevice_;
    std::deque<LineByte> toHost_;
    std::string unwritten_;  // handed over, but the pty's buffer was full

    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;

    mutable std::mutex recordMutex_;
    mutable std::condition_variable heardChanged_;
    std::vector<TimedByte> heard_;
    std::vector<TimedByte> said_;
};

}  // namespace vexa::sim
