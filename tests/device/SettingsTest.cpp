// The logger settings commands: what each one puts on the wire, what each makes of the answers,
// and the engine that runs a chosen set of them.

#include "DeviceFixture.h"
#include "sim/logger/LoggerProfiles.h"
#include "sim/logger/RadioLinkDevice.h"

#include <cstdlib>
#include <ctime>
#include <functional>

using vexa::sim::LoggerDevice;
using vexa::sim::RadioLinkDevice;
using vexa::test::DeviceFixture;
namespace dev = vexa::device;
namespace loggers = vexa::sim::loggers;
namespace S = vexa::device::Setting;

namespace {

// Local time one hour ahead of UTC, without daylight saving, for one test.
class ScopedTimeZone {
public:
    // Sets TZ for the life of the object and calls tzset so that the C library's local-time
    // conversions use the new zone at once. In POSIX notation the sign is inverted, so "UTC-1"
    // makes local time run one hour ahead of UTC.
    explicit ScopedTimeZone(const char* tz)
    {
        // The old value is copied into old_ before setenv, because the pointer that getenv returns
        // may not survive a later change to the environment.
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Puts the environment back as it was found. An earlier TZ is restored and an absent one is
    // removed again. tzset runs last so that later conversions stop using the test zone.
    ~ScopedTimeZone()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

// Each test starts a simulated logger and connects to it. It then compares the commands' return
// codes with the lines the logger heard and with the log text.
class SettingsTest : public DeviceFixture {
protected:
    LoggerDevice& StartLogger(LoggerDevice::Options options = loggers::zr30())
    {
        return Start(std::make_unique<LoggerDevice>(std::move(options)));
    }
    // A scripted device that has already answered the version question.
    vexa::sim::ScriptedDevice& ScriptedLogger(const std::string& version = "\rZR30 2.14\r>")
    {
        // The version answer is queued before ConnectSerial because the login asks for the version
        // first. A connect result other than 1 is reported but is not fatal, so the caller still
        // gets the device.
        vexa::sim::ScriptedDevice& s = StartScripted();
        s.reply(version);
        EXPECT_EQ(ConnectSerial(), 1);
        return s;
    }
    // Copies the heard lines from index from to the end, so from must not exceed the count.
    // Passing 1 skips the version question that the serial login sends.
    std::vector<std::string> Heard(const LoggerDevice& logger, std::size_t from = 0) const
    {
        return {logger.lines().begin() + static_cast<std::ptrdiff_t>(from), logger.lines().end()};
    }
};

// Each case writes one field of a shared record. It states the return code and the last line sent,
// or null when the value is refused before it reaches the wire.
TEST_F(SettingsTest, WriteFormats)
{
    // The "time zone of the computer" case needs this zone, because the value it sends and stores
    // depends on local time being one hour ahead of UTC.
    ScopedTimeZone utcPlusOne("UTC-1");
    LoggerDevice& logger = StartLogger();
    ASSERT_EQ(ConnectSerial(), 1);
    // A zero-initialised record that all cases share. Each case sets only the field it writes, and
    // the checks after the loop read what the cases left behind.
    dev::DeviceRecord r{};
    struct Case {
        const char* what;
        std::function<int()> write;
        int result;
        const char* line;  // the last line the logger heard; null: nothing sent
    };
    // Some worked cases: latitude 0 sends an empty value, 47.5 becomes "+47.50000" with a sign and
    // five decimals, and 91 is refused with -11. The trait 0x4009 goes out as 246 because its low
    // byte 0x09 is inverted to 0xF6. A wake interval of -1, or a site that holds a carriage
    // return, is refused with -11 before anything is sent.
    const Case cases[] = {
        {"name", [&] { dev::StoreText(r.deviceName, "NEWNAME"); return proto.NameCommand(&r.deviceName, dev::Direction::Write); }, 1,
         "set -i NEWNAME"},
        {"illegal name", [&] { dev::StoreText(r.deviceName, "set"); return proto.NameCommand(&r.deviceName, dev::Direction::Write); },
         -52, nullptr},
        {"latitude 0 clears it", [&] { r.latitude = 0; return proto.LatitudeCommand(&r.latitude, dev::Direction::Write); }, 1,
         "set -lat "},
        {"latitude", [&] { r.latitude = 47.5; return proto.LatitudeCommand(&r.latitude, dev::Direction::Write); }, 1,
         "set -lat +47.50000"},
        {"latitude out of range", [&] { r.latitude = 91; return proto.LatitudeCommand(&r.latitude, dev::Direction::Write); }, -11,
         nullptr},
        {"longitude", [&] { r.longitude = -122.25; return proto.LongitudeCommand(&r.longitude, dev::Direction::Write); }, 1,
         "set -long -122.25000"},
        {"longitude 0", [&] { r.longitude = 0; return proto.LongitudeCommand(&r.longitude, dev::Direction::Write); }, 1, "set -long "},
        {"time zone", [&] { r.timeZone = -20; return proto.TimeZoneCommand(&r.timeZone, dev::Direction::Write); }, 1, "set -tz -20"},
        {"time zone of the computer", [&] { r.timeZone = -2; return proto.TimeZoneCommand(&r.timeZone, dev::Direction::Write); }, 1,
         "set -tz 4"},
        {"depths", [&] { r.depths = {1, 2, 3, 4, 255}; return proto.DepthCommand(&r.depths, dev::Direction::Write); }, 1,
         "set -depth 1 2 3 4 255"},
        {"ports", [&] { r.ports = {0, 1, 0, 2, 0}; return proto.PortsCommand(&r.ports, dev::Direction::Write); }, 1,
         "set -ports 0 1 0 2 0"},
        {"interval", [&] { r.wakeInterval = 300; return proto.WakeCommand(&r.wakeInterval, dev::Direction::Write); }, 1, "set -w 300"},
        {"negative interval", [&] { r.wakeInterval = -1; return proto.WakeCommand(&r.wakeInterval, dev::Direction::Write); }, -11,
         nullptr},
        {"ADC rate", [&] { r.adcRate = 100; return proto.PADCCommand(&r.adcRate, dev::Direction::Write); }, 1, "set -padc 100"},
        {"site", [&] { dev::StoreText(r.site, "Lake Ossa"); return proto.SiteCommand(&r.site, dev::Direction::Write); }, 1,
         "set -site Lake Ossa"},
        {"device id", [&] { dev::StoreText(r.deviceId, "DEV1"); return proto.DeviceIDCommand(&r.deviceId, dev::Direction::Write); }, 1,
         "set -devid DEV1"},
        {"site with a line end inside", [&] { dev::StoreText(r.site, "A\ryes"); return proto.SiteCommand(&r.site, dev::Direction::Write); },
         -11, nullptr},
        {"report", [&] { r.reportMode = 2; return proto.ReportCommand(&r.reportMode, dev::Direction::Write); }, 1, "set -report 2"},
        {"data", [&] { r.dataParameter = 9; return proto.DataParameterCommand(&r.dataParameter, dev::Direction::Write); }, 1,
         "set -data 9"},
        {"radio mode", [&] { r.radioMode = 3; return proto.RmodeCommand(&r.radioMode, dev::Direction::Write); }, 1, "set -r 3"},
        {"build", [&] { dev::StoreText(r.buildText, "B7"); return proto.VexaBuildCommand(&r.buildText, dev::Direction::Write); }, 1,
         "set -build B7"},
        {"serial number", [&] { dev::StoreText(r.serialNumber, "SN9"); return proto.SNCommand(&r.serialNumber, dev::Direction::Write); },
         1, "set -sn SN9"},
        {"trait, inverted", [&] { r.trait = 0x4009; return proto.TraitCommand(&r.trait, dev::Direction::Write); }, 1, "set -trait 246"},
        {"ADC calibration", [&] {
             // Calibration pairs are sent interleaved, first value then second value for each of
             // the five ports. A checksum of all ten values modulo 256 follows them.
             r.adc30First = {10, 20, 30, 40, 50};
             r.adc30Second = {11, 21, 31, 41, 51};
             return proto.ADCcalCommand(dev::AdcCalibration::Adc30, &r.adc30First, &r.adc30Second, dev::Direction::Write);
         },
         1, "set -adc30 10 11 20 21 30 31 40 41 50 51 49"},  // (150 + 155) mod 256
        {"radio channels", [&] {
             r.radioChannel = 3;
             r.radioSubChannel = 0x1A2B;
             // Setting both bits makes one call write the channel and the subchannel. The
             // subchannel goes out in upper-case hex, and the channel is checked after the loop
             // through the logger's "-rch" setting.
             uint32_t flags = S::RadioChannel | S::RadioSubChannel;
             const int rc = proto.MSRadioCommand(&r.radioChannel, &r.radioSubChannel, nullptr, dev::Direction::Write, &flags);
             // Returning -999 fails the case if the call changed the flags word, because the
             // expected result of 1 only holds when both bits are still set.
             return flags == (S::RadioChannel | S::RadioSubChannel) ? rc : -999;
         },
         1, "set -rsch 1A2B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counting the lines before the call tells "nothing sent" apart from "sent the same line
        // as the case before".
        const std::size_t before = logger.lines().size();
        EXPECT_EQ(c.write(), c.result);
        if (c.line == nullptr) {
            EXPECT_EQ(logger.lines().size(), before);
        } else {
            // This is an ASSERT so the loop does not go on to call back() when no new line was
            // heard, which would compare against the previous case's line.
            ASSERT_GT(logger.lines().size(), before);
            EXPECT_EQ(logger.lines().back(), c.line);
        }
    }
    // After the -2 write, the record holds the value actually sent, 4, and not the -2 that asked
    // for the computer's zone.
    EXPECT_EQ(r.timeZone, 4);  // the computer's zone is stored too
    // The channel from the radio case is not the last line sent, so it is checked in the logger's
    // stored settings.
    EXPECT_EQ(logger.settings().at("-rch"), "3");
    EXPECT_TRUE(logged("NameCommand: \"set\" is an illegal device name (error -52)"));
    EXPECT_TRUE(logged("TimeZoneCommand set time zone to 4"));
}

// While the trait is unknown, cellular settings are refused with -1 and nothing is sent. Once the
// trait has been read (246 inverts to 0x4009, which includes the modem), the writes go out.
TEST_F(SettingsTest, CellularSettingsNeedTheModem)
{
    LoggerDevice& logger = StartLogger();
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    dev::StoreText(r.apn, "field.example");
    EXPECT_EQ(proto.APNCommand(&r.apn, dev::Direction::Write), -1);  // trait not known yet: nothing sent
    // Only the login's version question has been heard, so the refused APN write put nothing on
    // the wire.
    EXPECT_TRUE(logger.lines().size() == 1);
    ASSERT_EQ(proto.TraitCommand(&r.trait, dev::Direction::Read), 1);
    EXPECT_EQ(r.trait, 0x4009u);  // "246" inverted: radio and cellular modem

    // The trait is also read through DeviceSettings before the cellular writes are tried.
    uint32_t mask = S::Trait;
    ASSERT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    // Thirty-two hex digits in mixed case are accepted and sent exactly as given.
    dev::StoreText(r.authKey, "0123456789abcdef0123456789ABCDEF");
    EXPECT_EQ(proto.AuthKeyCommand(&r.authKey, dev::Direction::Write), 1);
    EXPECT_EQ(logger.lines().back(), "set -authkey 0123456789abcdef0123456789ABCDEF");
    // The last character is not a hex digit, so the key is refused with -11.
    dev::StoreText(r.authKey, "0123456789abcdef0123456789ABCDEG");
    EXPECT_EQ(proto.AuthKeyCommand(&r.authKey, dev::Direction::Write), -11);
    r.ipPort = 5200;
    EXPECT_EQ(proto.IPPortCommand(&r.ipPort, dev::Direction::Write), 1);
    EXPECT_EQ(logger.lines().back(), "set -ipport 5200");
}

// Answers are queued on the scripted device and used up by the next command. Each case queues one
// answer for each attempt its command makes.
TEST_F(SettingsTest, ReadAnswers)
{
    ScriptedLogger();
    dev::DeviceRecord r{};
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::function<int()> read;
        int result;
        std::function<bool()> stored;
    };
    // All cases share one record and run in order, so a case that fails after a successful one
    // shows the earlier value left untouched. Examples: "LONGNAME99 x" keeps the first word cut to
    // eight characters, and a 30-character site keeps its first 25. Depth 300 becomes 255 and -5
    // becomes 0, while only four depths gives -30. For the name, "\r\r>" means uninitialised (-36)
    // and a bare "\r>" gives -30.
    const Case cases[] = {
        {"name", {"\rZR30A\r>"}, [&] { return proto.NameCommand(&r.deviceName, dev::Direction::Read); }, 1,
         [&] { return dev::TextOf(r.deviceName) == "ZR30A"; }},
        {"name is one word of eight", {"\rLONGNAME99 x\r>"}, [&] { return proto.NameCommand(&r.deviceName, dev::Direction::Read); }, 1,
         [&] { return dev::TextOf(r.deviceName) == "LONGNAME"; }},
        {"uninitialised name", {"\r\r>"}, [&] { return proto.NameCommand(&r.deviceName, dev::Direction::Read); }, -36, nullptr},
        {"no name", {"\r>"}, [&] { return proto.NameCommand(&r.deviceName, dev::Direction::Read); }, -30, nullptr},
        {"site cut to its field", {"\rAAAAAAAAAABBBBBBBBBBCCCCCCCCCC\r>"}, [&] { return proto.SiteCommand(&r.site, dev::Direction::Read); },
         1, [&] { return dev::TextOf(r.site) == "AAAAAAAAAABBBBBBBBBBCCCCC"; }},
        {"site prompt only", {"  >"}, [&] { return proto.SiteCommand(&r.site, dev::Direction::Read); }, -31, nullptr},
        {"site blank", {"\r \r>"}, [&] { return proto.SiteCommand(&r.site, dev::Direction::Read); }, -31, nullptr},
        {"host without a known modem", {}, [&] { return proto.HostCommand(&r.host, dev::Direction::Read); }, -1, nullptr},
        {"interval after the first line", {"\r600\r>"}, [&] { return proto.WakeCommand(&r.wakeInterval, dev::Direction::Read); }, 1,
         [&] { return r.wakeInterval == 600; }},
        {"interval too large", {"\r99999999999\r>"}, [&] { return proto.WakeCommand(&r.wakeInterval, dev::Direction::Read); }, -30,
         [&] { return r.wakeInterval == 600; }},
        {"depths above 255", {"\r1 2 300 4 -5\r>"}, [&] { return proto.DepthCommand(&r.depths, dev::Direction::Read); }, 1,
         [&] { return r.depths == std::array<uint8_t, 5>{1, 2, 255, 4, 0}; }},
        {"four depths", {"\r1 2 3 4\r>"}, [&] { return proto.DepthCommand(&r.depths, dev::Direction::Read); }, -30, nullptr},
        {"ports", {"\r1 0 2 0 3\r>"}, [&] { return proto.PortsCommand(&r.ports, dev::Direction::Read); }, 1,
         [&] { return r.ports == std::array<uint8_t, 5>{1, 0, 2, 0, 3}; }},
        {"latitude", {"\r -45.25\r>"}, [&] { return proto.LatitudeCommand(&r.latitude, dev::Direction::Read); }, 1,
         [&] { return r.latitude == -45.25; }},
        {"latitude beyond the pole", {"\r95.0\r>"}, [&] { return proto.LatitudeCommand(&r.latitude, dev::Direction::Read); }, -31,
         [&] { return r.latitude == -45.25; }},
        {"latitude not a number", {"\rnan\r>"}, [&] { return proto.LatitudeCommand(&r.latitude, dev::Direction::Read); }, -31, nullptr},
        {"time zone", {"\r-32\r>"}, [&] { return proto.TimeZoneCommand(&r.timeZone, dev::Direction::Read); }, 1,
         [&] { return r.timeZone == -32; }},
        {"trait", {"\r254\r>"}, [&] { return proto.TraitCommand(&r.trait, dev::Direction::Read); }, 1,
         [&] { return r.trait == 0x4001; }},
        {"trait out of range", {"\r300\r>"}, [&] { return proto.TraitCommand(&r.trait, dev::Direction::Read); }, -30, nullptr},
        {"serial number asked until found", {"\r\r>", "\rSN77\r>"}, [&] { return proto.SNCommand(&r.serialNumber, dev::Direction::Read); },
         1, [&] { return dev::TextOf(r.serialNumber) == "SN77"; }},
        {"radio version", {"\r10A7\r>"}, [&] {
             // Only the RadioVersion bit is set, so the null channel and subchannel pointers are
             // never used. A version of all zeros, as in the next case, means no radio is fitted
             // and gives -45.
             uint32_t f = S::RadioVersion;
             return proto.MSRadioCommand(nullptr, nullptr, &r.radioVersion, dev::Direction::Read, &f);
         },
         1, [&] { return dev::TextOf(r.radioVersion) == "10A7"; }},
        {"no radio fitted", {"\r0000\r>"}, [&] {
             uint32_t f = S::RadioVersion;
             return proto.MSRadioCommand(nullptr, nullptr, &r.radioVersion, dev::Direction::Read, &f);
         },
         -45, nullptr},
        {"channel too high", {"\r7\r>", "\r7\r>", "\r7\r>"}, [&] {
             // Three answers are queued because the channel is asked again after an out-of-range
             // value. All three say 7, so the call ends with -30, and no answer is left over to
             // upset the next case.
             uint32_t f = S::RadioChannel;
             return proto.MSRadioCommand(&r.radioChannel, nullptr, nullptr, dev::Direction::Read, &f);
         },
         -30, nullptr},
        {"ADC calibration", {"\r100 101 102 103 104 105 106 107 108 109 21\r>"}, [&] {
             // Checksum example: the first values 100+102+104+106+108 make 520 and the second
             // values 101+...+109 make 525. 1045 mod 256 = 21 matches the last number, so the read
             // succeeds.
             return proto.ADCcalCommand(dev::AdcCalibration::Adc30, &r.adc30First, &r.adc30Second, dev::Direction::Read);
         },
         1, [&] { return r.adc30First == std::array<uint8_t, 5>{100, 102, 104, 106, 108}; }},
        {"ADC calibration not valid", {"\r100 101 102 103 104 105 106 107 108 0 21\r>"}, [&] {
             // Here the second values add up to 416, and 936 mod 256 = 168 differs from 21. The
             // call returns -1 but still stores the values it read, as the check shows.
             return proto.ADCcalCommand(dev::AdcCalibration::Adc15, &r.adc15First, &r.adc15Second, dev::Direction::Read);
         },
         -1, [&] { return r.adc15Second == std::array<uint8_t, 5>{101, 103, 105, 107, 0}; }},
        {"ADC calibration short", {"\r100 101 102\r>"}, [&] {
             // Only three of the eleven numbers arrive, which gives -30 and a log line that names
             // the count.
             return proto.ADCcalCommand(dev::AdcCalibration::Adc15, &r.adc15First, &r.adc15Second, dev::Direction::Read);
         },
         -30, nullptr},
        {"build", {"\rB2026\r>"}, [&] { return proto.VexaBuildCommand(&r.buildText, dev::Direction::Read); }, 1,
         [&] { return dev::TextOf(r.buildText) == "B2026"; }},
        {"build prompt only", {"\r>"}, [&] { return proto.VexaBuildCommand(&r.buildText, dev::Direction::Read); }, -31, nullptr},
    };
    // The device here is the scripted one that ScriptedLogger started, so this cast matches the
    // object.
    auto& script = static_cast<vexa::sim::ScriptedDevice&>(*device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All of a case's answers are queued before the call, because the command reads them in
        // order within that one call.
        for (const std::string& a : c.answers)
            script.reply(a);
        EXPECT_EQ(c.read(), c.result);
        // A null check means the case checks only the return code.
        if (c.stored) {
            EXPECT_TRUE(c.stored());
        }
    }
    EXPECT_TRUE(logged("ADCcalCommand found (not valid) -adc15 100 101 102 103 104 105 106 107 108 0 21"));
    EXPECT_TRUE(logged("ADCcalCommand only found 3 of 11 cal -adc15 factors"));
    EXPECT_TRUE(logged("DepthCommand only found 4 of 5 port depths"));
}

// After three refusals of "get -authkey", the command asks "get -teakey" once and takes that
// answer, cut to 32 characters.
TEST_F(SettingsTest, AuthKeyFallsBackToTheEarlierName)
{
    vexa::sim::ScriptedDevice& script = ScriptedLogger();
    dev::DeviceRecord r{};
    // Two trait answers are queued: this one is for TraitCommand, and the next is for the trait
    // read inside DeviceSettings.
    script.reply("\r246\r>");
    ASSERT_EQ(proto.TraitCommand(&r.trait, dev::Direction::Read), 1);
    uint32_t mask = S::Trait;
    script.reply("\r246\r>");
    ASSERT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    // Clearing the link's record leaves only the key requests for Wire() to report.
    link->clearRecord();
    // Queues three copies of the refusal, one for each "get -authkey" attempt.
    Replies(script, "\rUnsupported\r>", 3);
    script.reply("\r00112233445566778899AABBCCDDEEFF99\r>");
    EXPECT_EQ(proto.AuthKeyCommand(&r.authKey, dev::Direction::Read), 1);
    EXPECT_EQ(dev::TextOf(r.authKey), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(Wire(), (std::vector<std::string>{"get -authkey\r", "get -authkey\r", "get -authkey\r", "get -teakey\r"}));
    EXPECT_TRUE(logged("AuthKeyCommand found authkey (as teakey) \"00112233445566778899AABBCCDDEEFF\""));
}

// This model's radio mode is fixed. A read returns 16 without asking the logger, and a write
// returns 1 and sends nothing.
TEST_F(SettingsTest, QT7HasOneRadioMode)
{
    LoggerDevice& logger = StartLogger(loggers::qt7());
    ASSERT_EQ(ConnectSerial(), 1);
    int32_t mode = 0;
    EXPECT_EQ(proto.RmodeCommand(&mode, dev::Direction::Read), 1);
    EXPECT_EQ(mode, 16);
    EXPECT_EQ(proto.RmodeCommand(&mode, dev::Direction::Write), 1);
    EXPECT_EQ(logger.lines().size(), 1u);  // only the version question
    EXPECT_TRUE(logged("RmodeCommand found an qT7 that is always mode 16"));
}

// The engine sends its requests in a fixed order, whatever the bit order. The mask that comes back
// lists what was read, and the cellular settings are left for a second call.
TEST_F(SettingsTest, ReadingEverythingTheLoggerCanInOrder)
{
    LoggerDevice& logger = StartLogger();
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    // 0x0FFFFFFF selects the low 28 setting bits. The cellular ones are cleared so that this first
    // call reads nothing that needs the modem.
    uint32_t mask = 0x0FFFFFFF & ~S::Apn & ~S::ApnUser & ~S::ApnPassword & ~S::AuthKey & ~S::Host & ~S::IpPort;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    const std::vector<std::string> expected = {
        "get -i",     "get -devid", "get -report", "get -depth", "get -lat",   "get -long",  "get -tz",
        "get -site",  "get -sn",    "get -w",      "get -padc",  "get -ports", "get -trait", "get -r",
        "get -rver",  "get -rch",   "get -rsch",   "get -data",  "get -build", "get -adc30", "get -adc15",
    };
    // Starting at 1 skips the login's version question. The version is not asked again because the
    // login has already learned it.
    EXPECT_EQ(Heard(logger, 1), expected);
    EXPECT_EQ(mask, 0x0FFFFFFFu & ~(S::Apn | S::ApnUser | S::ApnPassword | S::AuthKey | S::Host | S::IpPort));
    // Every setting that was read is also marked present in the record.
    EXPECT_EQ(r.settingsPresent, mask);
    EXPECT_EQ(dev::TextOf(r.deviceName), "ZR30A");
    EXPECT_EQ(dev::TextOf(r.site), "North Pond");
    EXPECT_EQ(r.latitude, 47.12345);
    EXPECT_EQ(r.depths, (std::array<uint8_t, 5>{10, 20, 30, 40, 50}));
    EXPECT_EQ(r.radioSubChannel, 0x1A2B);
    EXPECT_EQ(dev::TextOf(r.radioVersion), "10A7");
    // The login's "2.14" answer becomes 214.
    EXPECT_EQ(r.versionNumber, 214);
    EXPECT_EQ(r.loggerType, dev::LoggerType::Zr30);

    // The cellular settings, now that the trait tells of a modem.
    mask = S::Apn | S::ApnUser | S::ApnPassword | S::AuthKey | S::Host | S::IpPort;
    // The lines are counted first so that Heard shows only the cellular requests.
    const std::size_t before = logger.lines().size();
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    EXPECT_EQ(Heard(logger, before), (std::vector<std::string>{"get -apn", "get -user", "get -passwd", "get -authkey",
                                                               "get -host", "get -ipport"}));
    EXPECT_EQ(dev::TextOf(r.host), "data.example.net");
    EXPECT_EQ(r.ipPort, 5123);
}

// After a radio login the version is still 0, so the engine asks "get -ver" before anything else
// and adds Version to the mask. Once the version is known, asking for Version alone sends nothing
// and still reports it as done.
TEST_F(SettingsTest, VersionIsAskedFirstWhenUnknownAndCountsAsDoneWhenKnown)
{
    RadioLinkDevice& radio = Start(std::make_unique<RadioLinkDevice>(std::make_unique<LoggerDevice>(loggers::zr30()),
                                                                     RadioLinkDevice::Options{}));
    Block b = MakeBlock(dev::ConnectionKind::Radio, 2, "ZR30A");
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    EXPECT_EQ(proto.Record().versionNumber, 0);  // a radio login does not ask
    dev::DeviceRecord r{};
    uint32_t mask = S::Name;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    EXPECT_EQ(radio.logger().lines(), (std::vector<std::string>{"get -ver", "get -i"}));
    EXPECT_EQ(mask, S::Name | S::Version);

    mask = S::Version;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    EXPECT_EQ(radio.logger().lines().size(), 2u);
    EXPECT_EQ(mask, S::Version);
}

// A radio setting makes the engine read the trait first. 255 inverts to 0x4000, which has no radio
// bit, so the channel is never asked. The call returns -35 for a partial result, with only the
// trait and the version in the mask.
TEST_F(SettingsTest, RadioSettingsReadTheTraitFirst)
{
    LoggerDevice::Options options = loggers::zr30();
    options.settings["-trait"] = "255";  // nothing fitted
    LoggerDevice& logger = StartLogger(options);
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::RadioChannel;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), -35);
    EXPECT_EQ(Heard(logger, 1), std::vector<std::string>{"get -trait"});  // no radio: not asked
    EXPECT_EQ(mask, S::Trait | S::Version);
    EXPECT_EQ(r.trait, 0x4000u);
}

// The site fails after three "get -site" tries; the failure is logged, Site is dropped from the
// mask, and the engine goes on to the interval. The result -35 tells the caller that only part of
// the request was done.
TEST_F(SettingsTest, PartResultTellsWhatWasDone)
{
    LoggerDevice::Options options = loggers::zr30();
    options.settings.erase("-site");
    LoggerDevice& logger = StartLogger(options);
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    // Site is marked present beforehand, so the test covers a setting the record already had.
    r.settingsPresent = S::Site;  // present from an earlier read
    uint32_t mask = S::Name | S::Site | S::Wake;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), -35);
    EXPECT_EQ(mask, S::Name | S::Wake | S::Version);
    EXPECT_EQ(Heard(logger, 1), (std::vector<std::string>{"get -i", "get -site", "get -site", "get -site", "get -w"}));
    EXPECT_TRUE(logged("SiteCommand failed with error -34"));
}

