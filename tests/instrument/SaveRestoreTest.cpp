// Capturing the settings of each kind of device and writing them back: the device ends exactly as
// it began, whether the restore uses the memory copy or, after an interrupted run, the file.

#include "InstrumentFixture.h"
#include "sim/sdi12/CommDevice.h"
#include "sim/logger/LoggerDevice.h"
#include "sim/logger/LoggerProfiles.h"
#include "sim/sdi12/SensorProfiles.h"
#include "instrument/DPStatus.h"
#include "instrument/SettingsText.h"

#include <algorithm>
#include <utility>
#include <set>
#include <memory>
#include <functional>

using vexa::sim::InstrumentDevice;
using vexa::test::InstrumentFixture;
namespace instruments = vexa::sim::instruments;

namespace {

// The types whose settings travel through "get"/"set" commands.
std::vector<uint8_t> InstrumentTypes()
{
    std::vector<uint8_t> codes;
    for (uint8_t code = 0; code < 25; ++code)
        if (vexa::DeviceTypeAt(code).capture.path == vexa::SettingsPath::Instrument)
            codes.push_back(code);
    return codes;
}

// What a firmware update leaves of the user's settings: factory values and no records.
void FactoryReset(InstrumentDevice& d)
{
    for (auto& [option, value] : d.settings())
        if (option != "-sn")
            value = "0";
    d.users().clear();
    d.equations().clear();
}

void ExpectSame(const InstrumentDevice::Snapshot& now, const InstrumentDevice::Snapshot& before)
{
    EXPECT_EQ(now.settings, before.settings);
    EXPECT_EQ(now.users, before.users);
    EXPECT_EQ(now.equations, before.equations);
}

class SaveRestoreTest : public InstrumentFixture {
protected:
    // Connects, with the access-code login where the type needs it.
    void ConnectAndLogIn()
    {
        Connected();
        if (record.accessCode != 0) {
            ASSERT_EQ(proto->AccessCodeLogin(), 1);
        }
        link->clearRecord();
    }
};

TEST_F(SaveRestoreTest, EveryInstrumentTypeEndsAsItBegan)
{
    for (bool fromFile : {false, true}) {
        for (uint8_t code : InstrumentTypes()) {
            SCOPED_TRACE(::testing::Message() << "code " << int{code} << (fromFile ? ", from the file" : ""));
            proto = std::make_unique<Vexa_protocol>(&log);
            InstrumentDevice& d = StartInstrument(code);
            const InstrumentDevice::Snapshot before = d.snapshot();
            ConnectAndLogIn();
            ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
            EXPECT_EQ(proto->SavedFlags(), vexa::RequestedSettings(code, static_cast<int32_t>(record.versionNumber)));
            FactoryReset(d);
            if (fromFile) {
                FreshProtocol();
                ConnectAndLogIn();
            }
            EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), 1);
            ExpectSame(d.snapshot(), before);
        }
    }
}

TEST_F(SaveRestoreTest, Hygrel8LzrCaptureAndRestoreOnTheWire)
{
    InstrumentDevice& d = StartInstrument(instruments::hy8lzr());
    ConnectAndLogIn();
    ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
    const std::vector<std::string> reads = {
        "get -sn\r", "get -config\r", "get -p0\r", "get -p3\r", "get -p5\r", "get -lwidth\r", "get -ltemp\r",
        "get -current\r", "get -eqn\r", "get -eqn 0\r", "get -eqn 1\r", "get -eqn 2\r",
    };
    const std::vector<std::string> heard = Wire();
    ASSERT_GE(heard.size(), reads.size());
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(reads.size())), reads);
    EXPECT_EQ(heard.back(), "get -tadj\r");

    FactoryReset(d);
    link->clearRecord();
    ASSERT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), 1);
    const std::vector<std::string> writes = Wire();
    const std::vector<std::string> first = {
        "set -sn LZR10234\r", "set -config 48213\r", "set -p0 1.00213\r", "set -p3 0.99871\r", "set -p5 -0.00312\r",
        "set -lwidth 0.512\r", "set -ltemp 25.40\r", "set -current 42.7\r", "set -tadj 0.125 \"cal\" 1.0\r",
        "reset -eqn\r", "set -eqn 0 Bulk_Density 1.6 0.02\r",
    };
    ASSERT_GE(writes.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
    EXPECT_TRUE(Logged("SetInstInfo set p0 to \"1.00213\" ("));
    EXPECT_TRUE(Logged("DPRestoreInfo successfully restored device setting"));
}

