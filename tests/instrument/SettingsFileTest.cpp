// The settings file: its exact form, write-then-read for every type, values that hold quotes and
// line breaks, keys that appear inside other values, and files that are not ours.

#include "sim/sdi12/CommDevice.h"
#include "InstrumentFixture.h"
#include "sim/logger/LoggerDevice.h"
#include "sim/logger/LoggerProfiles.h"
#include "sim/sdi12/SensorProfiles.h"
#include "instrument/DPStatus.h"
#include "instrument/SettingsText.h"
#include "FullFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

using vexa::sim::InstrumentDevice;
using vexa::test::InstrumentFixture;
namespace instruments = vexa::sim::instruments;
namespace vi = vexa::instrument;

namespace {

std::string Line(const std::string& key, const std::string& value)
{
    return key + "=\"" + value + "\"\r\n";
}

// What a file written today begins with, and the same text with its closing check line.
std::string Opening()
{
    return "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n" + Line("format", "2");
}
std::string Closed(const std::string& text)
{
    return text + vi::CheckLine(text);
}

class SettingsFileTest : public InstrumentFixture {
protected:
    // Captures a model of `code` into the settings file.
    void Capture(InstrumentDevice::Options options)
    {
        StartInstrument(std::move(options));
        Connected();
        if (record.accessCode != 0) {
            ASSERT_EQ(proto->AccessCodeLogin(), 1);
        }
        ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
    }
};

TEST_F(SettingsFileTest, Hygrel8LzrFileByteForByte)
{
    Capture(instruments::hy8lzr());
    std::string expected = Opening();
    expected += Line("type", "HY8LZR") + Line("name", "") + Line("sn", "LZR10234") + Line("lang", "0") +
                Line("VexaBuild", "") + Line("contr", "0") + Line("config", "48213") + Line("fvals", "") +
                Line("uvals", "") + Line("units", "0") + Line("adc", "") + Line("adccal", "") + Line("calprefs", "") +
                Line("PCUnits", "") + Line("sample", "") + Line("usage", "") + Line("adc15", "") + Line("adc30", "") +
                Line("location", "") + Line("chai", "") + Line("extCal", "") +
                Line("tadj", "0.125 \\\"cal\\\" 1.0") + Line("tau", "0") + Line("hadj", "") + Line("wtoffset", "") +
                Line("p1offset", "") + Line("auto", "") + Line("wtfactory", "") + Line("sys", "") +
                Line("saved", "38000806") + Line("cal01", "1.00213") + Line("cal02", "0.99871") +
                Line("cal03", "-0.00312") + Line("cal04", "0.512") + Line("cal05", "25.40") + Line("cal06", "42.7");
    const InstrumentDevice& d = static_cast<const InstrumentDevice&>(*device);
    for (std::size_t i = 0; i < d.users().size(); ++i)
        expected += Line(vi::RecordKey("user", static_cast<int>(i)), d.users()[i]);
    expected += Line("eqn00", "Bulk_Density 1.6 0.02") + Line("eqn01", "Lab_\\\"B\\\"_fit 1.5 -0.2") +
                Line("eqn02", "Soil`Water 0.1 0.2 0.3");
    EXPECT_EQ(FileText(settingsPath), Closed(expected));
}

TEST_F(SettingsFileTest, AFullDiskLeavesTheEarlierFileWholeAndNothingBesideIt)
{
    vexa::test::FullFileSystem disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    settingsPath = disk.Path("Hygrel 8 LZR.settings.txt");
    const std::string earlier = "settings of an earlier run\r\n";
    std::ofstream(settingsPath, std::ios::binary) << earlier;
    disk.Fill();

    StartInstrument(instruments::hy8lzr());
    Connected();
    EXPECT_EQ(proto->DPSaveInfo(settingsPath.c_str()), -ENOSPC);
    EXPECT_EQ(FileText(settingsPath), earlier);
    EXPECT_FALSE(std::filesystem::exists(settingsPath + ".new"));

    // With room again, the whole new file takes the earlier one's place.
    std::remove(disk.Path("filler").c_str());
    EXPECT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
    EXPECT_EQ(FileText(settingsPath).rfind("***** Auto-Generated Settings File", 0), 0u);
    EXPECT_NE(FileText(settingsPath).find("sn=\"LZR10234\""), std::string::npos);
}

TEST(SettingsCheckTest, TheCheckIsTheCommonCrc32)
{
    EXPECT_EQ(vi::Crc32("123456789"), 0xCBF43926u);  // the standard check value
    EXPECT_EQ(vi::Crc32(""), 0u);
    EXPECT_EQ(vi::CheckLine("123456789"), "check=\"CBF43926\"\r\n");
}

TEST_F(SettingsFileTest, LoggerFileByteForByte)
{
    Start(std::make_unique<vexa::sim::LoggerDevice>(vexa::sim::loggers::zr30()));
    Connected();
    ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
    std::string expected = Opening();
    expected += Line("type", "Zr30") + Line("deviceid", "DEV00017") + Line("name", "ZR30A") + Line("sn", "SN40117") +
                Line("trait", "16393") + Line("wake", "60") + Line("padc", "50") + Line("ports", "1 2 0 4 0") +
                Line("depth", "10 20 30 40 50") + Line("ADC15 slopes", "90 92 94 96 98") +
                Line("ADC15 offsets", "91 93 95 97 99") + Line("ADC30 slopes", "100 102 104 106 108") +
                Line("ADC30 offsets", "101 103 105 107 109") + Line("rmode", "2") + Line("rch", "3") +
                Line("rsch", "6699") + Line("data", "7") + Line("site", "North Pond") + Line("lat", "+47.12345") +
                Line("lon", "-122.54321") + Line("timezone", "-20") + Line("report", "1") +
                Line("apn", "field.example") + Line("user", "logger") + Line("passwd", "s3cret") +
                Line("host", "data.example.net") + Line("authkey", "00112233445566778899AABBCCDDEEFF") +
                Line("ipport", "5123") + Line("saved", "07FFEFFF");  // the build text is not asked for
    EXPECT_EQ(FileText(settingsPath), Closed(expected));
}

TEST_F(SettingsFileTest, DigitalSensorFileByteForByte)
{
    namespace sdi = vexa::sim::sdi12;
    Start(std::make_unique<sdi::CommDevice>(sdi::CommDevice::Options{}, sdi::findSensorProfile("mx7200")->make()));
    Connected();
    proto->SetDeviceTypeCode(vexa::kDigitalSensorType);
    ASSERT_EQ(proto->DPSaveInfo(settingsPath.c_str()), 1);
    std::string expected = Opening();
    expected += Line("type", "Digital Sensor") + Line("identity", "HALVERN MX7200410A01") + Line("address", "0") +
                Line("addressInt", "48") + Line("calibration", "0.998 1.002 0.01") + Line("calibration2", "") +
                Line("sn", "SN40117") + Line("calibration3", "4 0.25 0.5 0.75") + Line("hasXg", "1") +
                Line("sensorType", "93") + Line("numericType", "0");
    EXPECT_EQ(FileText(settingsPath), Closed(expected));
}

TEST_F(SettingsFileTest, DigitalSensorFilesWithoutTheXgTypeAndNumericKeysStillRead)
{
    // A file written before those keys; an earlier value that spells a later key is no key.
    proto->SetDeviceTypeCode(vexa::kDigitalSensorType);
    WriteText(settingsPath, "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n" +
                                Line("type", "Digital Sensor") + Line("identity", "HALVERN MX7200410A01") +
                                Line("address", "3") + Line("addressInt", "51") +
                                Line("calibration", "0.998 calibration3=\\\"9\\\" sensorType=\\\"7\\\"") +
                                Line("calibration2", "") + Line("sn", "SN40117"));
    ASSERT_EQ(proto->ReadInfoFile(settingsPath.c_str()), 1);
    const VexaSDI12& sdi = proto->Sdi();
    EXPECT_EQ(sdi.Address(), '3');
    EXPECT_EQ(sdi.CalX4(), "0.998 calibration3=\"9\" sensorType=\"7\"");
    EXPECT_EQ(sdi.SerialNumber(), "SN40117");
    EXPECT_EQ(sdi.CalXg(), "");
    EXPECT_FALSE(sdi.HasXg());
    EXPECT_EQ(sdi.SensorType(), 0);
    EXPECT_FALSE(sdi.NumericType());
}

TEST_F(SettingsFileTest, LoggerFilesOfEachModelAreRead)
{
    // A WLX9 file names its own model; the flags come back as a union of the keys found.
    const std::string header = "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";
    struct Case {
        const char* answer;
        std::string text;
        int result;
        uint32_t flags;
    };
    const Case cases[] = {
        {"\rWLX 3.02\r>", header + Line("type", "WLX9") + Line("name", "W1") + Line("trait", "16384") + Line("rsch", "5"), 1,
         0x1 | 0x8 | 0x800},
        {"\rQT7 1.30\r>", header + Line("type", "Zr30") + Line("wake", "60") + Line("ports", "1 2 3"), 1, 0x10},
        {"\rZR30 2.14\r>", header + Line("type", "Tarnbox") + Line("name", "T"), -30, 0},
        {"\rTB 1.09\r>", header + Line("type", "Tarnbox") + Line("name", "T") + Line("rsch", "2") + Line("data", "4"), 1,
         0x1 | 0x8 | 0x800 | 0x100},
        {"\rZR3B 2.04\r>", header + Line("type", "Zr3b") + Line("name", "B") + Line("ports", "1 0 0 0 2"), 1, 0x1 | 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        proto = std::make_unique<Vexa_protocol>(&log);
        ConnectedScripted(c.answer);
        WriteText(settingsPath, c.text);
        EXPECT_EQ(proto->ReadInfoFile(settingsPath.c_str()), c.result);
        EXPECT_EQ(proto->SavedFlags(), c.flags);
        if (c.flags & 0x800) {
            EXPECT_EQ(proto->LoggerRecord().trait & 0x4001, 0x4001u);
        }
    }
}

// A position beyond the poles or the date line is no position: it is not read (the logger would
// refuse it), so it is not written back as a number of hundreds of digits that no longer reads.
TEST_F(SettingsFileTest, APositionOffTheGlobeIsNotRead)
{
    const std::string header = "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";
    const uint32_t latitude = 0x8000;
    const uint32_t longitude = 0x10000;
    struct Case {
        const char* lat;
        const char* lon;
        uint32_t flags;
    };
    const Case cases[] = {
        {"+47.123e00213", "-8.5", longitude},  // the fuzzers' finding: 4.7e214 degrees
        {"+47.123e45", "99", longitude},
        {"-90.00000", "+180.00000", latitude | longitude},
        {"+90.00001", "-180.00001", 0},
        {"nan", "inf", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lat);
        proto = std::make_unique<Vexa_protocol>(&log);
        proto->SetDeviceTypeCode(vexa::kZr30Type);
        WriteText(settingsPath, header + Line("type", "Zr30") + Line("lat", c.lat) + Line("lon", c.lon));
        ASSERT_EQ(proto->ReadInfoFile(settingsPath.c_str()), 1);
        EXPECT_EQ(proto->SavedFlags() & (latitude | longitude), c.flags);

        // What was read comes back through a written file alike.
        const std::string again = dir.path("again.settings.txt");
        ASSERT_EQ(proto->WriteInfoFile(again.c_str()), 1);
        Vexa_protocol second(&log);
        second.SetDeviceTypeCode(vexa::kZr30Type);
        ASSERT_EQ(second.ReadInfoFile(again.c_str()), 1);
        EXPECT_EQ(second.SavedFlags(), proto->SavedFlags());
    }
}

TEST_F(SettingsFileTest, WriteThenReadGivesTheSameFileForEveryType)
{
    for (uint8_t code = 0; code < 25; ++code) {
        if (vexa::DeviceTypeAt(code).capture.path != vexa::SettingsPath::Instrument)
            continue;
        SCOPED_TRACE(int{code});
        proto = std::make_unique<Vexa_protocol>(&log);
        Capture(instruments::instrumentOf(code));
        const std::string written = FileText(settingsPath);
        const uint32_t flags = proto->SettingsFlags();
        FreshProtocol();
        Connected();
        ASSERT_EQ(proto->ReadInfoFile(settingsPath.c_str()), 1);
        EXPECT_EQ(proto->SettingsFlags(), flags);
        EXPECT_EQ(proto->SavedFlags(), flags);
        const std::string again = dir.path("again.txt");
        ASSERT_EQ(proto->WriteInfoFile(again.c_str()), 1);
        EXPECT_EQ(FileText(again), written);
    }
}

TEST_F(SettingsFileTest, ValuesWithQuotesBackslashesAndLineBreaksSurvive)
{
    const std::vector<std::string> values = {
        "plain", "say \"hi\"", "C:\\data\\", "two\r\nlines", "\"", "\\\"", "tab\there", "\\x41 stays", "\x01\x7F",
    };
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        const std::string text = vi::SettingLine("tadj", v) + vi::SettingLine("sn", "S1");
        const vi::SettingsText file(text);
        EXPECT_EQ(file.Value("tadj"), v);
        EXPECT_EQ(file.Value("sn"), "S1");
        EXPECT_EQ(text.find('\n'), text.size() - 8 - 2);  // one line per setting
    }
    EXPECT_EQ(vi::SettingLine("sn", "say \"hi\"\r\n"), "sn=\"say \\\"hi\\\"\\r\\n\"\r\n");
}

TEST_F(SettingsFileTest, AKeyIsFoundOnlyAtTheStartOfALine)
{
    // Written by the updater, and as older writers left it (a value holding quotes unescaped).
    const std::string text = "type=\"HY8LZR\"\r\nname=\"x sn=\"FAKE\" \"\r\ntadj=\"sn=\\\"ALSO FAKE\\\"\"\r\nsn=\"REAL\"\r\n";
    const vi::SettingsText file(text);
    EXPECT_EQ(file.Value("sn"), "REAL");
    EXPECT_EQ(file.Value("name"), "x sn=");
    EXPECT_EQ(file.Value("adj"), std::nullopt);
    EXPECT_EQ(file.Value("tad"), std::nullopt);
    EXPECT_TRUE(file.HasLine("type=\"HY8LZR\""));
    EXPECT_FALSE(file.HasLine("type=\"HY8\""));
    const vi::SettingsText unix("sn=\"LF\"\nunterminated=\"abc");
    EXPECT_EQ(unix.Value("sn"), "LF");
    EXPECT_EQ(unix.Value("unterminated"), "abc");
}

TEST_F(SettingsFileTest, FilesThatAreNotOursRestoreNothing)
{
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        int result;
    };
    const Case cases[] = {
        {"no file", {}, -102},
        {"another type", "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\ntype=\"HY8\"\r\nsn=\"X\"\r\n", -30},
        {"not a settings file", "\x7F" "ELF\x02\x01\x01 garbage sn=\"X\"", -30},
        {"type only as a value", "name=\"type=\\\"HY8LZR\\\"\"\r\nsn=\"X\"\r\n", -30},
        {"far too large", std::string(2 << 20, 'x'), -60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        proto = std::make_unique<Vexa_protocol>(&log);
        StartInstrument(instruments::hy8lzr());
        Connected();
        const std::string path = dir.path("foreign.txt");
        std::remove(path.c_str());
        if (!c.text.empty())
            WriteText(path, c.text);
        EXPECT_EQ(proto->DPRestoreInfo(path.c_str(), nullptr), c.result);
        EXPECT_TRUE(Wire().empty());
        EXPECT_FALSE(proto->Captured());
    }
    EXPECT_EQ(proto->ReadInfoFile(""), -10);
    EXPECT_EQ(proto->ReadInfoFile(dir.root().c_str()), -21);  // a folder reads as nothing
    EXPECT_TRUE(Logged("DPRestoreInfo received error -102 trying to read device settings from"));
}

// A file of before the check line, damaged between runs, is refused whole: nothing of it goes to
// the device. (A file with the check line is refused by its check: SaveRestoreTest.)
TEST_F(SettingsFileTest, ADamagedFileIsRefusedWholeAndNothingIsSent)
{
    Capture(instruments::hy8lzr());
    std::string whole = FileText(settingsPath);
    whole.erase(whole.find("format=\"2\"\r\n"), std::string("format=\"2\"\r\n").size());
    whole.erase(whole.rfind("check=\""));
    const std::size_t afterFlags = whole.find("\r\n", whole.find("saved=")) + 2;
    struct Case {
        const char* what;
        std::string text;
        int code;
        const char* logged;
    };
    const Case cases[] = {
        {"cut short inside a line", whole.substr(0, whole.size() - 9), vexa::dp::kSettingsFileDamaged,
         "ends inside a line: cut short"},
        {"cut short at a line end: the calibration gone", whole.substr(0, afterFlags), -30,
         "lacks settings it says were saved (38000802 of 38000806)"},
        {"cut short inside the header", whole.substr(0, 300), vexa::dp::kSettingsFileDamaged,
         "ends inside a line: cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        proto = std::make_unique<Vexa_protocol>(&log);
        StartInstrument(instruments::hy8lzr());
        Connected();
        WriteText(settingsPath, c.text);
        EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), c.code);
        EXPECT_TRUE(Wire().empty());
        EXPECT_FALSE(proto->Captured());
        EXPECT_TRUE(Logged(c.logged)) << LogText();
        EXPECT_EQ(FileText(settingsPath), c.text);
    }
}

