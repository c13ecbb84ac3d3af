#pragma once
// A Vexa_protocol on the virtual link to a device model, on the virtual clock, with its log.

#include "serial/Clock.h"
#include "sim/instrument/InstrumentDevice.h"
#include "sim/instrument/InstrumentProfiles.h"
#include "sim/ScriptedDevice.h"
#include "TempDir.h"
#include "serial/VexaLog.h"
#include "instrument/Vexa_protocol.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vexa::test {

class InstrumentFixture : public ::testing::Test {
protected:
    template <typename Model>
    Model& Start(std::unique_ptr<Model> model)
    {
        Model& m = *model;
        // The protocol lets go of the old line, and the old line of its device, first.
        proto->DPDisconnect(Vexa_protocol::Logout::Skip);
        proto->Device().DSClose();
        link.reset();
        device = std::move(model);
        link = std::make_unique<sim::VirtualLink>(*device, clock);
        ports.add("SIM1", *link);
        return m;
    }
    sim::InstrumentDevice& StartInstrument(sim::InstrumentDevice::Options options)
    {
        return Start(std::make_unique<sim::InstrumentDevice>(std::move(options)));
    }
    sim::InstrumentDevice& StartInstrument(uint8_t code, const std::string& version = {})
    {
        return StartInstrument(sim::instruments::instrumentOf(code, version));
    }
    sim::ScriptedDevice& StartScripted() { return Start(std::make_unique<sim::ScriptedDevice>("\r")); }
    // A scripted device that answers the version question with `versionAnswer` and is connected;
    // its wire record starts afresh.
    sim::ScriptedDevice& ConnectedScripted(const std::string& versionAnswer = "\rHY8LZR 2.14\r>")
    {
        sim::ScriptedDevice& s = StartScripted();
        s.reply(versionAnswer);
        EXPECT_GT(proto->DPConnect("SIM1", 2, 0, &record), 0);
        link->clearRecord();
        return s;
    }
    static void Replies(sim::ScriptedDevice& d, const std::string& bytes, int count)
    {
        for (int i = 0; i < count; ++i)
            d.reply(bytes);
    }
    int Connect() { return proto->DPConnect("SIM1", 2, 0, &record); }
    // Connects and starts the wire record afresh.
    void Connected()
    {
        ASSERT_GT(Connect(), 0);
        link->clearRecord();
    }
    // A new protocol object: what a later run of the updater has (nothing captured in memory).
    void FreshProtocol()
    {
        proto->DPDisconnect(Vexa_protocol::Logout::Skip);
        proto = std::make_unique<Vexa_protocol>(&log);
    }

    std::vector<std::string> Wire() const
    {
        std::vector<std::string> out;
        for (const auto& w : link->writes())
            out.push_back(w.bytes);
        return out;
    }
    std::string LogText() const { return readFile(logPath); }
    bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }
    static std::string FileText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    sim::VirtualClock clock{946684800};  // 2000-01-01 00:00:00 UTC
    vexa::ScopedClock useClock{clock};
    sim::SimPorts ports;
    std::unique_ptr<sim::SimDevice> device;
    std::unique_ptr<sim::VirtualLink> link;
    TempDir dir;
    std::string logPath = dir.path("instrument.errors.txt");
    std::string settingsPath = dir.path("Hygrel 8 LZR.settings.txt");
    VexaLog log{logPath, 30};
    std::unique_ptr<Vexa_protocol> proto = std::make_unique<Vexa_protocol>(&log);
    vexa::TypeRecord record{};
};

}  // namespace vexa::test
