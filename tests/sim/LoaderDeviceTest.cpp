#include "serial/Clock.h"
#include "sim/LoaderDevice.h"
#include "serial/VexaSerial.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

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
        port.DSFlush(FlushMode::kDiscardReceived);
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
    clock.SleepUs(2'000'000);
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

namespace {

using Violation = LoaderDevice::Violation;

TEST_F(LoaderDeviceTest, RecordsWhatTheRealLoaderCouldNotCarryOut)
{
    open(LoaderDevice::State::LoaderConnected);
    device->programFlash(0x8000, {0x11, 0x22, 0x33, 0x44});  // an earlier firmware

    EXPECT_EQ(exchange(loaderFrame('@', "08000")), "+\r");
    EXPECT_EQ(exchange(loaderFrame('W', "AAAA")), "+\r");       // over the old code, not erased
    EXPECT_EQ(exchange(loaderFrame('X', "08000")), "+\r");
    EXPECT_EQ(exchange(loaderFrame('@', "08000")), "+\r");
    EXPECT_EQ(exchange(loaderFrame('W', "AAAABBBB")), "+\r");   // erased first: fine
    EXPECT_EQ(exchange(loaderFrame('W', "CCCC")), "+\r");       // continues after it: fine
    EXPECT_EQ(exchange(loaderFrame('@', "08002")), "+\r");
    EXPECT_EQ(exchange(loaderFrame('W', "DDDD")), "+\r");       // the same word again
    EXPECT_EQ(exchange(loaderFrame('X', "0FA00")), "-\r");      // the loader's own flash
    EXPECT_EQ(exchange(loaderFrame('X', "FFFF")), "-\r");
    EXPECT_EQ(exchange(loaderFrame('X', "0F9FF")), "+\r");      // just below it
    EXPECT_EQ(exchange(loaderFrame('W', std::string(516, '0'))), "-\r");
    EXPECT_EQ(exchange(loaderFrame('@', "08200")), "+\r");
    EXPECT_EQ(exchange(loaderFrame('W', std::string(512, '0'))), "+\r");
    // Line noise as long as a frame (a computer at the wrong rate): refused, but sent by nobody.
    EXPECT_EQ(exchange(std::string(600, '\xB5') + "\r"), "-\r");

    const std::vector<Violation> expected = {
        {Violation::Kind::WriteWithoutErase, 0x8000},
        {Violation::Kind::WriteWithoutErase, 0x8002},
        {Violation::Kind::EraseInLoaderFlash, 0xFA00},
        {Violation::Kind::EraseInLoaderFlash, 0xFFFF},
        {Violation::Kind::OversizeFrame, 516},
    };
    EXPECT_EQ(device->violations(), expected);
    EXPECT_TRUE(device->flashCorrupt());
}

// The self-test's verdict: a word written twice corrupts its segment until the segment is erased
// again; a refused oversize frame and line noise change nothing.
TEST_F(LoaderDeviceTest, FlashIsCorruptOnlyWhileARewrittenSegmentIsNotErasedAgain)
{
    open(LoaderDevice::State::LoaderConnected);
    EXPECT_EQ(exchange(loaderFrame('W', std::string(516, '0'))), "-\r");
    EXPECT_EQ(exchange(std::string(600, 'A') + "\r"), "-\r");
    EXPECT_FALSE(device->flashCorrupt());

    EXPECT_EQ(exchange(loaderFrame('@', "08000")), "+\r");
    EXPECT_EQ(exchange(loaderFrame('W', "AAAA")), "+\r");
    EXPECT_EQ(exchange(loaderFrame('@', "08000")), "+\r");
    EXPECT_EQ(exchange(loaderFrame('W', "AAAA")), "+\r");  // an acknowledgement lost, the frame sent again
    EXPECT_TRUE(device->flashCorrupt());
    EXPECT_EQ(exchange(loaderFrame('X', "08000")), "+\r");
    EXPECT_FALSE(device->flashCorrupt());
    EXPECT_EQ(device->violations().size(), 3u);  // the record keeps all that was sent
}

TEST_F(LoaderDeviceTest, ComparesItsFlashAndVectorsWithAnImage)
{
    open(LoaderDevice::State::LoaderConnected);
    std::array<uint32_t, 16> vectors{};
    vectors.fill(0xFFFF);
    vectors[15] = 0x8000;
    const std::string image = "@08000341200FF@10000ABCD";

    ASSERT_EQ(exchange(loaderFrame('@', "08000")), "+\r");
    ASSERT_EQ(exchange(loaderFrame('W', "341200FF")), "+\r");
    ASSERT_EQ(exchange(loaderFrame('@', "10000")), "+\r");
    ASSERT_EQ(exchange(loaderFrame('W', "ABCD")), "+\r");
    EXPECT_EQ(device->differencesFrom(image, vectors), "vector 15 is 0xFFFF, the image's 0x8000");

    std::string words;
    for (uint32_t v : vectors) {
        char w[8];
        std::snprintf(w, sizeof w, "%04X", v);
        words += w;
    }
    ASSERT_EQ(exchange(loaderFrame('V', words), '+'), "+");
    EXPECT_EQ(device->differencesFrom(image, vectors), "");
    EXPECT_EQ(device->differencesFrom("@08000341300FF", vectors), "flash at 0x08000 holds 0x12, the image 0x13");
    EXPECT_EQ(device->differencesFrom("@10002FFFF", vectors), "");  // erased flash holds 0xFF
    EXPECT_TRUE(device->violations().empty());
}

}  // namespace
