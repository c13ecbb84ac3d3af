#pragma once
// The fixed data of the maker's SDI-12 sensors: display names of the sensor type codes, the
// families a user may choose instead of one type, the type groups that steer the calibration
// handling, and the Xa calibrations that older firmware ranges get when the sensor has none.

#include <array>
#include <cstdint>
#include <string_view>

namespace vexa::sdi12 {

struct SensorNameRow {
    uint32_t code;  // a letter code is the letter's character code
    std::string_view name;
};

// code   display name
constexpr std::array<SensorNameRow, 26> kSensorNames{{
    {']', "MX-7200 Sensor Suite"},
    {'^', "RG-8 Rain Gauge"},
    {'_', "WS-9 Anemometer"},
    {'c', "MT-5100 Sensor"},
    {'f', "HV-7 Sensor"},
    {'g', "MT-5300 Sensor"},
    {'h', "MT-5200 Sensor"},
    {'k', "Q12M Sensor"},
    {'l', "WPT-8 Sensor"},
    {'m', "EQ-5F Sensor"},
    {'p', "HV-6 Sensor"},
    {'q', "EQ-5 Sensor"},
    {'t', "LVC Sensor"},
    {'u', "DL9 Drain Gauge"},
    {'w', "HX3 Sensor"},
    {'x', "Q7M Sensor"},
    {'y', "WPT-4 Sensor"},
    {'z', "Q7E Sensor"},
    {'|', "NIMBO-RX Sensor"},
    {'~', "NIMBO-RX Sensor"},
    {127, "NIMBO-RX Sensor"},
    {'}', "NB-QM Sensor"},
    {260, "SPX Family"},
    {261, "WPT-4 or WPT-8"},
    {262, "LVC Family"},
    {264, "MT-5x00 Family"},
}};

// The display name of a code; empty for a code without a row (263 included).
constexpr std::string_view SensorTypeName(uint32_t code)
{
    for (const SensorNameRow& row : kSensorNames)
        if (row.code == code)
            return row.name;
    return {};
}

// Codes that stand for a whole family: SDISetSensorType resolves them against the sensor's own type.
struct SensorFamily {
    uint32_t code;
    std::string_view word;     // in the message that refuses a sensor outside the family
    std::string_view members;  // the member types, one letter each
};

// code  word       members
constexpr std::array<SensorFamily, 5> kSensorFamilies{{
    {260, "SPX", "sron"},
    {261, "WPT", "yl"},
    {262, "LVC", "tjie"},
    {263, "HV-x", "pf"},
    {264, "MT-5X00", "chg"},
}};

// The family of a family code, or nullptr.
constexpr const SensorFamily* SensorFamilyOf(uint32_t code)
{
    for (const SensorFamily& f : kSensorFamilies)
        if (f.code == code)
            return &f;
    return nullptr;
}

constexpr bool IsFamilyMember(const SensorFamily& family, uint8_t type)
{
    return type != 0 && family.members.find(static_cast<char>(type)) != std::string_view::npos;
}

// Type groups of the calibration handling.
enum class TypeGroup {
    NoCalibration,    // calibration is neither read nor written
    X4SignFix,        // "-1" fields of the X4 reply become "+0"
    HasXa,            // Xa is read
    XaMustRead,       // a failed Xa read ends the calibration read with its error
    XaDefaultFirst,   // a missing Xa gets a default by version (356 / 399)
    XaDefaultSecond,  // the same with 352 / 401
    WritesXb,         // Xa is written back with Xb
    HasXg,            // Xg is read and written
    OldX4,            // X4 is converted after reading when the version is below 340
};

struct TypeGroupRow {
    TypeGroup group;
    std::string_view types;  // one letter each
};

// group                       types
constexpr std::array<TypeGroupRow, 9> kTypeGroups{{
    {TypeGroup::NoCalibration, "^"},
    {TypeGroup::X4SignFix, "zxk"},
    {TypeGroup::HasXa, "ylwchgzxk"},
    {TypeGroup::XaMustRead, "y"},
    {TypeGroup::XaDefaultFirst, "zx"},
    {TypeGroup::XaDefaultSecond, "w"},
    {TypeGroup::WritesXb, "ywchgzxk"},  // 'l' reads Xa but writes no Xb
    {TypeGroup::HasXg, "]"},
    {TypeGroup::OldX4, "ut"},
}};

constexpr bool InTypeGroup(TypeGroup group, uint8_t type)
{
    if (type == 0)
        return false;
    for (const TypeGroupRow& row : kTypeGroups)
        if (row.group == group)
            return row.types.find(static_cast<char>(type)) != std::string_view::npos;
    return false;
}

// Below this firmware version a sensor of the OldX4 group keeps X4 in the old nine-number form.
constexpr int kOldX4BelowVersion = 340;

// Xa defaults: the first character stands for the address, as in a reply.
constexpr std::string_view kXaOldDefault = "a 1 1.44832 1.91683 2.35961 2.991";

struct XaDefaultRow {
    TypeGroup group;
    int fromVersion;
    int toVersion;  // inclusive
    std::string_view value;
    bool replacesOldDefault;  // a received copy of kXaOldDefault gets this value instead
};

// group                       versions    value
constexpr std::array<XaDefaultRow, 4> kXaDefaults{{
    {TypeGroup::XaDefaultFirst, 0, 355, kXaOldDefault, false},
    {TypeGroup::XaDefaultFirst, 356, 399, "a 1 1.39619 2.03054 2.54573 2.9907", true},
    {TypeGroup::XaDefaultSecond, 0, 352, kXaOldDefault, false},
    {TypeGroup::XaDefaultSecond, 353, 401, "a 1 1.4724 2.03944 2.5652 2.9907", true},
}};

// The Xa default row for a type at a version, or nullptr (from 400 resp. 402 on there is none).
constexpr const XaDefaultRow* XaDefaultOf(uint8_t type, int version)
{
    for (const XaDefaultRow& row : kXaDefaults)
        if (InTypeGroup(row.group, type) && version >= row.fromVersion && version <= row.toVersion)
            return &row;
    return nullptr;
}

}  // namespace vexa::sdi12
