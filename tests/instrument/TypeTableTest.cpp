// The device-type table as a type record sees it: identification of version answers, the
// updatable rules, the per-type replacements and the settings each type captures.

#include "instrument/TypeRecord.h"
#include "instrument/Vexa_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vexa::TypeRecord;

// IdentifyType splits the version answer into a model word and a version, looks the upper-cased
// word up in the device-type table and fills the record. The version number is the major figure
// times 100 plus two decimal digits, so "ZR30 1.2" gives 120. A word with no version gives code 0
// and version 0 yet still returns 1. An unknown word returns -30 but the version is still filled.
TEST(TypeTableTest, IdentifyTypeReadsTheVersionAnswer)
{
    struct Case {
        const char* text;
        int result;
        unsigned code;
        uint32_t version;
        bool updatable;
    };
    const Case cases[] = {
        {"HY8LZR 2.14", 1, 22, 214, true},
        {"hy8lzr 2.14", 1, 22, 214, true},  // words are matched upper-cased
        {"ZR30 1.02", 1, 3, 102, false},
        {"ZR30 1.03", 1, 3, 103, true},
        {"ZR30 1.2", 1, 3, 120, true},      // a missing second digit counts 0
        {"TB 1.04", 1, 4, 104, false},
        {"TB 1.05", 1, 4, 105, true},
        {"HYLT 1.17", 1, 6, 117, false},
        {"LM40 1.50", 1, 8, 150, true},
        {"H7B 3.50", 1, 12, 350, false},
        {"ZR3 2.00", 1, 1, 200, false},     // never
        {"TL 9.99", 1, 5, 999, false},      // never
        {"HY8 2.01", 1, 15, 201, true},     // the range check is the update sequence's
        {"ZR30", 1, 0, 0, false},           // no point: type 0
        {"FROBNITZ 1.00", -30, 0, 100, false},
        {"HY8LZR", 1, 0, 0, false},
    };
    // A protocol built with a null log is all that IdentifyType needs here; nothing is connected.
    Vexa_protocol proto(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TypeRecord r;
        EXPECT_EQ(proto.IdentifyType(c.text, &r), c.result);
        EXPECT_EQ(r.typeCode, c.code);
        EXPECT_EQ(r.versionNumber, c.version);
        // The record keeps updatable as a number, so it is compared as nonzero against the case's
        // bool.
        EXPECT_EQ(r.updatable != 0, c.updatable);
        // versionText holds the answer exactly as given, even when the word is unknown and the
        // result is -30.
        EXPECT_STREQ(r.versionText.data(), c.text);
    }
    TypeRecord r;
    r.typeCode = 9;
    EXPECT_EQ(proto.IdentifyType("ZR30 x.14", &r), -30);  // fewer than three fields: not filled
    EXPECT_EQ(r.typeCode, 9);
    // Empty text and a null record are both refused with -10.
    EXPECT_EQ(proto.IdentifyType("", &r), -10);
    EXPECT_EQ(proto.IdentifyType("HY8LZR 2.14", nullptr), -10);
}

