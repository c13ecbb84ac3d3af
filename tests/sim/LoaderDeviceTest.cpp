#include "Clock.h"
#include "LoaderDevice.h"
#include "VexaSerial.h"
#include "VirtualClock.h"
#include "VirtualLink.h"

#include <gtest/gtest.h>

#include <string>

using vexa::sim::LoaderDevice;
using vexa::sim::loaderFrame;
using vexa::sim::VirtualClock;
using vexa::sim::VirtualLink;

namespace {

class LoaderDeviceTest : public ::testing::Test {
protected:
    void open(LoaderDevice::State state, VirtualLink::Options options = {})
    {
        LoaderDevice::Options o;
        o.startIn = state;
        device = std::make_unique<LoaderDevice>(o);
        link = std::make_unique<VirtualLink>(*device, clock, options);
        ports.add("SIM1", *link);
        ASSERT_EQ(port.DSOpen("SIM1", 9600), 1);
    }
    // Sends bytes and returns what came back by the end of `endChar` (or a 1 s time-out).
    std::string exchange(const std::string& bytes, char endChar = '\r')
    {
        port.DSFlush(1);
        port.DSWrite(bytes.data(), static_cast<int>(bytes.size()));
        port.DSWait(1000, endChar);
        char reply[600] = {};
        const int n = port.DSRead(reply, 599);
        return n > 0 ? std::string(reply, static_cast<std::size_t>(n)) : std::string();
    }

    VirtualClock clock;
    vexa::ScopedClock useClock{clock};
    vexa::sim::SimPorts ports;
    std::unique_ptr<LoaderDevice> device;
    std::unique_ptr<VirtualLink> link;
    VexaSerial port{nullptr};
};

TEST_F(LoaderDeviceTest, ConnectedLoaderAcknowledgesChecksCommandsAndRefusesTheRest)
{
    open(LoaderDevice::State::LoaderConnected);
    EXPECT_EQ(exchange(loaderFrame('g', "")), "+110+\r");
    EXPECT_EQ(exchange("g.0096\r"), "-\r");        // wrong checksum
    EXPECT_EQ(exchange("boot TURV\r"), "?\r");     // not a frame
    EXPECT_EQ(exchange(loaderFrame('Q', "12")), "?\r");
    EXPECT_EQ(exchange(loaderFrame('W', "123")), "-\r");  // not whole words
    EXPECT_EQ(device->frames().size(), 3u);
}

TEST_F(LoaderDeviceTest, EraseWriteAndVectorsChangeTheFlashThenTheApplicationRestarts)
{
    open(LoaderDevice::State::LoaderConnected);
    ASSERT_EQ(exchange(loaderFrame('@', "08000")), "+\r");
    ASSERT_EQ(exchange(loaderFrame('W', "3412CDAB")), "+\r");
    EXPECT_EQ(device->flash()[0x8000], 0x12);  // word 0x3412: low byte first in memory
    EXPECT_EQ(device->flash()[0x8001], 0x34);
    EXPECT_EQ(device->flash()[0x8003], 0xCD);
    ASSERT_EQ(exchange(loaderFrame('X', "081FE")), "+\r");  // erases the 512-byte segment at 0x8000
    EXPECT_EQ(device->flash()[0x8000], 0xFF);

    std::string vectors;
    for (int i = 0; i < 16; ++i)
        vectors += "8" + std::string(2, '0') + std::to_string(i % 10);
    EXPECT_EQ(exchange(loaderFrame('V', vectors), '+'), "+");
    EXPECT_EQ(device->vectors()[15], 0x8005);
    EXPECT_EQ(device->state(), LoaderDevice::State::Restarting);
    clock.sleepUs(2'000'000);
    link->catchUp();
    EXPECT_EQ(device->state(), LoaderDevice::State::Application);
    EXPECT_EQ(device->restarts(), 1);
}

TEST_F(LoaderDeviceTest, WithLineRateEmulationAHostAtTheWrongRateHearsGarbage)
{
    open(LoaderDevice::State::Application, VirtualLink::Options{true});
    port.DSHostBaud(57600);
    const std::string reply = exchange("boot TURV\r");
    EXPECT_EQ(reply.find("OK"), std::string::npos);
    EXPECT_EQ(device->state(), LoaderDevice::State::Application);  // it heard garbage too

    port.DSHostBaud(9600);
    EXPECT_NE(exchange("boot TURV\r", '$').find("OK\r\n"), std::string::npos);
    // The loader follows whatever rate the computer uses.
    port.DSHostBaud(57600);
    EXPECT_EQ(exchange("\r", '$'), "$");
    EXPECT_EQ(exchange("P", '#'), "#");
}

}  // namespace
