// The loader profiles a type record carries: the per-type rules on top of the table's rows.

#include "devicetypes/DeviceTypes.h"

#include <gtest/gtest.h>

namespace {

using vexa::LoaderProfile;
using vexa::LoaderProfileFor;

TEST(DeviceTypesTest, ModelWordsFindTheirCodeAndUnknownCodesAreRowZero)
{
    for (unsigned code = 1; code < vexa::kDeviceTypes.size(); ++code)
        EXPECT_EQ(vexa::DeviceTypeForModelWord(vexa::kDeviceTypes[code].modelWord), code);
    EXPECT_EQ(vexa::DeviceTypeForModelWord("UNKNOWN"), 0);  // code 0 is never a match
    EXPECT_EQ(vexa::DeviceTypeForModelWord("hy8lzr"), 0);   // callers upper-case first
    EXPECT_EQ(vexa::DeviceTypeForModelWord("HY8LZ"), 0);
    EXPECT_STREQ(vexa::DeviceTypeAt(25).displayName, "UNKNOWN");
    EXPECT_EQ(LoaderProfileFor(25), LoaderProfile{});
}

TEST(DeviceTypesTest, TypeRecordRulesReplaceTheRowsProfile)
{
    const LoaderProfile rowDefault{};
    struct Case {
        unsigned code;
        int sensorType;
        LoaderProfile expected;
    };
    const Case cases[] = {
        {14, 93, {0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600, 0xFFE0}},  // Readix: not its row's default
        {13, 93, rowDefault},
        // Digital sensors: flash and information memory by sensor type, row 10's vectors and baud.
        {10, 93, {0x8000, 0x18000, true, 0x1800, 4, 128, 9600, 0xFFE0}},
        {10, 103, {0x4400, 0x18000, true, 0x1800, 4, 128, 9600, 0xFFE0}},
        {10, 112, {0x8000, 0xF9FF, false, 0x1000, 3, 64, 9600, 0xFFE0}},
        {10, 95, {0x8000, 0xF9FF, false, 0x1000, 3, 64, 9600, 0xFFE0}},
        {10, 7, rowDefault},
        {22, 7, {0x8000, 0x27FFF, true, 0x1800, 4, 128, 57600, 0xFFCA}},  // the sensor type only matters to 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoaderProfileFor(c.code, c.sensorType), c.expected) << c.code << " / " << c.sensorType;
}

}  // namespace