// A code that accepts versions from some value is updatable at that value and not one below it.
// Codes listed with 0 accept every version, so there is no lower version to try. Codes listed with
// -1 are checked at version 999 alone, which must still not be updatable.
TEST(TypeTableTest, UpdatableRulesPerCode)
{
    // The lowest version each code accepts; -1: never.
    const int from[25] = {-1, -1, 0, 103, 105, -1, 118, 0, 150, 0, 0, 0, 351, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (unsigned code = 0; code < 25; ++code) {
        SCOPED_TRACE(code);
        TypeRecord r;
        if (from[code] < 0) {
            vexa::FillTypeRecord(code, 999, r);
            EXPECT_EQ(r.updatable, 0);
            continue;
        }
        vexa::FillTypeRecord(code, static_cast<uint32_t>(from[code]), r);
        EXPECT_EQ(r.updatable, 1);
        if (from[code] > 0) {
            vexa::FillTypeRecord(code, static_cast<uint32_t>(from[code] - 1), r);
            EXPECT_EQ(r.updatable, 0);
        }
    }
    // Code 25 lies past the codes 0 to 24 tested above, so the record falls back to type 0, the
    // name UNKNOWN and no update.
    TypeRecord r;
    vexa::FillTypeRecord(25, 999, r);
    EXPECT_EQ(r.typeCode, 0);
    EXPECT_STREQ(r.displayName.data(), "UNKNOWN");
    EXPECT_EQ(r.updatable, 0);
}

TEST(TypeTableTest, FillTypeRecordCopiesTheRowAndItsReplacements)
{
    TypeRecord r;
    vexa::FillTypeRecord(22, 214, r);
    EXPECT_STREQ(r.displayName.data(), "Hygrel 8 LZR");
    EXPECT_EQ(r.restartWaitMs, 8000u);
    // The seven behaviour flags are joined as digits in the order settings, erase, battery, access
    // code, set time, check mode and closing note. For code 22, "1100100" means that only
    // settings, erase and set time are on.
    EXPECT_EQ(std::string() + char('0' + r.settings) + char('0' + r.erase) + char('0' + r.battery) +
                  char('0' + r.accessCode) + char('0' + r.setTime) + char('0' + r.checkMode) + char('0' + r.closingNote),
              "1100100");
    EXPECT_EQ(r.loader, (vexa::LoaderProfile{0x8000, 0x27FFF, true, 0x1800, 4, 128, 57600, 0xFFCA}));
    EXPECT_EQ(r.rangeCheck, 0);

    // Code 15 at version 210 carries a range of 202 to 999. IdentifyType still reports "HY8 2.01"
    // as updatable, although 201 is below that minimum.
    vexa::FillTypeRecord(15, 210, r);
    EXPECT_EQ(r.rangeCheck, 1);
    EXPECT_EQ(r.minVersion, 202u);
    EXPECT_EQ(r.maxVersion, 999u);
    EXPECT_EQ(r.accessCode, 1);
    EXPECT_EQ(r.restartWaitMs, 14000u);

    vexa::FillTypeRecord(14, 100, r);
    EXPECT_EQ(r.loader, (vexa::LoaderProfile{0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600, 0xFFE0}));

    // The optional fourth argument is a sensor type, which matters only to code 10. With 93 the
    // flash erase starts at 0x8000, while 'c' (99) moves it to 0x4400.
    vexa::FillTypeRecord(10, 999, r, 93);
    EXPECT_EQ(r.sensorType, 93);
    EXPECT_EQ(r.updatable, 1);
    EXPECT_EQ(r.rangeCheck, 0);
    EXPECT_EQ(r.loader, (vexa::LoaderProfile{0x8000, 0x18000, true, 0x1800, 4, 128, 9600, 0xFFE0}));
    vexa::FillTypeRecord(10, 999, r, 'c');
    EXPECT_EQ(r.loader.flashEraseStart, 0x4400u);
    // Only sensor type 112 has a version range.
    vexa::FillTypeRecord(10, 400, r, 112);
    EXPECT_EQ(r.rangeCheck, 1);
    EXPECT_EQ(r.minVersion, 388u);
    EXPECT_EQ(r.maxVersion, 999u);
    // Refilling without a sensor type resets sensorType to 0, so nothing from the earlier 112 call
    // remains and row 10's own loader profile returns.
    vexa::FillTypeRecord(10, 400, r);  // no sensor type: row 10 as it is
    EXPECT_EQ(r.sensorType, 0);
    EXPECT_EQ(r.loader, vexa::DeviceTypeAt(10).loader);

    // The closing note belongs to the Lumora and the Stomix only.
    for (unsigned code = 0; code < 25; ++code) {
        vexa::FillTypeRecord(code, 999, r);
        EXPECT_EQ(r.closingNote != 0, code == 8 || code == 9) << code;
    }
}

// Here the last column is the row's warn flag, not the record's closing note. Code 22 reads
// "1100101" in this table, yet its record shows closingNote 0 above.
TEST(TypeTableTest, BehaviourColumnsAndRestartWaits)
{
    // Settings, erase, battery, access code, set time, check mode, warn; restart wait (ms).
    struct Row {
        const char* flags;
        uint32_t restartWaitMs;
    };
    const Row rows[25] = {
        {"0000000", 7000}, {"1010111", 1000}, {"1010111", 1000}, {"1110111", 6000}, {"1110011", 6000},
        {"1100011", 4000}, {"1001000", 8500}, {"1110101", 7000}, {"1100101", 3000}, {"1110101", 7000},
        {"0000000", 1000}, {"1100101", 2000}, {"1001000", 2000}, {"1010000", 7000}, {"1110101", 2000},
        {"1101101", 14000}, {"1100101", 8000}, {"1001000", 2000}, {"1110111", 6000}, {"1100111", 6000},
        {"1001000", 2000}, {"1000110", 6000}, {"1100101", 8000}, {"1110101", 8000}, {"1010000", 2000},
    };
    for (unsigned code = 0; code < 25; ++code) {
        const vexa::TypeBehaviour& b = vexa::DeviceTypeAt(code).behaviour;
        std::string flags;
        for (bool f : {b.settings, b.erase, b.battery, b.accessCode, b.setTime, b.checkMode, b.warn})
            flags += f ? '1' : '0';
        EXPECT_EQ(flags, rows[code].flags) << code;
        EXPECT_EQ(vexa::DeviceTypeAt(code).restartWaitMs, rows[code].restartWaitMs) << code;
        // A version-finder path is either empty or starts with /versionfinder/. Only codes 0, 5,
        // 10, 13 and 21 have none.
        const std::string path = vexa::DeviceTypeAt(code).versionFinderPath;
        EXPECT_TRUE(path.empty() || path.rfind("/versionfinder/", 0) == 0) << code;
        EXPECT_EQ(path.empty(), code == 0 || code == 5 || code == 10 || code == 13 || code == 21) << code;
    }
}

// capture.path picks which reader and writer a code uses, and RequestedSettings gives the flag
// mask of settings asked for, which may change with the version. Code 8 asks for 0x7000400 at 199
// but 0x7000C12 from 200, and code 15 gains 0x40 at 205. Code 22 at 214 asks for 0x38000806, the
// value the settings file writes under saved.
TEST(TypeTableTest, SettingsRequestedPerCode)
{
    struct Case {
        unsigned code;
        int32_t version;
        vexa::SettingsPath path;
        uint32_t requested;
    };
    using P = vexa::SettingsPath;
    // Code 10 takes the digital-sensor path yet requests a mask of 0, as do the four codes with no
    // path.
    const Case cases[] = {
        {0, 999, P::None, 0},           {1, 999, P::None, 0},           {5, 999, P::None, 0},
        {21, 999, P::None, 0},          {2, 999, P::Logger, 0x8000077}, {3, 999, P::Logger, 0x7FFEFFF},
        {18, 999, P::Logger, 0x7FFEFFF}, {19, 999, P::Logger, 0x7FFEFFF}, {4, 999, P::Logger, 0xD07},
        {10, 999, P::DigitalSensor, 0}, {14, 999, P::Instrument, 0x2C0013}, {13, 999, P::Instrument, 0x3},
        {6, 999, P::Instrument, 0x4000007A}, {9, 999, P::Instrument, 0xB2}, {7, 999, P::Instrument, 0x100192},
        {11, 999, P::Instrument, 0x80027402}, {12, 999, P::Instrument, 0xC00}, {8, 199, P::Instrument, 0x7000400},
        {8, 200, P::Instrument, 0x7000C12}, {16, 999, P::Instrument, 0x28400802}, {17, 999, P::Instrument, 0x802},
        {20, 999, P::Instrument, 0x802}, {15, 204, P::Instrument, 0x38000802}, {15, 205, P::Instrument, 0x38000842},
        {22, 214, P::Instrument, 0x38000806}, {23, 999, P::Instrument, 0x20C08012}, {24, 999, P::Instrument, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(vexa::DeviceTypeAt(c.code).capture.path, c.path);
        EXPECT_EQ(vexa::RequestedSettings(c.code, c.version), c.requested);
    }
}

}  // namespace
