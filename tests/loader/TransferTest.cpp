// The firmware transfer on the virtual link: erase address sequences by loader profile, the upload
// in frames of 512 characters with its retry rule, the vectors, progress, and a whole transfer of
// the carried image into the loader model.

#include "loader/CarriedImage.h"
#include "serial/Clock.h"
#include "devicetypes/DeviceTypes.h"
#include "sim/LoaderDevice.h"
#include "TempDir.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using vexa::sim::LoaderDevice;
using vexa::sim::VirtualClock;
using vexa::sim::VirtualLink;
using vexa::test::readFile;

namespace {

// One call of the progress callback, kept as it arrived; the defaulted == lets whole reports be
// compared.
struct Report {
    uint32_t total;
    uint32_t done;
    int phase;
    char letter;
    bool operator==(const Report&) const = default;
};

// Each test gets a fresh loader model behind a virtual link on port "SIM1" and a host that logs to
// a file in a temporary directory. Members are built in declaration order, so the clock comes
// before useClock, and the directory comes before the log path, the log and the host that depend
// on it.
class TransferTest : public ::testing::Test {
protected:
    // Also starts a case of a table afresh.
    void SetUp() override
    {
        // The host disconnects first, and the old link is dropped before the device it was built
        // from is replaced.
        host.BSLDisconnect();
        link.reset();
        reports.clear();
        stopAt = 0;
        device = std::make_unique<LoaderDevice>();
        link = std::make_unique<VirtualLink>(*device, clock);
        ports.add("SIM1", *link);
        host.SetProgressCallback([this](uint32_t total, uint32_t done, int phase, char letter) {
            reports.push_back({total, done, phase, letter});
            // Returns true until the report count reaches stopAt, so the stopAt-th report is
            // answered false; a stopAt of 0 never stops.
            return stopAt == 0 || reports.size() < stopAt;
        });
    }
    void Connect(bool progress = true, unsigned tries = 3)
    {
        // 110 is a successful connect here; progress and tries pass straight to the host.
        ASSERT_EQ(host.BSLConnect("SIM1", 57600, progress, tries), 110);
        // Frames before this index, the version request among them, are left out of Frames().
        firstFrame = device->frames().size();  // the version request
        link->clearRecord();
    }
    // Frames the loader took since connecting, without checksums.
    std::vector<std::string> Frames() const
    {
        return {device->frames().begin() + static_cast<std::ptrdiff_t>(firstFrame), device->frames().end()};
    }
    void Load(const std::string& ti)
    {
        // Written in binary so the file's newlines reach the converter unchanged.
        const std::string path = dir.path("HY8LZR 9.00.txt");
        std::ofstream(path, std::ios::binary) << ti;
        ASSERT_EQ(host.BSLLoadTIFile(path.c_str()), 1);
    }
    // Rereads the whole log file on each call, so it sees every line written so far.
    bool Logged(const std::string& text) const { return readFile(logPath).find(text) != std::string::npos; }

