#pragma once
// A VexaSDI12 talking through a NIMBO_Protocol's port to a comm device model with a sensor behind
// it, on the virtual link and clock.

#include "serial/Clock.h"
#include "sim/sdi12/CommDevice.h"
#include "device/NIMBO_Protocol.h"
#include "TempDir.h"
#include "serial/VexaLog.h"
#include "sdi12/VexaSDI12.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vexa::test {

struct Wire {
    uint64_t ms;
    std::string bytes;
    bool operator==(const Wire&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Wire& w)
{
    return os << "{" << w.ms << ", \"" << w.bytes << "\"}";
}

class SdiFixture : public ::testing::Test {
protected:
    using Sensor = sim::sdi12::Sdi12Sensor;
    using Comm = sim::sdi12::CommDevice;

    // Puts a comm device with this sensor on the line and opens the port.
    Comm& Start(Sensor::Options sensor, Comm::Options comm = {})
    {
        proto.DSClose();  // the port of an earlier case belongs to its link
        link.reset();
        device = std::make_unique<Comm>(comm, std::move(sensor));
        link = std::make_unique<sim::VirtualLink>(*device, clock);
        ports.add("SIM1", *link);
        EXPECT_EQ(proto.DSOpen("SIM1", 9600), 1);
        return *device;
    }
    Sensor& sensor() { return device->sensor(); }

    // The sensor answers commands beginning with a key (without address and "!") with that key's
    // replies in turn ("" is silence); then, and for every other command, as itself.
    void ScriptReplies(std::map<std::string, std::vector<std::string>> script)
    {
        sensor().intercept = [script = std::move(script), used = std::map<std::string, std::size_t>{}](
                                 const std::string& body) mutable -> std::optional<std::string> {
            for (const auto& [key, replies] : script) {
                if (body.rfind(key, 0) != 0)
                    continue;
                std::size_t& n = used[key];
                if (n < replies.size())
                    return replies[n++];
                return std::nullopt;
            }
            return std::nullopt;
        };
    }
    static std::vector<std::string> Times(const std::string& reply, int count)
    {
        return std::vector<std::string>(static_cast<std::size_t>(count), reply);
    }

    // Every write of the computer with its time, counted from `originMs`.
    std::vector<Wire> WireLog(uint64_t originMs = 0) const
    {
        std::vector<Wire> out;
        for (const auto& w : link->writes())
            out.push_back({w.us / 1000 - originMs, w.bytes});
        return out;
    }
    // The writes as text, without times.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> out;
        for (const auto& w : link->writes())
            out.push_back(w.bytes);
        return out;
    }
    // The SDI-12 commands written (text ending in "!"), in order.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (const std::string& s : Sent())
            if (!s.empty() && s.back() == '!')
                out.push_back(s);
        return out;
    }
    std::string logText() const { return readFile(logPath); }
    bool logged(const std::string& text) const { return logText().find(text) != std::string::npos; }

    sim::VirtualClock clock;
    vexa::ScopedClock useClock{clock};
    sim::SimPorts ports;
    std::unique_ptr<Comm> device;
    std::unique_ptr<sim::VirtualLink> link;
    TempDir dir;
    std::string logPath = dir.path("sdi12.errors.txt");
    VexaLog log{logPath, 30};
    NIMBO_Protocol proto{&log};
    VexaSDI12 sdi{&log, &proto};
};

}  // namespace vexa::test
