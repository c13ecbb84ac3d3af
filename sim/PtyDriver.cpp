/*
 * Runs a SimDevice in real time behind a pseudo-terminal. open() makes a wake pipe and the pty,
 * and run() (called directly or on start()'s thread) loops: posted tasks, then due events, then a
 * ppoll on the pipe and the master. Bytes the computer writes are read from the master into
 * toDevice_ with their line-rate due times, and runDue hands them to the device in time order,
 * mixed with its scheduled wake-ups. Bytes the device transmits wait in toHost_, are flushed to
 * the master, and any part the master cannot take stays in unwritten_. Other threads reach the
 * loop only through the atomics, the posted-task list and the wake pipe; the heard/said record has
 * its own mutex.
 */
#include "sim/PtyDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vexa::sim {

namespace {

// Standard termios speed codes and the rates they stand for. A rate set some other way reads as
// 0 (unknown), and then nothing is garbled.
struct SpeedRate {
    speed_t code;
    int baud;
};
constexpr SpeedRate kSpeedRates[] = {
    {B300, 300},     {B600, 600},     {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
    {B9600, 9600},   {B19200, 19200}, {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
    {B230400, 230400},
};

// Linear search of the table. A code not listed gives 0, which both garbling checks treat as an
// unknown rate and so leave the byte alone.
int baudFromSpeed(speed_t code)
{
    for (const SpeedRate& s : kSpeedRates)
        if (s.code == code)
            return s.baud;
    return 0;
}

// What a freshly plugged-in port reports before a program sets its rate.
constexpr speed_t kInitialSpeed = B9600;
// Bytes taken from the pty per read; a device line never carries more at once.
constexpr std::size_t kReadChunk = 4096;

// Keeps the descriptor's other flags and adds non-blocking, so a read or write on an empty or full
// pty returns EAGAIN instead of stalling the loop. Returns false when any of the four fcntl calls
// fails, with errno left by that call.
bool setFdFlags(int fd)
{
    const int fl = ::fcntl(fd, F_GETFL);
    const int fd_fl = ::fcntl(fd, F_GETFD);
    return fl >= 0 && fd_fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, fd_fl | FD_CLOEXEC) == 0;
}

// Marks the descriptor -1 after closing, so later calls on it (closeAll after disappear, for
// example) do nothing.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

PtyDriver::PtyDriver(SimDevice& device) : PtyDriver(device, Options{}) {}

PtyDriver::PtyDriver(SimDevice& device, Options options)
    : device_(device), options_(std::move(options)), epoch_(std::chrono::steady_clock::now())
{
    // From here the device calls back into this driver for its time, transmits and wake-ups; the
    // destructor detaches it again.
    device_.attach(this);
}

PtyDriver::~PtyDriver()
{
    // The stop flag plus a wake byte makes a sleeping ppoll return, so the join below finishes;
    // joining before closeAll keeps the thread off closed descriptors.
    stop();
    if (thread_.joinable())
        thread_.join();
    closeAll();
    device_.attach(nullptr);
}

int PtyDriver::open()
{
    // The wake pipe is made first and closed last, so an open read end means the driver is open
    // and a second call does nothing.
    if (wakePipe_[0] >= 0)
        return 0;
    // Undoes what was made so far and reports the failed step's errno.
    auto fail = [this] {
        // A step can fail without setting errno; EIO is reported then.
        const int err = errno != 0 ? errno : EIO;
        closeAll();
        return err;
    };
    if (::pipe(wakePipe_) != 0 || !setFdFlags(wakePipe_[0]) || !setFdFlags(wakePipe_[1]))
        return fail();
    // openPty has already closed its own partial pty; closeAll also drops the pipe so a later
    // open() starts from scratch.
    if (const int err = openPty(); err != 0) {
        closeAll();
        return err;
    }
    return 0;
}

int PtyDriver::openPty()
{
    auto fail = [this] {
        const int err = errno != 0 ? errno : EIO;
        closePty();
        return err;
    };
    // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || !setFdFlags(master_))
        return fail();
    // ptsname's buffer is shared, so the name is copied at once.
    const char* name = ::ptsname(master_);
    if (name == nullptr)
        return fail();
    slavePath_ = name;

    // The driver holds the slave open itself; O_NONBLOCK keeps this open from waiting.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0)
        return fail();
    // Raw bytes both ways: no echo, no line editing, no translation of carriage returns.
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, kInitialSpeed);
    ::cfsetospeed(&tio, kInitialSpeed);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0)
        return fail();