// A failed read clears that setting's bit in settingsPresent.
TEST_F(SettingsTest, FailedSiteIsNoLongerPresent)
{
    LoggerDevice::Options options = loggers::zr30();
    options.settings.erase("-site");
    StartLogger(options);
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Site | S::Name;
    ASSERT_EQ(proto.DeviceSettings(&r, &mask, 0), -35);
    EXPECT_EQ(r.settingsPresent & S::Site, 0u);
}

// An empty name answer means an uninitialised logger. The engine stops at once with -36 and asks
// for nothing more.
TEST_F(SettingsTest, UninitialisedLoggerEndsTheRead)
{
    LoggerDevice::Options options = loggers::zr30();
    options.settings["-i"] = "";
    LoggerDevice& logger = StartLogger(options);
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Name | S::Site;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), -36);
    EXPECT_EQ(Heard(logger, 1), std::vector<std::string>{"get -i"});
}

// Over serial, a request that stops being answered leads to a new login (the "get -ver" in the
// list), and then the same request is sent again. When that succeeds, the call returns 1 with
// every bit done.
TEST_F(SettingsTest, LoggerThatStopsAnsweringIsLoggedInAgainAndAskedAgain)
{
    LoggerDevice::Options options = loggers::zr30();
    options.stallAfterLines = 3;  // after the version and the name, silent until a new login
    LoggerDevice& logger = StartLogger(options);
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Name | S::DeviceId | S::Site;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    EXPECT_EQ(mask, S::Name | S::DeviceId | S::Site | S::Version);
    EXPECT_EQ(Heard(logger, 1), (std::vector<std::string>{"get -i", "get -devid", "get -devid", "get -devid",
                                                          "get -ver", "get -devid", "get -site"}));
    EXPECT_TRUE(logged("******: DeviceSettings re-connected to device"));
    EXPECT_EQ(dev::TextOf(r.deviceId), "DEV00017");
}