    VirtualClock clock;
    vexa::ScopedClock useClock{clock};
    vexa::sim::SimPorts ports;
    std::unique_ptr<LoaderDevice> device;
    std::unique_ptr<VirtualLink> link;
    vexa::test::TempDir dir;
    std::string logPath = dir.path("transfer.errors.txt");
    VexaLog log{logPath, 10};
    VexaBSLHost host{&log};
    std::vector<Report> reports;
    std::size_t stopAt = 0;  // answer false to this report (1-based)
    std::size_t firstFrame = 0;
};

// The vectors of a loader model that has not been sent any.
std::array<uint32_t, 16> UnwrittenVectors()
{
    // 0xFFFF in every slot, as the conversion leaves any slot that no vector section fills.
    std::array<uint32_t, 16> v{};
    v.fill(0xFFFF);
    return v;
}

// 300 bytes at 0x8400: a record of 600 characters.
std::string Record8400()
{
    // Each byte is a digit followed by 0, cycling 00, 10 … F0. The image text is "@08400" plus 600
    // characters, 606 in all, and the reset vector is 0x8400.
    std::string ti = "@8400\n";
    for (int i = 0; i < 300; ++i)
        ti += "0123456789ABCDEF"[i % 16] + std::string("0 ");
    return ti + "\n@FFFE\n00 84\nq\n";
}

TEST_F(TransferTest, EraseSequencesFollowTheLoaderProfile)
{
    // flashFrames counts every flash erase frame. lastBelowWindow and firstAboveWindow are the
    // frames on either side of 0xFA00..0xFFFF, a range that is never erased.
    struct Case {
        const char* what;
        vexa::LoaderProfile profile;
        std::vector<std::string> info;
        std::vector<std::string> flashStart;  // the first two
        std::string lastBelowWindow;
        std::string firstAboveWindow;  // empty: none
        std::string last;
        std::size_t flashFrames;
    };
    const Case cases[] = {
        {"Readix (14)", vexa::LoaderProfileFor(14), {"X01000", "X01040", "X01080"}, {"X02100", "X02300"}, "X0F900",
         "X10000", "X1FE00", 237},
        {"Hygrel 8 (15)", vexa::LoaderProfileFor(15), {"X01000", "X01040", "X01080"}, {"X02100", "X02300"}, "X0F900",
         "X10000", "X1FE00", 237},
        {"Hygrel SVX (16)", vexa::LoaderProfileFor(16), {"X01800", "X01880", "X01900"}, {"X05C00", "X05E00"}, "X0F800",
         "X10000", "X3BE00", 431},
        {"Hygrel 8 LZR (22)", vexa::LoaderProfileFor(22), {"X01800", "X01880", "X01900", "X01980"},
         {"X08000", "X08200"}, "X0F800", "X10000", "X27E00", 253},
        {"FlowMate (24), four digits", vexa::LoaderProfileFor(24), {"X1000", "X1040", "X1080"}, {"X8000", "X8200"},
         "XF800", "", "XF800", 61},
        {"digital sensor (10, sensor 93)", vexa::LoaderProfileFor(10, 93), {"X01800", "X01880", "X01900", "X01980"},
         {"X08000", "X08200"}, "X0F800", "X10000", "X17E00", 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calling SetUp again gives each profile a fresh device, link and progress state.
        SetUp();
        Connect(false);
        const vexa::LoaderProfile& p = c.profile;
        ASSERT_EQ(host.BSLEraseINFO(p.infoStart, p.infoSegments, p.infoSegmentSize, p.extendedAddressing), 1);
        EXPECT_EQ(Frames(), c.info);
        // Moves the start past the information frames, so Frames() below holds only the flash
        // erase.
        firstFrame = device->frames().size();

        ASSERT_EQ(host.BSLEraseFlash(p.flashEraseStart, p.flashEraseEnd, p.extendedAddressing), 1);
        const std::vector<std::string> f = Frames();
        // For profile 15 the count is 237: 0x2100 to 0xF900 in steps of 0x200 gives 109 segments,
        // and 0x10000 to 0x1FE00 gives 128. Profile 24's 0x8000 to 0xF800 gives 61.
        ASSERT_EQ(f.size(), c.flashFrames);
        EXPECT_EQ(f[0], c.flashStart[0]);
        EXPECT_EQ(f[1], c.flashStart[1]);
        EXPECT_EQ(f.back(), c.last);
        const std::size_t digits = p.extendedAddressing ? 5 : 4;
        std::size_t below = 0;
        // Each frame must be "X" plus four or five address digits and must lie outside the
        // loader's window; below ends as the index of the last frame under 0xFA00.
        for (std::size_t i = 0; i < f.size(); ++i) {
            ASSERT_EQ(f[i].size(), 1 + digits) << f[i];
            const unsigned long a = std::stoul(f[i].substr(1), nullptr, 16);
            EXPECT_FALSE(a >= 0xFA00 && a <= 0xFFFF) << f[i];
            if (a < 0xFA00)
                below = i;
        }
        EXPECT_EQ(f[below], c.lastBelowWindow);
        // An empty expectation means no frame follows below, as for profile 24, whose four-digit
        // addresses stop at XF800.
        EXPECT_EQ(below + 1 < f.size() ? f[below + 1] : "", c.firstAboveWindow);
        EXPECT_TRUE(device->violations().empty());
    }
}

TEST_F(TransferTest, EraseLogsAndRefusesRangesItMustNotErase)
{
    Connect(false);
    // Two segments of 128 from 0x1000 give X1000 and X1080; the logged 1100 equals 0x1000 + 2 ×
    // 128.
    ASSERT_EQ(host.BSLEraseINFO(0x1000, 2, 128, false), 1);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"X1000", "X1080"}));
    EXPECT_TRUE(Logged("VexaBSL: BSLEraseINFO successful: 2 segments @ 1100 ("));

    struct Refused {
        uint32_t start, end;
        bool extended;
    };
    // Each range is refused with -11 before any frame goes out, as the frame count of 2 checked
    // below shows.
    const Refused refused[] = {
        {0xFA00, 0x10000, true},   // the loader's own flash
        {0xFFFF, 0x20000, true},
        {0x8000, 0x8000, true},    // nothing to erase would leave the old code in place
        {0x9000, 0x8000, true},
        {0x8000, 0x1FF00, false},  // four digits do not reach above 0xFFFF
    };
    for (const Refused& r : refused)
        EXPECT_EQ(host.BSLEraseFlash(r.start, r.end, r.extended), -11);
    // Zero information segments is refused as well.
    EXPECT_EQ(host.BSLEraseINFO(0x1000, 0, 128, false), -11);
    EXPECT_EQ(Frames().size(), 2u);
    EXPECT_TRUE(Logged("BSLEraseFlash failed with error -11 (0 s)"));
}

