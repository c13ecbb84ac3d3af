/*
 * Lets a controller on stdin and stdout inject faults into a simulated device and query its state.
 * A reader thread splits stdin into lines, posts each command to the driver's thread and waits up
 * to kAnswerWait for the answer, which say prints as one line. Impl holds the fault state, touched
 * only on the driver thread: arm picks a fault kind that engages after a count of bytes sent
 * toward the device, fault is the per-byte hook that start installs, disarm undoes a fault's
 * effects and state reports the loader's progress and the instrument's settings. The flag stopping
 * is the one field the reader thread uses to learn it must end.
 */
#include "sim/DevsimControl.h"

#include "sim/instrument/InstrumentDevice.h"
#include "sim/LoaderDevice.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace vexa::sim {

namespace {

// None means nothing is armed; Mark changes no byte and only prints its event line when it
// engages.
enum class Kind { None, Silence, Echo, Nak, Garbage, Rate, Pull, Vanish, Mark };

// name      kind
constexpr std::pair<std::string_view, Kind> kKinds[] = {
    {"silence", Kind::Silence}, {"echo", Kind::Echo}, {"nak", Kind::Nak},       {"garbage", Kind::Garbage},
    {"rate", Kind::Rate},       {"pull", Kind::Pull}, {"vanish", Kind::Vanish}, {"mark", Kind::Mark},
};

std::optional<Kind> kindNamed(std::string_view name)
{
    for (const auto& [n, k] : kKinds)
        if (n == name)
            return k;
    return std::nullopt;
}

// None is not in the table and is named "none".
std::string_view nameOf(Kind kind)
{
    for (const auto& [n, k] : kKinds)
        if (k == kind)
            return n;
    return "none";
}

// Answers and events come from two threads: one line at a time.
std::mutex g_outputMutex;

// The lock keeps lines from the reader thread and the driver thread from interleaving; the flush
// lets the controller see each line at once.
void say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// FNV-1a over the snapshot's texts, each closed by a zero byte.
uint64_t digestOf(const InstrumentDevice::Snapshot& s)
{
    // The zero byte after each text keeps ("ab","c") apart from ("a","bc"), and the "users" and
    // "equations" markers keep a text moved from one list to another from hashing the same.
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const std::string& text) {
        for (char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        h = (h ^ 0u) * 1099511628211ull;
    };
    for (const auto& [option, value] : s.settings) {
        add(option);
        add(value);
    }
    add("users");
    for (const std::string& u : s.users)
        add(u);
    add("equations");
    for (const std::string& e : s.equations)
        add(e);
    return h;
}

constexpr std::chrono::milliseconds kReadPoll{200};
constexpr std::chrono::seconds kAnswerWait{10};  // a posted task runs within one driver event

}  // namespace

struct DevsimControl::Impl {
    PtyDriver& driver;
    SimDevice& device;
    LoaderDevice* loader;          // nullptr when the device has no loader
    InstrumentDevice* instrument;  // nullptr when it is no instrument
    Reference reference;
    std::optional<InstrumentDevice::Snapshot> atStart;
    std::atomic<bool> stopping{false};

    // Driver thread only.
    Kind kind = Kind::None;
    // An absolute value of heard at which the fault engages; heard counts only bytes sent toward
    // the device.
    uint64_t armAt = 0;
    bool engaged = false;
    uint64_t heard = 0;
    // Reseeded by every arm, so a given seed repeats the same garbage.
    std::mt19937_64 random{0};

    // The casts find which roles the device plays; the snapshot taken at start is what state
    // compares against for settings=same or changed.
    Impl(PtyDriver& d, SimDevice& dev, Reference ref)
        : driver(d), device(dev), loader(dynamic_cast<LoaderDevice*>(&dev)),
          instrument(dynamic_cast<InstrumentDevice*>(&dev)), reference(std::move(ref))
    {
        if (instrument != nullptr)
            atStart = instrument->snapshot();
    }

    void engage()
    {
        // Nak makes the loader refuse every frame, Pull pulls the cable and Vanish removes the
        // adapter; the other kinds act byte by byte in fault.
        engaged = true;
        say("event " + std::string(nameOf(kind)) + " at " + std::to_string(heard));
        switch (kind) {
        case Kind::Nak:
            if (loader != nullptr)
                loader->refuseFrame = [](const std::string&) { return true; };
            break;
        case Kind::Pull:
            driver.pullCable(true);
            break;
        case Kind::Vanish:
            driver.vanish();
            break;
        default:
            break;
        }
    }

    // Returning false drops the byte, and a byte changed through the reference goes on changed.
    // The count comes first: with heard at 100, "arm X 3" sets armAt to 103, and the third
    // device-bound byte after that engages the fault and is already affected by it.
    bool fault(Direction dir, uint8_t& byte)
    {
        if (dir == Direction::ToDevice) {
            ++heard;
            if (kind != Kind::None && !engaged && heard >= armAt)
                engage();
        }
        if (!engaged)
            return true;
        switch (kind) {
        case Kind::Silence:
            return false;
        case Kind::Echo:
            // A device-bound byte goes straight back to the host instead of on to the device;
            // host-bound bytes pass.
            if (dir == Direction::ToDevice) {
                driver.transmit(std::string_view(reinterpret_cast<const char*>(&byte), 1), driver.nowUs());
                return false;
            }
            return true;
        case Kind::Garbage:
            // Every host-bound byte and about one device-bound byte in four are replaced with
            // random values.
            if (dir == Direction::ToHost || random() % 4 == 0)
                byte = static_cast<uint8_t>(random());
            return true;
        case Kind::Rate:
            byte = garble(byte);
            return true;
        default:
            return true;
        }
    }