// Over the radio there is no new login. The unanswered name ends the call with -21, and only the
// version, which was answered before the stall, counts as done.
TEST_F(SettingsTest, LoggerThatStopsAnsweringOverTheRadioIsGivenUp)
{
    LoggerDevice::Options options = loggers::zr30();
    options.stallAfterLines = 2;
    RadioLinkDevice& radio = Start(std::make_unique<RadioLinkDevice>(std::make_unique<LoggerDevice>(options),
                                                                     RadioLinkDevice::Options{}));
    Block b = MakeBlock(dev::ConnectionKind::Radio, 2, "ZR30A");
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Name | S::Site;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), -21);
    EXPECT_EQ(radio.logger().lines().size(), 2u + 4u);  // version, name, then silence (five tries)
    EXPECT_EQ(mask, S::Version);
}

// Writing (mode 1) follows the read order of name, latitude, site and interval, whatever the mask
// order. The Version bit is cleared from the mask because the version is not written.
TEST_F(SettingsTest, WritingFollowsTheSameOrder)
{
    LoggerDevice& logger = StartLogger();
    ASSERT_EQ(ConnectSerial(), 1);
    // Starting from the record that the login filled keeps the other fields as the logger had
    // them.
    dev::DeviceRecord r = proto.Record();
    dev::StoreText(r.deviceName, "RENAMED");
    dev::StoreText(r.site, "Upper Weir");
    r.wakeInterval = 120;
    // A latitude of 0 is written as an empty value.
    r.latitude = 0;
    uint32_t mask = S::Wake | S::Site | S::Name | S::Latitude | S::Version;
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 1), 1);
    EXPECT_EQ(mask, S::Wake | S::Site | S::Name | S::Latitude);
    EXPECT_EQ(Heard(logger, 1),
              (std::vector<std::string>{"set -i RENAMED", "set -lat ", "set -site Upper Weir", "set -w 120"}));
    EXPECT_EQ(logger.settings().at("-i"), "RENAMED");
}