TEST_F(TransferTest, UploadsARecordInFramesOf512CharactersWithFiveOrFourAddressDigits)
{
    Load(Record8400());
    const std::string text(host.ImageText());
    ASSERT_EQ(text.size(), 606u);
    for (bool extended : {true, false}) {
        SCOPED_TRACE(extended);
        SetUp();
        Connect(false);
        ASSERT_EQ(host.BSLSendFirmware(extended), 1);
        // The address goes alone, as five or four digits. The 600 data characters after it then go
        // in "W" frames of 512 and 88.
        const std::vector<std::string> expected = {extended ? "@08400" : "@8400", "W" + text.substr(6, 512),
                                                   "W" + text.substr(518)};
        EXPECT_EQ(Frames(), expected);
        EXPECT_EQ(device->differencesFrom(text, UnwrittenVectors()), "");
    }
}

TEST_F(TransferTest, ARefusedWriteIsRetriedFromItsOwnAddress)
{
    Load(Record8400());
    Connect(false);
    log.SetLevel(VexaLog::kVerbose);
    int refusals = 1;
    // "W" plus 88 characters makes 89, so only the last block is refused, and only once.
    device->refuseFrame = [&](const std::string& frame) { return frame.size() == 89 && refusals-- > 0; };
    ASSERT_EQ(host.BSLSendFirmware(true), 1);
    // The retry sends an address first, 0x8500, which is 0x8400 plus the 256 bytes of the 512
    // characters already written, and then repeats the refused block.
    EXPECT_TRUE(Logged("VexaBSL: BSLSendFirmware retrying 'W' frame for 08500 after error -1 (attempt 2 of 3) on SIM1"));

    const std::string text(host.ImageText());
    const std::vector<std::string> expected = {"@08400", "W" + text.substr(6, 512), "W" + text.substr(518),
                                               "@08500", "W" + text.substr(518)};
    EXPECT_EQ(Frames(), expected);
    EXPECT_EQ(device->differencesFrom(text, UnwrittenVectors()), "");
    EXPECT_TRUE(device->violations().empty());
}

