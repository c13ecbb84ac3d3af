#pragma once
// The in-process line between the updater's platform port and a device model, on the virtual
// clock. It records everything the computer wrote and the device said, emulates the line rate
// when asked, and injects faults (a pulled cable, a vanished adapter, dropped or changed bytes).

#include "serial/PlatformPort.h"
#include "sim/SimDevice.h"
#include "sim/VirtualClock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa::sim {

enum class Direction { ToDevice, ToHost };

class VirtualLink final : public DeviceHost {
public:
    struct Options {
        // Bytes take 10/baud s each, and a computer at another rate than the device hears garbage.
        bool lineRate = false;
    };
    // One write call of the computer, as it went out.
    struct HostWrite {
        uint64_t us;
        int baud;
        std::string bytes;
    };
    // Returns false to drop the byte; may change it.
    using Fault = std::function<bool(Direction, uint8_t& byte, uint64_t us)>;

    VirtualLink(SimDevice& device, VirtualClock& clock);
    VirtualLink(SimDevice& device, VirtualClock& clock, Options options);
    ~VirtualLink() override;

    // A platform port wired to this link.
    std::unique_ptr<PlatformPort> makePort();

    // Faults.
    void setFault(Fault fault) { fault_ = std::move(fault); }
    void pullCable(bool pulled = true) { cablePulled_ = pulled; }
    void vanish(bool gone = true) { vanished_ = gone; }
    bool vanished() const { return vanished_; }

    // What went over the line.
    const std::vector<HostWrite>& writes() const { return writes_; }
    std::string heard() const;  // everything the computer wrote, in order
    const std::string& said() const { return said_; }  // everything the computer received
    void clearRecord();

    // DeviceHost
    uint64_t nowUs() const override { return simNowUs_; }
    void transmit(std::string_view bytes, uint64_t atUs) override;
    void scheduleWake(uint64_t atUs) override { wakeAtUs_ = atUs; }
    int hostBaud() const override { return hostBaud_; }

    // Port side (used by the simulated platform port).
    bool portOpen() const { return portOpen_; }
    void setPortOpen(bool open);
    void setHostBaud(int baud) { hostBaud_ = baud; }
    void setDtr(bool on) { device_.onDtr(on); }
    int hostRead(char* dst, std::size_t max, int firstByteWaitMs);
    int hostWrite(const char* src, std::size_t count);
    void purgeInput();

    // Runs the device up to the clock's present time.
    void catchUp() { runUntil(clock_.NowUs()); }

private:
    struct TimedByte {
        uint64_t us;
        uint8_t byte;
        int baud;  // the rate the sender was at
    };
    void runUntil(uint64_t us);
    bool nextEvent(uint64_t limitUs, uint64_t& atUs) const;
    void runOneEvent(uint64_t atUs);
    std::size_t takeArrived(char* dst, std::size_t max);

    SimDevice& device_;
    VirtualClock& clock_;
    Options options_;
    Fault fault_;
    bool cablePulled_ = false;
    bool vanished_ = false;
    bool portOpen_ = false;
    int hostBaud_ = 9600;
    uint64_t simNowUs_ = 0;
    uint64_t wakeAtUs_ = 0;
    uint64_t toDeviceFreeUs_ = 0;  // when the computer's transmitter is free again
    uint64_t toHostFreeUs_ = 0;    // when the device's transmitter is free again
    std::deque<TimedByte> toDevice_;
    std::deque<TimedByte> toHost_;
    std::vector<HostWrite> writes_;
    std::string said_;
};

// Routes port names to virtual links for the lifetime of the object: DSOpen("SIM1") then reaches
// the device behind the link registered as "SIM1". Other names are not available (-2). A second
// open of a held port fails as in use (-5).
class SimPorts {
public:
    SimPorts();
    ~SimPorts();
    SimPorts(const SimPorts&) = delete;
    SimPorts& operator=(const SimPorts&) = delete;

    void add(const std::string& name, VirtualLink& link) { links_[name] = &link; }

private:
    std::map<std::string, VirtualLink*> links_;
    PortFactory previous_;
};

}  // namespace vexa::sim