TEST_F(SettingsFileTest, AValueThatWouldEndTheCommandLineIsNeverSent)
{
    std::string text = "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";
    text += Line("type", "HY8LZR") + Line("sn", "LZR1") + Line("tadj", "1.0\\ryes") + Line("config", "12\tcal") +
            Line("saved", "20000802");
    WriteText(settingsPath, text);
    StartInstrument(instruments::hy8lzr());
    Connected();
    EXPECT_EQ(proto->DPRestoreInfo(settingsPath.c_str(), nullptr), -35);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"set -sn LZR1\r", "set -config 12\tcal\r"}));
}

TEST_F(SettingsFileTest, WhatAFileWithoutSavedFlagsRestores)
{
    // A file as the updater wrote it before it kept the flags: numbers count when their key is
    // there, texts when they are not empty, and the serial number of a Hygrel 8 LZR is kept.
    std::string text = "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";
    text += Line("type", "HY8LZR") + Line("name", "") + Line("sn", "LZR77") + Line("lang", "3") +
            Line("config", "4711") + Line("uvals", "") + Line("tadj", "") + Line("cal01", "1.5") + Line("cal02", "") +
            Line("cal03", "2.5") + Line("user00", "QUJD") + Line("eqn00", "Soil 1 2");
    WriteText(settingsPath, text);
    StartInstrument(instruments::hy8lzr());
    Connected();
    ASSERT_EQ(proto->ReadInfoFile(settingsPath.c_str()), 1);
    using namespace vi::Inst;
    EXPECT_EQ(proto->SettingsFlags(), SerialNumber | Config | Laser | Users | Equations);
    EXPECT_EQ(vi::TextOf(proto->Settings().cal[0]), "1.5");
    EXPECT_EQ(vi::TextOf(proto->Settings().cal[1]), "");
    EXPECT_EQ(vi::TextOf(proto->Settings().cal[2]), "2.5");
}

}  // namespace