TEST_F(SaveRestoreTest, ADamagedSettingsFileIsRefusedBeforeAnythingIsSent)
{
    StartInstrument(instruments::hy8lzr());
    ConnectAndLogIn();
    ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
    const std::string whole = FileText(settingsPath);
    const std::size_t sn = whole.find("LZR10234");
    ASSERT_NE(sn, std::string::npos);
    struct Damage {
        const char* what;
        std::string text;
    };
    std::string edited = whole;
    edited[sn + 7] = '5';
    const Damage damages[] = {
        {"cut short by a few bytes", whole.substr(0, whole.size() - 5)},
        {"cut before its last line", whole.substr(0, whole.rfind("check="))},
        {"cut in the middle", whole.substr(0, whole.size() / 2)},
        {"a serial number edited", edited},
        {"something after the check", whole + "sn=\"LZR99999\"\r\n"},
        {"binary garbage after the format line", whole.substr(0, whole.find("type=")) + std::string("\x01\xff\x00\x7f", 4)},
    };
    // A later run: nothing captured, only the file to go by.
    const auto laterRun = [&] {
        proto = std::make_unique<Vexa_protocol>(&log);
        ConnectAndLogIn();
        link->clearRecord();
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        WriteText(settingsPath, d.text);
        laterRun();
        EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), vexa::dp::kSettingsFileDamaged);
        EXPECT_TRUE(Wire().empty());
    }
    EXPECT_TRUE(Logged("damaged: cut short or changed since it was written"));
    WriteText(settingsPath, whole);
    laterRun();
    EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), 1);
}

TEST_F(SaveRestoreTest, Hygrel8LzrComesUpAsNewAfterItsLoaderAndIsRestoredFromTheFile)
{
    InstrumentDevice& d = StartInstrument(instruments::hy8lzr());
    const InstrumentDevice::Snapshot before = d.snapshot();
    ConnectAndLogIn();
    ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
    FreshProtocol();

    // The loader takes over, gets its vectors and hands the device back.
    auto hear = [&](const std::string& bytes) {
        for (char c : bytes)
            d.onByte(static_cast<uint8_t>(c));
    };
    hear("boot TURV\r");
    clock.AdvanceTo(clock.NowUs() + 100000);
    link->catchUp();
    hear("P");
    hear(vexa::sim::loaderFrame('V', std::string(64, 'F')));
    clock.AdvanceTo(clock.NowUs() + 2000000);
    link->catchUp();
    ASSERT_EQ(d.restarts(), 1);
    EXPECT_EQ(d.settings()["-tadj"], "0");
    EXPECT_TRUE(d.users().empty());

    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(record.versionNumber, 214u);
    EXPECT_EQ(proto->DPCheckFirmware(vexa::SelfTestModeOf(record)), 1);
    EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), 1);
    InstrumentDevice::Snapshot after = d.snapshot();
    ExpectSame(after, before);
}

TEST_F(SaveRestoreTest, NewSerialNumberAdjustsTheHygrel8ConfigChecksum)
{
    for (uint8_t code : {vexa::kHygrel8Type, vexa::kHygrel8LzrType}) {
        SCOPED_TRACE(int{code});
        proto = std::make_unique<Vexa_protocol>(&log);
        InstrumentDevice::Options o = instruments::instrumentOf(code);
        o.settings["-sn"] = "ABC";
        o.settings["-config"] = "1000";
        InstrumentDevice& d = StartInstrument(o);
        ConnectAndLogIn();
        ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
        FreshProtocol();  // the serial number also goes through the file
        ConnectAndLogIn();
        EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), "ABD"), 1);
        EXPECT_EQ(d.settings()["-config"], "1001");
        EXPECT_EQ(d.settings()["-sn"], "ABD");
    }
}

TEST_F(SaveRestoreTest, UserRecordsAreWrittenBackSortedByDecodedNameIgnoringCase)
{
    InstrumentDevice::Options o = instruments::hy8lzr();
    o.users = {
        instruments::userRecord("1", "2026-03-01", "Creek", "cedar", "0.40"),
        instruments::userRecord("2", "2026-03-01", "Creek", "Alder", "0.31"),
        instruments::userRecord("3", "2026-03-01", "Creek", "birch", "0.28"),
        instruments::userRecord("4", "2026-03-01", "Creek", "BIRCH", "0.29"),  // equal names keep their order
    };
    const std::vector<std::string> unsorted = o.users;
    InstrumentDevice& d = StartInstrument(o);
    ConnectAndLogIn();
    ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
    EXPECT_EQ(d.users(), unsorted);
    ASSERT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), 1);
    EXPECT_EQ(d.users(), (std::vector<std::string>{unsorted[1], unsorted[2], unsorted[3], unsorted[0]}));
    const Vexa_protocol::RecordList& users = proto->Records(vexa::instrument::kUserRecords);
    ASSERT_EQ(users.size(), 4u);
    EXPECT_STREQ(users[0].name.data(), "Alder");
}