// A null record gives -10 and mode 2 gives -11. A mask with no handled bit gives -1 and comes back
// as 0.
TEST_F(SettingsTest, ArgumentsAreChecked)
{
    StartLogger();
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Name;
    EXPECT_EQ(proto.DeviceSettings(nullptr, &mask, 0), -10);
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 2), -11);
    mask = 0x80000000;  // nothing handles it
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 1), -1);
    EXPECT_EQ(mask, 0u);
}

// The old-firmware login takes the first six lines, so Heard starts at 6. The call returns -35
// because the serial number stays unread and the unsupported ADC rate is set to -1.
TEST_F(SettingsTest, OldFirmwareIsReadThroughShow)
{
    LoggerDevice& logger = StartLogger(loggers::oldZr3());
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Name | S::Wake | S::SerialNumber | S::AdcRate;
    // One "show" stands for name, version, interval and radio mode (the serial number goes with
    // it unread); firmware before 1.65 has no ADC rate.
    EXPECT_EQ(proto.DeviceSettings(&r, &mask, 0), -35);
    EXPECT_EQ(Heard(logger, 6), std::vector<std::string>{"show"});
    EXPECT_EQ(mask, S::Name | S::Wake | S::Version | S::RadioMode);
    EXPECT_EQ(dev::TextOf(r.deviceName), "OLDZR3");
    EXPECT_EQ(r.wakeInterval, 900);
    EXPECT_EQ(r.adcRate, -1);
}

