/*
 * Gives each test a simulated device behind a VirtualLink registered as port "SIM1", a virtual
 * clock installed for the fixture's lifetime, and a protocol object that writes to a log in a
 * temporary directory. Start swaps in a device model. SentCommands and Wire read back what the
 * protocol wrote, and logged searches the log file. The members depend on being declared in this
 * order: clock comes before useClock, and dir before logPath, log and proto. Because proto is
 * declared last, it is destroyed first, while its log, link and device still exist.
 */
#pragma once
// A NIMBO_Protocol on the virtual link to a device model, on the virtual clock, with its log.

#include "serial/Clock.h"
#include "device/NIMBO_Protocol.h"
#include "sim/ScriptedDevice.h"
#include "TempDir.h"
#include "serial/VexaLog.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vexa::test {

// One recorded write, timed in whole milliseconds of the virtual clock; the defaulted equality
// lets gtest compare vectors of these.
struct Sent {
    uint64_t ms;
    std::string bytes;
    bool operator==(const Sent&) const = default;
};

// Replaces each carriage return with the two characters backslash and r, so traces and failure
// messages stay on one readable line; other bytes pass unchanged.
inline std::string Shown(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        out += c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
}

// Lets gtest print a Sent when an EXPECT_EQ on Sent values fails.
inline std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << "{" << s.ms << " ms, \"" << Shown(s.bytes) << "\"}";
}

class DeviceFixture : public ::testing::Test {
protected:
    using Block = NIMBO_Protocol::ConnectionBlock;

    template <typename Model>
    Model& Start(std::unique_ptr<Model> model, sim::VirtualLink::Options options = {})
    {
        // The reference is taken before the move, because model is empty once it is moved into
        // device.
        Model& m = *model;
        link.reset();  // the old line lets go of its device first
        device = std::move(model);
        link = std::make_unique<sim::VirtualLink>(*device, clock, options);
        ports.add("SIM1", *link);
        return m;
    }
    sim::ScriptedDevice& StartScripted()
    {
        return Start(std::make_unique<sim::ScriptedDevice>("\r"));
    }
    // Queues the same reply `count` times.
    static void Replies(sim::ScriptedDevice& d, const std::string& bytes, int count)
    {
        for (int i = 0; i < count; ++i)
            d.reply(bytes);
    }

    // The port is always "SIM1", the name Start registers the link under.
    static Block MakeBlock(uint8_t kind, uint8_t baudIndex = 2, const char* name = "")
    {
        Block b;
        vexa::device::StoreText(b.portName, "SIM1");
        b.kind = kind;
        b.baudIndex = baudIndex;
        vexa::device::StoreText(b.deviceName, name);
        return b;
    }
    // Connects over a direct serial link at 9600 baud; the wire record starts afresh afterwards.
    int ConnectSerial(bool clear = true)
    {
        Block b = MakeBlock(vexa::device::ConnectionKind::Serial);
        const int rc = proto.ConnectDevice(&b);
        if (clear)
            link->clearRecord();
        return rc;
    }

    std::vector<Sent> SentCommands() const
    {
        std::vector<Sent> out;
        for (const auto& w : link->writes())
            out.push_back({w.us / 1000, w.bytes});
        return out;
    }
    // Each write as text, in order.
    std::vector<std::string> Wire() const
    {
        std::vector<std::string> out;
        for (const auto& w : link->writes())
            out.push_back(w.bytes);
        return out;
    }
    // The file is reread on every call, so logged sees everything written up to that moment.
    std::string logText() const { return readFile(logPath); }
    bool logged(const std::string& text) const { return logText().find(text) != std::string::npos; }

    sim::VirtualClock clock;
    // Built after clock and destroyed before it, by member order.
    vexa::ScopedClock useClock{clock};
    sim::SimPorts ports;
    std::unique_ptr<sim::SimDevice> device;
    std::unique_ptr<sim::VirtualLink> link;
    TempDir dir;
    // Initialised from dir, so dir must stay declared above.
    std::string logPath = dir.path("device.errors.txt");
    VexaLog log{logPath, 30};
    NIMBO_Protocol proto{&log};
};

}  // namespace vexa::test