TEST_F(SaveRestoreTest, AFailedRecordCountAssumes25AndReadsUntilTheFirstFailure)
{
    InstrumentDevice::Options o = instruments::hy8lzr();
    o.recordCountFails = true;
    StartInstrument(o);
    ConnectAndLogIn();
    Vexa_protocol::RecordList users;
    ASSERT_EQ(proto->GetRecords_Serial(&users, vexa::instrument::kUserRecords), 1);
    EXPECT_EQ(users.size(), 4u);
    const std::vector<std::string> heard = Wire();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "get -user 4\r"), 9);  // three passes of three tries
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "get -user 5\r"), 0);
    EXPECT_TRUE(Logged("GetRecords_Serial retrieved 4 of 25 \"user\" records"));
}

TEST_F(SaveRestoreTest, ASerialNumberAnswerOfOKIsNoSerialNumber)
{
    vexa::sim::ScriptedDevice& s = ConnectedScripted("\rHY8LZR 2.14\r>");
    s.reply("\rOK\r>");
    s.reply("\rLZR5\r>");
    EXPECT_EQ(proto->GetInstInfo(vexa::instrument::Inst::SerialNumber), 1);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"get -sn\r", "get -sn\r"}));
    EXPECT_EQ(vexa::instrument::TextOf(proto->Settings().serialNumber), "LZR5");
}

TEST_F(SaveRestoreTest, TypesWithoutSettingsAndNoBits)
{
    ConnectedScripted("\rPLANTIX 1.00\r>");
    EXPECT_EQ(proto->DPSaveInfo(settingsPath.c_str()), -13);
    EXPECT_EQ(proto->GetInstInfo(0), 0);
    EXPECT_EQ(proto->SetInstInfo(0), 0);
    EXPECT_TRUE(Wire().empty());
    EXPECT_TRUE(Logged("GetInstInfo should be called with non-zero flags"));
}

TEST_F(SaveRestoreTest, LoggerEndsAsItBegan)
{
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile);
        proto = std::make_unique<Vexa_protocol>(&log);
        vexa::sim::LoggerDevice& d = Start(std::make_unique<vexa::sim::LoggerDevice>(vexa::sim::loggers::zr30()));
        const auto before = d.settings();
        ConnectAndLogIn();
        ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
        d.settings()["-i"] = "ERASED";
        d.settings()["-w"] = "0";
        d.settings()["-site"] = "";
        d.settings()["-adc30"] = "0 0 0 0 0 0 0 0 0 0 0";
        if (fromFile) {
            FreshProtocol();
            ConnectAndLogIn();
        }
        EXPECT_GE(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), 1);
        EXPECT_EQ(d.settings(), before);
    }
}

TEST_F(SaveRestoreTest, DigitalSensorEndsAsItBegan)
{
    namespace sdi = vexa::sim::sdi12;
    for (const char* sensor : {"mx7200", "hx3"}) {
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(::testing::Message() << sensor << (fromFile ? ", from the file" : ""));
            proto = std::make_unique<Vexa_protocol>(&log);
            sdi::Sdi12Sensor::Options o = sdi::findSensorProfile(sensor)->make();
            o.address = '3';
            sdi::CommDevice& comm = Start(std::make_unique<sdi::CommDevice>(sdi::CommDevice::Options{}, o));
            Connected();
            proto->SetDeviceTypeCode(vexa::kDigitalSensorType);
            ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
            // New code comes up with the factory address and without serial number or calibration.
            sdi::Sdi12Sensor::Options& now = comm.sensor().options();
            now.address = '0';
            now.serialNumber.clear();
            now.x4.clear();
            now.xa.clear();
            now.xg = std::string();
            if (fromFile) {
                FreshProtocol();
                Connected();
                proto->SetDeviceTypeCode(vexa::kDigitalSensorType);
            }
            EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), 1);
            EXPECT_EQ(now.address, o.address);
            EXPECT_EQ(now.serialNumber, o.serialNumber);
            EXPECT_EQ(now.x4, o.x4);
            EXPECT_EQ(now.xa, o.xa);
            EXPECT_EQ(now.xg, o.xg.has_value() ? o.xg : std::optional<std::string>(std::string()));
        }
    }
}