    if (!options_.linkPath.empty()) {
        // Replace a stale link from an earlier run, never a real file.
        struct stat st{};
        // lstat examines the path itself rather than its target; anything at the path that is not
        // a link is left, and symlink then fails and its errno is returned.
        if (::lstat(options_.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(options_.linkPath.c_str());
        if (::symlink(slavePath_.c_str(), options_.linkPath.c_str()) != 0)
            return fail();
        // closePty removes the link only when this flag shows the driver made it.
        linkMade_ = true;
    }
    return 0;
}

int PtyDriver::replug()
{
    // Does nothing unless the adapter has vanished. The wake pipe outlived vanish, so only the pty
    // is remade, and its slave path may differ from the old one. On failure vanished_ stays set,
    // so replug can be tried again.
    if (!vanished_.load())
        return 0;
    if (const int err = openPty(); err != 0)
        return err;
    vanished_.store(false);
    return 0;
}

void PtyDriver::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        posted_.push_back(std::move(task));
    }
    // Wakes a sleeping ppoll so the task runs on the next round rather than at the next due event.
    wakeLoop();
}

void PtyDriver::runPosted()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        // Tasks run after the lock is released, so a task may post again without deadlock; such a
        // task runs on the following round.
        tasks.swap(posted_);
    }
    for (std::function<void()>& task : tasks)
        task();
}

void PtyDriver::closePty()
{
    closeFd(master_);
    closeFd(slave_);
    if (linkMade_)
        ::unlink(options_.linkPath.c_str());
    linkMade_ = false;
}

void PtyDriver::disappear()
{
    // Marked before the line goes: the computer's failed read may come before the next statement.
    vanished_.store(true);
    // vanished_ stays set until replug, so the run loop keeps running with only the wake pipe
    // polled.
    closePty();
    // Whatever was on its way is lost with the adapter.
    toDevice_.clear();
    toHost_.clear();
    unwritten_.clear();
}

void PtyDriver::closeAll()
{
    closePty();
    closeFd(wakePipe_[0]);
    closeFd(wakePipe_[1]);
}

void PtyDriver::wakeLoop()
{
    if (wakePipe_[1] >= 0) {
        const char c = 0;
        // The result is ignored: a full pipe already holds unread bytes, so the loop's ppoll wakes
        // anyway.
        [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &c, 1);
    }
}

void PtyDriver::stop()
{
    stopRequested_.store(true);
    wakeLoop();
}

void PtyDriver::vanish()
{
    // The pty is touched only on the driver thread, so the request is carried out at the top of
    // runDue.
    vanishRequested_.store(true);
    wakeLoop();
}

void PtyDriver::start()
{
    // A second call does nothing while the thread object is joinable, even after run() has
    // returned.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

uint64_t PtyDriver::clockUs() const
{
    // The steady clock never jumps back, so due times computed from it stay ordered.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch_).count());
}

int PtyDriver::hostBaud() const
{
    termios tio{};
    // Reads the speed the computer's program set on the slave through termios; 0 when the pty is
    // closed or the speed is not in the table.
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0)
        return 0;
    return baudFromSpeed(::cfgetospeed(&tio));
}

void PtyDriver::transmit(std::string_view bytes, uint64_t atUs)
{
    if (master_ < 0)
        return;  // the adapter is gone
    // The device's own rate, or the computer's when the device follows it (autobaud).
    const int baud = device_.lineBaud() != 0 ? device_.lineBaud() : hostBaud();
    for (char c : bytes) {
        // Each byte starts no earlier than the end of the previous one, so bytes go back to back.
        // At 9600 baud byteTimeUs is 1042, so three bytes asked for at 5000 with the line free are
        // due at 6042, 7084 and 8126.
        uint64_t t = std::max(atUs, toHostFreeUs_);
        if (options_.lineRate)
            t += byteTimeUs(baud);
        toHostFreeUs_ = t;
        toHost_.push_back({t, static_cast<uint8_t>(c), baud});
    }
}