class DeviceTimeTest : public SettingsTest {
protected:
    // The ZR30 profile with model "RD" and version 1.10, used where the tests want the seconds
    // form of the clock commands.
    static LoggerDevice::Options Readix()
    {
        LoggerDevice::Options o = loggers::zr30();
        o.model = "RD";
        o.version = "1.10";
        return o;
    }
};

// With seconds at 0, the computer clock is written. The call returns in seconds the local time,
// which is the wall clock plus the zone's 3600 s. The time and the date go out as two commands
// with unpadded fields.
TEST_F(DeviceTimeTest, CalendarFormWrittenFromTheComputerClock)
{
    ScopedTimeZone utcPlusOne("UTC-1");
    LoggerDevice& logger = StartLogger();
    ASSERT_EQ(ConnectSerial(), 1);
    int64_t seconds = 0;
    const int64_t wall = clock.WallTime();
    EXPECT_EQ(proto.DeviceTime(&seconds, 1), 1);
    EXPECT_EQ(seconds, wall + 3600 - 946684800);
    // 2026-03-05 08:40:00 UTC is 09:40:00 here.
    EXPECT_EQ(Heard(logger, 1), (std::vector<std::string>{"set -t 9:40:0", "set -d 2026-3-5"}));
}

TEST_F(DeviceTimeTest, GivenSecondsAreWrittenAsTheyAre)
{
    // The RD model takes the given seconds as one "set -sec" line. A negative count is refused
    // with -11 before anything is sent.
    LoggerDevice& logger = StartLogger(Readix());
    ASSERT_EQ(ConnectSerial(), 1);
    int64_t seconds = 825584823;
    EXPECT_EQ(proto.DeviceTime(&seconds, 1), 1);
    EXPECT_EQ(Heard(logger, 1), std::vector<std::string>{"set -sec 825584823"});
    int64_t early = -60;  // before the logger's clock begins
    EXPECT_EQ(proto.DeviceTime(&early, 1), -11);
    EXPECT_EQ(logger.lines().size(), 2u);

    // The same seconds written to a ZR30 go out in calendar form instead.
    proto.DisconnectDevice();
    LoggerDevice& zr30 = StartLogger();
    ASSERT_EQ(ConnectSerial(), 1);
    EXPECT_EQ(proto.DeviceTime(&seconds, 1), 1);
    // 825584823 s after 2000-01-01 is 2026-02-28 09:07:03.
    EXPECT_EQ(Heard(zr30, 1), (std::vector<std::string>{"set -t 9:7:3", "set -d 2026-2-28"}));
}

