/*
 * Connects a SimDevice to the serial code on a VirtualClock. SimPlatformPort passes open,
 * configure, DTR, read and write calls to its VirtualLink, which runs the device's byte and wake
 * events in time order and keeps the device's own time in simNowUs_. Writes queue bytes towards
 * the device with line-rate times. Reads hand over device bytes whose time has come and, when none
 * has, move the clock to the next byte or to the end of the wait. SimPorts installs a port factory
 * that maps names to links and puts the previous factory back when it goes.
 */
#include "sim/VirtualLink.h"

#include <algorithm>

namespace vexa::sim {

namespace {

// The platform port of a simulated line.
class SimPlatformPort final : public PlatformPort {
public:
    // link_ is null for a name with no link; Open then reports the port as not found.
    explicit SimPlatformPort(VirtualLink* link) : link_(link) {}
    ~SimPlatformPort() override
    {
        // Releases the link's open flag so another port can open it.
        if (open_)
            link_->setPortOpen(false);
    }

    int Open(const std::string&) override
    {
        if (link_ == nullptr)
            return -PlatformError::FileNotFound;
        // One open port per link: a second Open is refused even when the adapter has vanished.
        if (link_->portOpen())
            return -PlatformError::AccessDenied;
        if (link_->vanished())
            return -PlatformError::FileNotFound;
        link_->setPortOpen(true);
        open_ = true;
        // 1 means success here; failures are negative PlatformError codes.
        return 1;
    }
    int Configure(int baud) override
    {
        if (!open_)
            return -PlatformError::InvalidHandle;
        if (link_->vanished())
            return -PlatformError::GeneralFailure;
        link_->catchUp();
        link_->setHostBaud(baud);
        return 1;
    }
    int SetDtr(bool on) override
    {
        if (!open_ || link_->vanished())
            return -PlatformError::GeneralFailure;
        link_->catchUp();
        link_->setDtr(on);
        return 1;
    }
    int Read(char* dst, std::size_t max, int waitMs) override
    {
        return open_ ? link_->hostRead(dst, max, waitMs) : -PlatformError::InvalidHandle;
    }
    int Write(const char* src, std::size_t count) override
    {
        return open_ ? link_->hostWrite(src, count) : -PlatformError::InvalidHandle;
    }
    void PurgeInput() override
    {
        if (open_)
            link_->purgeInput();
    }
    int Close() override
    {
        if (open_)
            link_->setPortOpen(false);
        // Closing a port that is not open still succeeds.
        open_ = false;
        return 1;
    }

private:
    VirtualLink* link_;
    bool open_ = false;
};

}  // namespace

VirtualLink::VirtualLink(SimDevice& device, VirtualClock& clock) : VirtualLink(device, clock, Options{}) {}

VirtualLink::VirtualLink(SimDevice& device, VirtualClock& clock, Options options)
    : device_(device), clock_(clock), options_(options), simNowUs_(clock.NowUs())
{
    device_.attach(this);
}

VirtualLink::~VirtualLink()
{
    device_.attach(nullptr);
}

std::unique_ptr<PlatformPort> VirtualLink::makePort()
{
    return std::make_unique<SimPlatformPort>(this);
}

void VirtualLink::setPortOpen(bool open)
{
    catchUp();
    portOpen_ = open;
}

std::string VirtualLink::heard() const
{
    std::string all;
    // Everything the computer wrote, in order, including bytes that a pulled cable or fault later
    // dropped.
    for (const HostWrite& w : writes_)
        all += w.bytes;
    return all;
}

void VirtualLink::clearRecord()
{
    writes_.clear();
    said_.clear();
}

void VirtualLink::transmit(std::string_view bytes, uint64_t atUs)
{
    const int baud = device_.lineBaud() != 0 ? device_.lineBaud() : hostBaud_;
    for (char c : bytes) {
        // At 9600 baud each byte takes 1042 us, so two bytes asked for at 0 with the line free are
        // due at 1042 and 2084.
        uint64_t t = std::max(atUs, toHostFreeUs_);
        if (options_.lineRate)
            t += byteTimeUs(baud);
        toHostFreeUs_ = t;
        toHost_.push_back({t, static_cast<uint8_t>(c), baud});
    }
}

bool VirtualLink::nextEvent(uint64_t limitUs, uint64_t& atUs) const
{
    bool found = false;
    if (!toDevice_.empty() && toDevice_.front().us <= limitUs) {
        atUs = toDevice_.front().us;
        found = true;
    }
    // Strict less-than: on a tie the byte goes first.
    if (wakeAtUs_ != 0 && wakeAtUs_ <= limitUs && (!found || wakeAtUs_ < atUs)) {
        atUs = wakeAtUs_;
        found = true;
    }
    return found;
}

void VirtualLink::runOneEvent(uint64_t atUs)
{
    simNowUs_ = std::max(simNowUs_, atUs);
    // The time comes from nextEvent, so when the front byte's time does not match, the event is
    // the wake-up.
    if (!toDevice_.empty() && toDevice_.front().us == atUs) {
        TimedByte b = toDevice_.front();
        toDevice_.pop_front();
        // A dropped byte still uses up its event.
        if (cablePulled_)
            return;
        if (fault_ && !fault_(Direction::ToDevice, b.byte, atUs))
            return;
        const int deviceBaud = device_.lineBaud();
        if (options_.lineRate && deviceBaud != 0 && deviceBaud != b.baud)
            b.byte = garble(b.byte);
        device_.onByte(b.byte);
        return;
    }
    wakeAtUs_ = 0;
    device_.onWake();
}

void VirtualLink::runUntil(uint64_t us)
{
    uint64_t at = 0;
    while (nextEvent(us, at))
        runOneEvent(at);
    // Time moves to `us` even when no event ran.
    simNowUs_ = std::max(simNowUs_, us);
}

std::size_t VirtualLink::takeArrived(char* dst, std::size_t max)
{
    std::size_t n = 0;
    const uint64_t now = clock_.NowUs();
    // Goes by the clock's time, not simNowUs_, and stops after `max` bytes, leaving the rest for
    // the next read.
    while (n < max && !toHost_.empty() && toHost_.front().us <= now) {
        TimedByte b = toHost_.front();
        toHost_.pop_front();
        if (cablePulled_)
            continue;
        if (fault_ && !fault_(Direction::ToHost, b.byte, b.us))
            continue;
        if (options_.lineRate && b.baud != hostBaud_)
            b.byte = garble(b.byte);
        dst[n++] = static_cast<char>(b.byte);
        // said_ holds what the computer got, after faults and garbling.
        said_.push_back(static_cast<char>(b.byte));
    }
    return n;
}

int VirtualLink::hostRead(char* dst, std::size_t max, int firstByteWaitMs)
{
    if (vanished_)
        return -PlatformError::GeneralFailure;
    catchUp();
    if (max == 0)
        return 0;
    std::size_t n = takeArrived(dst, max);
    if (n > 0)
        return static_cast<int>(n);

    // Nothing yet: let the device run until its next byte reaches us, or the wait ends.
    const uint64_t deadline = clock_.NowUs() + uint64_t(std::max(firstByteWaitMs, 0)) * 1000;
    for (;;) {
        const bool pending = !toHost_.empty();
        const uint64_t nextByteUs = pending ? toHost_.front().us : UINT64_MAX;
        uint64_t eventUs = 0;
        const bool event = nextEvent(std::min(deadline, nextByteUs), eventUs);
        // Device events up to the next byte run first, since they may queue more bytes or
        // wake-ups.
        if (event && (!pending || eventUs <= nextByteUs)) {
            runOneEvent(eventUs);
            continue;
        }
        if (pending && nextByteUs <= deadline) {
            clock_.AdvanceTo(nextByteUs);
            catchUp();
            n = takeArrived(dst, max);
            if (n > 0)
                return static_cast<int>(n);
            continue;  // the byte was lost on the line: keep waiting
        }
        // Nothing arrived in time: the clock ends at the deadline and the read returns what
        // arrived, possibly 0.
        clock_.AdvanceTo(deadline);
        catchUp();
        return static_cast<int>(takeArrived(dst, max));
    }
}

int VirtualLink::hostWrite(const char* src, std::size_t count)
{
    if (vanished_)
        return -PlatformError::GeneralFailure;
    catchUp();
    const uint64_t now = clock_.NowUs();
    // Recorded with the time and the rate the computer sent at.
    writes_.push_back({now, hostBaud_, std::string(src, count)});
    for (std::size_t i = 0; i < count; ++i) {
        uint64_t t = std::max(now, toDeviceFreeUs_);
        if (options_.lineRate)
            t += byteTimeUs(hostBaud_);
        toDeviceFreeUs_ = t;
        toDevice_.push_back({t, static_cast<uint8_t>(src[i]), hostBaud_});
    }
    // Bytes due at once reach the device now, so its answer is scheduled from the right moment.
    catchUp();
    // The whole count is reported written, since the line accepts any amount.
    return static_cast<int>(count);
}

void VirtualLink::purgeInput()
{
    catchUp();
    const uint64_t now = clock_.NowUs();
    // Only bytes that have already arrived are discarded, without going into said_; later ones
    // still come.
    while (!toHost_.empty() && toHost_.front().us <= now)
        toHost_.pop_front();
}

SimPorts::SimPorts()
{
    previous_ = InstallPortFactory([this](const std::string& name) -> std::unique_ptr<PlatformPort> {
        auto it = links_.find(name);
        if (it == links_.end())
            return std::make_unique<SimPlatformPort>(nullptr);
        return it->second->makePort();
    });
}

SimPorts::~SimPorts()
{
    InstallPortFactory(std::move(previous_));
}

}  // namespace vexa::sim