void PtyDriver::record(Direction dir, uint8_t byte, uint64_t us)
{
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        (dir == Direction::ToDevice ? heard_ : said_).push_back({us, byte});
    }
    // Notifies after the lock is released; waitHeard re-checks the count under the lock.
    if (dir == Direction::ToDevice)
        heardChanged_.notify_all();
    // The monitor runs without the record lock held.
    if (monitor_)
        monitor_(dir, byte, us);
}

// Only the queue fronts are checked: each queue gets nondecreasing due times, because the
// transmitter-free time only moves forward.
bool PtyDriver::nextDue(uint64_t& atUs) const
{
    bool found = false;
    auto consider = [&](uint64_t us) {
        if (!found || us < atUs)
            atUs = us;
        found = true;
    };
    // Woken when the first byte is due, runDue hands over with it those due within deliverAheadUs.
    if (!toDevice_.empty())
        consider(toDevice_.front().us);
    if (wakeAtUs_ != 0)
        consider(wakeAtUs_);
    if (!toHost_.empty())
        consider(toHost_.front().us);
    return found;
}

void PtyDriver::deliverToDevice(LineByte b)
{
    if (cablePulled_.load())
        return;
    if (fault_ && !fault_(Direction::ToDevice, b.byte, b.us))
        return;
    const int deviceBaud = device_.lineBaud();
    // The byte is garbled only when line-rate emulation is on, both rates are known and they
    // differ.
    if (options_.lineRate && deviceBaud != 0 && b.baud != 0 && deviceBaud != b.baud)
        b.byte = garble(b.byte);
    // Recorded at the event time, which runDue has already moved to at least this byte's due time.
    record(Direction::ToDevice, b.byte, eventUs_);
    device_.onByte(b.byte);
}

void PtyDriver::runDue()
{
    for (;;) {
        if (vanishRequested_.exchange(false))
            disappear();
        const uint64_t now = clockUs();
        // Early, but never ahead of a wake-up of the device's own that comes first.
        const uint64_t horizon = wakeAtUs_ != 0 ? std::min(now + options_.deliverAheadUs, std::max(now, wakeAtUs_))
                                                : now + options_.deliverAheadUs;
        const bool byteDue = !toDevice_.empty() && toDevice_.front().us <= horizon;
        const bool wakeDue = wakeAtUs_ != 0 && wakeAtUs_ <= now;
        if (!byteDue && !wakeDue)
            break;
        // On a tie the byte goes first, then the wake.
        if (byteDue && (!wakeDue || toDevice_.front().us <= wakeAtUs_)) {
            const LineByte b = toDevice_.front();
            toDevice_.pop_front();
            // eventUs_ never goes back, so the device's nowUs is monotonic even when a byte is
            // handed over early.
            eventUs_ = std::max(eventUs_, b.us);
            deliverToDevice(b);
        } else {
            eventUs_ = std::max(eventUs_, wakeAtUs_);
            // Cleared before onWake so the device can schedule its next wake-up from inside it.
            wakeAtUs_ = 0;
            device_.onWake();
        }
    }
    flushToHost(clockUs() + options_.deliverAheadUs);
}

void PtyDriver::flushToHost(uint64_t now)
{
    // Returns early so hostBaud's tcgetattr is skipped when nothing is due.
    if (master_ < 0 || toHost_.empty() || toHost_.front().us > now)
        return;
    const int computerBaud = hostBaud();
    while (!toHost_.empty() && toHost_.front().us <= now) {
        LineByte b = toHost_.front();
        toHost_.pop_front();
        // Dropped bytes are still taken off the queue, so the line time they used stays spent.
        if (cablePulled_.load())
            continue;
        if (fault_ && !fault_(Direction::ToHost, b.byte, b.us))
            continue;
        if (options_.lineRate && computerBaud != 0 && b.baud != computerBaud)
            b.byte = garble(b.byte);
        unwritten_.push_back(static_cast<char>(b.byte));
        // Recorded at the flush horizon passed in, not at the byte's own due time.
        record(Direction::ToHost, b.byte, now);
    }
    writePending();
}