TEST_F(TransferTest, AWriteRefusedEveryTimeEndsTheUploadAfterAPauseAndAFreshAddressEachTime)
{
    Load(Record8400());
    Connect(false);
    // Every data block is refused, so no attempt can succeed.
    device->refuseFrame = [](const std::string& frame) { return frame[0] == 'W'; };
    EXPECT_EQ(host.BSLSendFirmware(true), -1);

    std::vector<std::pair<uint64_t, std::string>> sent;
    // Each write's virtual time in whole milliseconds, with its first six characters.
    for (const auto& w : link->writes())
        sent.emplace_back(w.us / 1000, w.bytes.substr(0, 6));
    const uint64_t t = sent[1].first;  // the first "W"
    // The first block is tried three times, each time after "@08400" again, with 175 ms between
    // tries. After the third refusal one more address goes out at t + 525, and the upload ends
    // with -1.
    const std::vector<std::pair<uint64_t, std::string>> expected = {
        {sent[0].first, "@08400"},
        {t, sent[1].second},
        {t + 175, "@08400"},
        {t + 175, sent[1].second},
        {t + 350, "@08400"},
        {t + 350, sent[1].second},
        {t + 525, "@08400"},
    };
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(Logged("BSLSendFirmware failed with error -1 (0 s) at address 08400 on SIM1\r\n"));
}

TEST_F(TransferTest, RefusesImagesItCannotSend)
{
    struct Case {
        vexa::CarriedImage record;
        bool extended;
        int result;
    };
    // Each image is refused before any frame goes out: -10 for an empty text, -11 for a text that
    // does not start with a whole address, and -11 for the carried image with four digits.
    const Case cases[] = {
        {{"EMPTY 1.00", {}, "", 0, 0, 0, 100}, true, -10},
        {{"NOADDR 1.00", {}, "0102", 4, 4 * 48 + 1 + 2, 0, 100}, true, -11},
        {{"SHORT 1.00", {}, "@080", 4, 64 + 48 * 2 + 56, 0, 100}, true, -11},
        {vexa::kCarriedImage, false, -11},  // records above 0xFFFF need five digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.identity);
        SetUp();
        // A second host carrying the case's image shares the fixture's log and port.
        VexaBSLHost other(&log, c.record);
        ASSERT_EQ(other.ConstructorError(), 0);
        ASSERT_EQ(other.BSLConnect("SIM1", 57600, false, 3), 110);
        firstFrame = device->frames().size();
        EXPECT_EQ(other.BSLSendFirmware(c.extended), c.result);
        EXPECT_TRUE(Frames().empty());
        other.BSLDisconnect();
    }
    // Detached: the first frame finds no port.
    VexaBSLHost detached(&log);
    // Without a connect, each sending call ends with -21.
    EXPECT_EQ(detached.BSLSendFirmware(true), -21);
    EXPECT_EQ(detached.BSLEraseFlash(0x8000, 0x9000, true), -21);
    EXPECT_EQ(detached.BSLSendVectors(), -21);
}

TEST_F(TransferTest, ProgressAnswerFalseStopsTheOperation)
{
    struct Case {
        char letter;
        std::size_t stopAt;
        std::size_t framesSent;
    };
    const Case cases[] = {
        {'X', 1, 0},
        {'X', 3, 20},  // reports come before segments 1, 11 and 21
        {'W', 1, 0},
        {'W', 2, 1},   // at character 512 the address went out and the first block is not yet full
        {'W', 3, 2},   // at 1024 it has gone too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.stopAt));
        SetUp();
        Connect();
        reports.clear();
        stopAt = c.stopAt;
        const int rc = c.letter == 'X' ? host.BSLEraseFlash(0x8000, 0x27FFF, true) : host.BSLSendFirmware(true);
        // -40 is the result when the callback answers false. No report follows the refusal, and
        // the refused report is a phase 1 one.
        EXPECT_EQ(rc, -40);
        EXPECT_EQ(Frames().size(), c.framesSent);
        EXPECT_EQ(reports.size(), c.stopAt);
        EXPECT_EQ(reports.back().phase, 1);
    }
}