// Each case starts its own logger with the clock value stored under "-sec" or "-t", then reads in
// mode 0. It checks the result, the seconds and the command used; on a failed read the seconds
// come back as -1.
TEST_F(DeviceTimeTest, Reading)
{
    struct Case {
        const char* what;
        LoggerDevice::Options options;
        std::string value;  // the logger's "-t" or "-sec"
        int result;
        int64_t seconds;
        const char* command;
    };
    const Case cases[] = {
        {"calendar", loggers::zr30(), "2026-3-5 9:07:03", 1, 826016823, "get -t"},
        {"seconds", Readix(), "825584823", 1, 825584823, "get -sec"},
        {"old firmware", loggers::oldZr3(), "2026-3-5 9:07:03", 1, 826016823, "time"},
        {"no such day", loggers::zr30(), "2026-2-30 9:07:03", -30, -1, "get -t"},
        {"before 2000", loggers::zr30(), "1999-12-31 23:59:59", -30, -1, "get -t"},
        {"negative seconds", Readix(), "-5", -30, -1, "get -sec"},
        {"seconds past 2068", Readix(), "3000000000", 1, 3000000000, "get -sec"},
        {"garbage", loggers::zr30(), "soon", -30, -1, "get -t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Disconnecting first lets a fresh logger start for each case.
        proto.DisconnectDevice();
        LoggerDevice::Options o = c.options;
        o.settings[c.command == std::string("get -sec") ? "-sec" : "-t"] = c.value;
        LoggerDevice& logger = StartLogger(o);
        ASSERT_EQ(ConnectSerial(), 1);
        int64_t seconds = 0;
        EXPECT_EQ(proto.DeviceTime(&seconds, 0), c.result);
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(logger.lines().back(), c.command);
    }
    EXPECT_TRUE(logged("DeviceTime found device date/time 2026-3-5 9:07:03 or 826016823"));
    EXPECT_TRUE(logged("DeviceTime found device date/timr 825584823 VexaSeconds"));
}

// A logger without a clock gets -1 for both a read and a write. The read sets the seconds to -1,
// and nothing beyond the version question is sent.
TEST_F(DeviceTimeTest, LoggerWithoutAClock)
{
    LoggerDevice& logger = StartLogger(loggers::tarnbox());
    ASSERT_EQ(ConnectSerial(), 1);
    int64_t seconds = 5;
    EXPECT_EQ(proto.DeviceTime(&seconds, 0), -1);
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(proto.DeviceTime(nullptr, 1), -1);
    EXPECT_EQ(logger.lines().size(), 1u);  // the version question only
}

// EraseData first reads the name again and compares it with the one that DeviceSettings learned. A
// different name gives -37 and no erase; a match goes on to the "yes" confirmation.
TEST_F(SettingsTest, EraseChecksTheIdentityFirst)
{
    LoggerDevice& logger = StartLogger();
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Name;
    // The name has to be read first, since the erase compares against it.
    ASSERT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);

    logger.settings()["-i"] = "OTHER";  // renamed since the settings were read
    EXPECT_EQ(proto.EraseData(), -37);
    EXPECT_EQ(logger.lines().back(), "get -i");
    EXPECT_FALSE(logger.dataErased());
    EXPECT_TRUE(logged("EraseData: Identity mismatch. Class: ZR30A, Device: OTHER"));

    logger.settings()["-i"] = "ZR30A";
    EXPECT_EQ(proto.EraseData(), 1);
    EXPECT_EQ(logger.lines().back(), "yes");
    EXPECT_TRUE(logger.dataErased());
    EXPECT_TRUE(logged("InitializeDevice erased device data"));
}