void PtyDriver::writePending()
{
    while (master_ >= 0 && !unwritten_.empty()) {
        const ssize_t n = ::write(master_, unwritten_.data(), unwritten_.size());
        if (n > 0) {
            // A partial write keeps the rest for the next POLLOUT.
            unwritten_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;  // the computer is not reading: try again when the pty has room
        // Any other error, or a write of zero bytes, is treated as the adapter going away;
        // disappear empties unwritten_ and closes the master, which ends this loop.
        disappear();
    }
}

void PtyDriver::readFromHost()
{
    char buf[kReadChunk];
    // One chunk per call; anything left makes ppoll report POLLIN again on the next round.
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            disappear();
        return;
    }
    const uint64_t t = clockUs();
    const int baud = hostBaud();
    for (ssize_t i = 0; i < n; ++i) {
        uint64_t due = t;
        if (options_.lineRate) {
            // With an unknown rate byteTimeUs gives 0, so bytes become due as they are read.
            due = std::max(t, toDeviceFreeUs_) + byteTimeUs(baud);
            toDeviceFreeUs_ = due;
        }
        toDevice_.push_back({due, static_cast<uint8_t>(buf[i]), baud});
    }
}

void PtyDriver::run()
{
    // Without open() there is nothing to poll on, so run returns at once.
    if (wakePipe_[0] < 0)
        return;
    while (!stopRequested_.load()) {
        // Posted tasks run before due events, so a replug or setting change they make applies
        // first.
        runPosted();
        runDue();

        pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {master_, POLLIN, 0}};
        nfds_t count = 1;
        if (master_ >= 0) {
            // POLLOUT is asked for only while bytes wait; otherwise a writable master would make
            // ppoll return at once on every round.
            fds[1].events = static_cast<short>(POLLIN | (unwritten_.empty() ? 0 : POLLOUT));
            count = 2;
        }
        // Sleep exactly until the next byte or wake-up is due: replies go out the moment they are.
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        uint64_t due = 0;
        // With nothing due, no timeout is set and ppoll waits until the pipe or the master is
        // ready.
        if (nextDue(due)) {
            const uint64_t now = clockUs();
            const uint64_t waitUs = due > now ? due - now : 0;
            timeout.tv_sec = static_cast<time_t>(waitUs / 1'000'000);
            // For example, 1,500,250 us becomes 1 s and 500,250,000 ns.
            timeout.tv_nsec = static_cast<long>(waitUs % 1'000'000) * 1000;
            timeoutPtr = &timeout;
        }
        const int ready = ::ppoll(fds, count, timeoutPtr, nullptr);
        if (ready <= 0)
            continue;  // due time reached, or a signal
        if ((fds[0].revents & POLLIN) != 0) {
            char drain[64];
            // Drained fully so POLLIN clears and the next ppoll can sleep.
            while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (count == 2 && master_ >= 0) {
            if ((fds[1].revents & POLLOUT) != 0)
                writePending();
            // writePending may have closed the master just above, so it is checked again before
            // reading.
            if (master_ >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                readFromHost();
        }
    }
}

std::vector<PtyDriver::TimedByte> PtyDriver::heard() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    // Returns a copy taken under the lock, so callers never touch the vector the driver thread
    // appends to.
    return heard_;
}

std::vector<PtyDriver::TimedByte> PtyDriver::said() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return said_;
}

std::string PtyDriver::heardText() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    std::string text;
    for (const TimedByte& b : heard_)
        text.push_back(static_cast<char>(b.byte));
    return text;
}

std::string PtyDriver::saidText() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    std::string text;
    for (const TimedByte& b : said_)
        text.push_back(static_cast<char>(b.byte));
    return text;
}

bool PtyDriver::waitHeard(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(recordMutex_);
    // The predicate also covers a count already reached and spurious wake-ups; at the timeout its
    // result is what is returned.
    return heardChanged_.wait_for(lock, timeout, [&] { return heard_.size() >= count; });
}

void PtyDriver::clearRecord()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    heard_.clear();
    said_.clear();
}

}  // namespace vexa::sim