// A Hygrel 8 LZR saved and reset to factory values, as after its update, with the wire record
// started afresh for the restore.
class RestoreLineTest : public SaveRestoreTest {
protected:
    InstrumentDevice& SavedAndReset()
    {
        InstrumentDevice& d = StartInstrument(instruments::hy8lzr());
        before = d.snapshot();
        ConnectAndLogIn();
        EXPECT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
        FactoryReset(d);
        link->clearRecord();
        return d;
    }
    // Calls `act` once the device has heard `trigger` at the start of a command line.
    void When(const std::string& trigger, std::function<void()> act)
    {
        auto line = std::make_shared<std::string>();
        link->setFault([line, trigger, act](vexa::sim::Direction way, uint8_t& byte, uint64_t) {
            if (way != vexa::sim::Direction::ToDevice)
                return true;
            line->push_back(static_cast<char>(byte));
            if (*line == trigger)
                act();
            if (byte == '\r')
                line->clear();
            return true;
        });
    }
    InstrumentDevice::Snapshot before;
};

// A refused setting or record is told in the result, and every other one is still written.
TEST_F(RestoreLineTest, ARefusedSettingOrRecordLeavesEveryOtherOneWritten)
{
    struct Case {
        const char* refused;  // the command the device answers without "OK"
        int result;
    };
    // A refused setting or record is logged and the rest go on; the restore then says some are missing,
    // so that the settings file stays for another try.
    const Case cases[] = {{"set -tadj ", vexa::dp::kSomeSettingsMissing}, {"set -eqn 1 ", vexa::dp::kSomeSettingsMissing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        InstrumentDevice& d = SavedAndReset();
        auto last = std::make_shared<std::string>();
        auto line = std::make_shared<std::string>();
        const std::string refused = c.refused;
        link->setFault([last, line, refused](vexa::sim::Direction way, uint8_t& byte, uint64_t) {
            if (way == vexa::sim::Direction::ToDevice) {
                line->push_back(static_cast<char>(byte));
                if (byte == '\r')
                    *last = std::exchange(*line, std::string());
            } else if (byte == 'O' && last->rfind(refused, 0) == 0) {
                byte = 'X';  // "XK": an answer, but not the one that takes the value
            }
            return true;
        });
        EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), c.result);
        const std::vector<std::string> wire = Wire();
        const std::set<std::string> written(wire.begin(), wire.end());
        EXPECT_EQ(written.size(), wire.size()) << "each command once";
        EXPECT_EQ(std::count_if(wire.begin(), wire.end(), [&](const std::string& w) { return w.rfind(refused, 0) == 0; }), 1);
        ExpectSame(d.snapshot(), before);  // the device took the value; only its answer said otherwise
        EXPECT_EQ(wire.back().rfind("set -user 3 ", 0), 0u) << "the last user record";
    }
}

// A cable pulled or an adapter gone in the middle of a restore ends it at the exchange under way:
// that exchange waits out its own time-out and tries, and nothing after it is sent.
TEST_F(RestoreLineTest, ADeadLineEndsTheRestoreAtTheExchangeUnderWay)
{
    struct Case {
        const char* at;  // the line dies once the device hears this at the start of a command
        bool vanish;     // the adapter vanishes (the port fails) instead of the cable being pulled
        int timeoutMs;   // that exchange's time-out per try
    };
    const Case cases[] = {
        {"set -sn ", false, 4000},     // the serial number, written to flash first
        {"set -config ", false, 2000}, // a setting
        {"reset -eqn", false, 7000},   // a list's reset: one pass, not three
        {"set -eqn 1 ", false, 2000},  // a record amid its list
        {"set -user 2 ", false, 2000},
        {"set -eqn 1 ", true, 2000},
    };
    // Each silent try waits its time-out, then at most one 200 ms pause and one 100 ms read past it,
    // and 50 ms before the next try; the read under way when the line died adds up to 100 ms.
    constexpr uint32_t kTries = NIMBO_Protocol::kDefaultSerialTries;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.at) + (c.vanish ? " (vanished)" : " (pulled)"));
        SavedAndReset();
        uint64_t diedUs = 0;
        When(c.at, [&] {
            diedUs = clock.NowUs();
            if (c.vanish)
                link->vanish();
            else
                link->pullCable();
        });
        EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), vexa::status::kNoAnswer);
        ASSERT_NE(diedUs, 0u);
        EXPECT_LE(clock.NowUs() - diedUs, (kTries * (static_cast<uint64_t>(c.timeoutMs) + 350) + 100) * 1000);
        const std::vector<std::string> wire = Wire();
        ASSERT_FALSE(wire.empty());
        EXPECT_EQ(wire.back().rfind(c.at, 0), 0u) << wire.back();
        const auto tries = std::count(wire.begin(), wire.end(), wire.back());
        EXPECT_EQ(tries, c.vanish ? 1 : static_cast<std::ptrdiff_t>(kTries));
        EXPECT_TRUE(Logged("SetInstInfo could not restore all settings"));
        link->pullCable(false);
        link->vanish(false);
    }
}

}  // namespace