    std::string arm(std::istringstream& words)
    {
        std::string name;
        uint64_t at = 0;
        uint64_t seed = 0;
        // KIND and AT are required, SEED is optional; a missing seed leaves 0.
        words >> name >> at;
        if (!words)
            return "error arm needs KIND AT [SEED]";
        words >> seed;
        const std::optional<Kind> k = kindNamed(name);
        if (!k)
            return "error no fault \"" + name + "\"";
        // Ends an earlier fault's effects, such as refused frames or a pulled cable, before the
        // new kind takes over.
        disarm();
        kind = *k;
        armAt = heard + at;
        random.seed(seed);
        // An AT of 0 engages at once rather than on the next byte.
        if (at == 0)
            engage();
        return "ok";
    }

    // Plugs the cable and adapter back in even when nothing was armed; an errno from replug comes
    // back as the answer.
    std::string disarm()
    {
        kind = Kind::None;
        engaged = false;
        if (loader != nullptr)
            loader->refuseFrame = nullptr;
        driver.pullCable(false);
        if (const int err = driver.replug(); err != 0)
            return std::string("error cannot plug the adapter in again: ") + std::strerror(err);
        return "ok";
    }

    std::string state() const
    {
        std::string text = "state";
        if (loader != nullptr) {
            text += std::string(" state=") + loaderStateName(loader->state());
            // image=new only when a reference image exists and the loader holds it with no
            // differences.
            const bool holds = !reference.imageText.empty() &&
                               loader->differencesFrom(reference.imageText, reference.vectors).empty();
            text += std::string(" image=") + (holds ? "new" : "old");
            text += " violations=" + std::to_string(loader->violations().size());
        }
        if (instrument != nullptr) {
            text += " version=" + instrument->options().version;
            const char* selfTest = instrument->options().selfTest == InstrumentDevice::SelfTest::Good ? "good" : "bad";
            text += std::string(" selftest=") + selfTest;
            const InstrumentDevice::Snapshot now = instrument->snapshot();
            text += std::string(" settings=") + (atStart && now == *atStart ? "same" : "changed");
            char digest[24];
            // The digest is printed as 16 zero-padded hex digits.
            std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(digestOf(now)));
            text += std::string(" digest=") + digest;
        }
        text += " heard=" + std::to_string(heard);
        return text;
    }

    std::string command(const std::string& line)
    {
        // The first word picks the command; arm reads the rest of the line.
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "arm")
            return arm(words);
        if (verb == "disarm")
            return disarm();
        if (verb == "state")
            return state();
        return "error unknown command \"" + verb + "\"";
    }
};

DevsimControl::DevsimControl(PtyDriver& driver, SimDevice& device, Reference reference)
    : impl_(std::make_unique<Impl>(driver, device, std::move(reference)))
{
}

DevsimControl::~DevsimControl()
{
    // The reader checks stopping at least once per kReadPoll (200 ms) while idle, so the join does
    // not wait on stdin.
    impl_->stopping.store(true);
    if (reader_.joinable())
        reader_.join();
}

void DevsimControl::start()
{
    Impl* impl = impl_.get();
    // The hook runs on the driver thread for every byte, in either direction.
    impl->driver.setFault([impl](Direction dir, uint8_t& byte, uint64_t) { return impl->fault(dir, byte); });
    reader_ = std::thread([this] { readCommands(); });
}

void DevsimControl::readCommands()
{
    std::string pending;
    while (!impl_->stopping.load()) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // A timeout instead of a blocking read lets the loop see stopping.
        const int ready = ::poll(&p, 1, static_cast<int>(kReadPoll.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the controller has gone: so does the device
        pending.append(buf, static_cast<std::size_t>(n));
        // Handles every complete line in the buffer; a partial line waits for the next read. A
        // trailing '\r' is stripped so that CRLF input works, and blank lines are ignored.
        for (std::size_t eol = pending.find('\n'); eol != std::string::npos; eol = pending.find('\n')) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            // quit stops the driver and ends the thread at once.
            if (line == "quit") {
                impl_->driver.stop();
                return;
            }
            // The promise is shared with the posted task, so it outlives a wait the reader gave up
            // on.
            auto answer = std::make_shared<std::promise<std::string>>();
            std::future<std::string> result = answer->get_future();
            Impl* impl = impl_.get();
            impl_->driver.post([impl, answer, line] { answer->set_value(impl->command(line)); });
            // After 10 s without an answer the reader moves on, and a late answer is never
            // printed.
            if (result.wait_for(kAnswerWait) != std::future_status::ready) {
                say("error the device did not take the command");
                continue;
            }
            say(result.get());
        }
    }
    // Reached on end of input or when stopping is set; either way the driver stops with the
    // reader.
    impl_->driver.stop();
}

}  // namespace vexa::sim