TEST_F(TransferTest, WholeTransferOfTheCarriedImageLeavesTheFlashEqualToIt)
{
    // The device holds an older firmware everywhere the new one goes.
    device->programFlash(0x1800, std::vector<uint8_t>(0x200, 0x5A));
    device->programFlash(0x8000, std::vector<uint8_t>(0xFA00 - 0x8000, 0x3C));
    device->programFlash(0x10000, std::vector<uint8_t>(0x18000, 0xC3));
    Connect();
    const vexa::LoaderProfile p = vexa::LoaderProfileFor(host.ImageDeviceType());
    const uint64_t start = clock.NowMs();
    ASSERT_EQ(host.BSLEraseINFO(p.infoStart, p.infoSegments, p.infoSegmentSize, p.extendedAddressing), 1);
    ASSERT_EQ(host.BSLEraseFlash(p.flashEraseStart, p.flashEraseEnd, p.extendedAddressing), 1);
    ASSERT_EQ(host.BSLSendFirmware(p.extendedAddressing), 1);
    ASSERT_EQ(host.BSLSendVectors(), 1);
    const uint64_t elapsed = clock.NowMs() - start;

    EXPECT_EQ(device->differencesFrom(std::string(host.ImageText()), host.Vectors()), "");
    EXPECT_TRUE(device->violations().empty());
    EXPECT_EQ(device->state(), LoaderDevice::State::Restarting);
    EXPECT_EQ(device->flash()[0x1800], 0xFF);  // information memory erased
    EXPECT_EQ(device->flash()[0x27FFF], 0xFF); // beyond the image: erased, not the old code

    // 253 segments: a report before every tenth and a final one; 255868 characters: a report at
    // each multiple of 512 that is not inside an address (all 500 here) and a final one.
    std::size_t erase = 0, upload = 0;
    for (const Report& r : reports)
        (r.letter == 'X' ? erase : upload) += r.phase == 1;
    EXPECT_EQ(erase, 26u);
    EXPECT_EQ(upload, 500u);
    // Index 26 follows the 26 phase 1 erase reports, so it is the final erase report.
    EXPECT_EQ(reports[26], (Report{255, 255, 2, 'X'}));
    EXPECT_EQ(reports.back(), (Report{255868, 255868, 2, 'W'}));
    // From index 28 on, each upload report is exactly 512 characters past the one before it.
    for (std::size_t i = 28; i + 1 < reports.size(); ++i)
        EXPECT_EQ(reports[i].done, reports[i - 1].done + 512);

    // 4 + 253 erase frames, 8 addresses and 500 blocks, the vectors.
    EXPECT_EQ(device->frames().size() - firstFrame, 4u + 253u + 8u + 500u + 1u);
    EXPECT_TRUE(Logged("VexaBSL: BSLEraseFlash successful: segment 8000 to 27FFF ("));
    EXPECT_TRUE(Logged("VexaBSL: BSLSendFirmware successful ("));
    EXPECT_TRUE(Logged("VexaBSL: BSLSendVectors successful on SIM1\r\n"));
    // The virtual time of the whole transfer is recorded as a test property.
    RecordProperty("virtual_ms", static_cast<int>(elapsed));
}

TEST_F(TransferTest, VectorsGoInOneFrameEndedByThePlus)
{
    Connect(false);
    ASSERT_EQ(host.BSLSendVectors(), 1);
    std::string words;
    // Sixteen words of four upper-case hex digits each, in slot order.
    for (uint32_t v : host.Vectors()) {
        char w[8];
        std::snprintf(w, sizeof w, "%04X", v);
        words += w;
    }
    EXPECT_EQ(Frames(), std::vector<std::string>{"V" + words});
    // The bytes on the wire are the framed form that loaderFrame builds, not the bare text.
    EXPECT_EQ(link->writes().front().bytes, vexa::sim::loaderFrame('V', words));
    EXPECT_EQ(device->state(), LoaderDevice::State::Restarting);
}

}  // namespace
