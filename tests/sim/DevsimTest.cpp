// vexabsl-devsim's rows and its state file: what a script reads to tell whether a run lost a
// device's settings, the instrument left in its loader, another line rate, and the noise device.

#include "serial/Clock.h"
#include "serial/VexaSerial.h"
#include "sim/DevsimDevices.h"
#include "sim/DevsimNoiseDevice.h"
#include "sim/DevsimState.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vexa::sim::DevsimSettings;

std::unique_ptr<vexa::sim::SimDevice> make(const char* row, DevsimSettings settings = {})
{
    const vexa::sim::DevsimDevice* d = vexa::sim::findDevsimDevice(row);
    return d != nullptr ? d->make(settings) : nullptr;
}

bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

TEST(DevsimTest, TheStateHoldsTheLoaderStateVersionAndEverySetting)
{
    const auto running = make("hy8lzr");
    ASSERT_NE(running, nullptr);
    const std::string held = vexa::sim::devsimState(*running);
    EXPECT_EQ(held.rfind("device=instrument HY8LZR\nstate=application\nversion=2.13\n", 0), 0u) << held;
    EXPECT_TRUE(Has(held, "setting -sn=LZR10234")) << held;
    EXPECT_TRUE(Has(held, "setting -tadj=0.125 \"cal\" 1.0")) << held;
    EXPECT_TRUE(Has(held, "eqn 2=Soil`Water 0.1 0.2 0.3")) << held;

    // Left in its loader by an interrupted update: the same options, every one at its factory value.
    const auto inLoader = make("hy8lzr-in-loader");
    ASSERT_NE(inLoader, nullptr);
    const std::string erased = vexa::sim::devsimState(*inLoader);
    EXPECT_TRUE(Has(erased, "state=loader-connected")) << erased;
    EXPECT_TRUE(Has(erased, "setting -sn=")) << erased;
    EXPECT_TRUE(Has(erased, "setting -tadj=0")) << erased;
    EXPECT_EQ(erased.find("user 0="), std::string::npos) << erased;

    EXPECT_EQ(vexa::sim::devsimState(*make("loader-running")), "device=loader\nstate=loader-connected\n");
}

TEST(DevsimTest, AnInstrumentTalksAtTheRateItIsGiven)
{
    EXPECT_EQ(make("hy8lzr")->lineBaud(), 9600);
    DevsimSettings settings;
    settings.applicationBaud = 19200;
    EXPECT_EQ(make("hy8lzr", settings)->lineBaud(), 19200);
    EXPECT_EQ(make("instrument", settings)->lineBaud(), 19200);
}

// The noise device answers every line, the same noise for the same lines.
TEST(DevsimTest, NoiseAnswersEveryLineAlikeEachTime)
{
    auto answers = [] {
        vexa::sim::VirtualClock clock;
        vexa::ScopedClock useClock(clock);
        vexa::sim::SimPorts ports;
        vexa::sim::NoiseDevice device;
        vexa::sim::VirtualLink link(device, clock);
        ports.add("SIM1", link);
        VexaSerial port(nullptr);
        EXPECT_EQ(port.DSOpen("SIM1", 9600), 1);
        std::string heard;
        for (const std::string line : {"get -ver\r", "get -ver\r", "boot TURV\r"}) {
            port.DSWrite(line.data(), static_cast<int>(line.size()));
            port.DSWait(500, '\x01');  // the whole noise in, whatever it holds
            char reply[256] = {};
            const int n = port.DSRead(reply, sizeof reply);
            EXPECT_GE(n, 8) << line;
            heard += std::string(reply, static_cast<std::size_t>(n > 0 ? n : 0)) + "|";
        }
        return heard;
    };
    const std::string first = answers();
    EXPECT_EQ(answers(), first);
    EXPECT_NE(first.substr(0, first.find('|')), first.substr(first.find('|') + 1, first.find('|')));
}

}  // namespace