// A logger with a broken data memory makes the erase return -65 and log the reason.
TEST_F(SettingsTest, EraseOnABrokenDataMemory)
{
    LoggerDevice::Options options = loggers::zr30();
    options.brokenDataFlash = true;
    StartLogger(options);
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Name;
    ASSERT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    EXPECT_EQ(proto.EraseData(), -65);
    EXPECT_TRUE(logged("EraseData failed due to a broken DataFlash"));
}

// On old firmware the erase asks "show" instead of "get -i" before it sends "yes".
TEST_F(SettingsTest, EraseOnOldFirmwareEndsAtTheExclamationMark)
{
    LoggerDevice& logger = StartLogger(loggers::oldZr3());
    ASSERT_EQ(ConnectSerial(), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Name;
    ASSERT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);
    EXPECT_EQ(proto.EraseData(), 1);
    // Size minus 2 selects the last two lines heard.
    EXPECT_EQ(Heard(logger, logger.lines().size() - 2), (std::vector<std::string>{"show", "yes"}));
}

}  // namespace

namespace {

// Firmware before the trait command (1.04 here) gets the trait from "get -rver". A radio version
// gives 0x4001 and "0000" gives 0x4000; the 16385 in the log is 0x4001.
TEST_F(SettingsTest, TraitWithoutItsCommandIsLearnedFromTheRadio)
{
    struct Case {
        const char* radioVersion;
        uint32_t trait;
    };
    const Case cases[] = {{"10A7", 0x4001}, {"0000", 0x4000}};
    for (const Case& c : cases) {
        proto.DisconnectDevice();
        LoggerDevice::Options options = loggers::zr30("1.04");  // before the trait command
        options.settings["-rver"] = c.radioVersion;
        LoggerDevice& logger = StartLogger(options);
        ASSERT_EQ(ConnectSerial(), 1);
        uint32_t trait = 0;
        EXPECT_EQ(proto.TraitCommand(&trait, dev::Direction::Read), 1);
        EXPECT_EQ(trait, c.trait);
        EXPECT_EQ(logger.lines().back(), "get -rver");
    }
    EXPECT_TRUE(logged("TraitCommand (emulated): found 16385"));
}

TEST_F(SettingsTest, RadioParametersOverARadioLink)
{
    RadioLinkDevice& radio = Start(std::make_unique<RadioLinkDevice>(
        std::make_unique<LoggerDevice>(loggers::zr30("1.04")), RadioLinkDevice::Options{}));
    Block b = MakeBlock(dev::ConnectionKind::Radio, 2, "ZR30A");
    ASSERT_EQ(proto.ConnectDevice(&b), 1);
    dev::DeviceRecord r{};
    uint32_t mask = S::Version;
    // This read teaches the protocol the logger's capabilities. clearRecord then leaves Wire()
    // empty for the checks below.
    ASSERT_EQ(proto.DeviceSettings(&r, &mask, 0), 1);  // learns the capabilities
    link->clearRecord();

    uint32_t trait = 0;
    // Over a radio link the trait is known without asking, so nothing goes on the wire.
    EXPECT_EQ(proto.TraitCommand(&trait, dev::Direction::Read), 1);
    EXPECT_EQ(trait, 0x4001u);  // over a radio link there is a radio
    EXPECT_TRUE(Wire().empty());

    // The modem on this side knows the channels; the logger's radio version stays unknown.
    int32_t channel = -1;
    int32_t sub = -1;
    dev::TextField<9> version{};
    // S::Radio asks for all three values. Only the channel and the subchannel come back in the
    // flags, because the logger's radio version stays unknown.
    uint32_t flags = S::Radio;
    EXPECT_EQ(proto.MSRadioCommand(&channel, &sub, &version, dev::Direction::Read, &flags), 1);
    EXPECT_EQ(flags, S::RadioChannel | S::RadioSubChannel);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(sub, 0x3332);
    // The local modem is entered with "+++", queried, and left with "ATCN", so it is no longer in
    // AT mode afterwards.
    EXPECT_EQ(Wire(), (std::vector<std::string>{"+++", "ATHP\r", "ATDT\r", "ATCN\r"}));
    EXPECT_FALSE(radio.atMode());

    flags = S::RadioChannel;
    // Radio parameters cannot be written over the radio link: the call returns -12 and clears the
    // flags.
    EXPECT_EQ(proto.MSRadioCommand(&channel, &sub, nullptr, dev::Direction::Write, &flags), -12);
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(logged("MSRadioCommand can't set radio parameters while connected over the radio"));
}

}  // namespace
