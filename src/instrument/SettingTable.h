#pragma once
// The instrument settings as data: for each bit of the instrument settings flags, how it is read
// and written and where its value lives in the settings area. The two walk orders are the orders
// in which the instruments expect their settings read and written.

#include "instrument/InstrumentSettings.h"

#include <array>
#include <cstdint>

namespace vexa::instrument {

struct TextSlot {
    char* data;
    std::size_t size;  // terminator included
};

enum class SettingKind : uint8_t {
    Text,         // "get -x" read with GetValueString, "set -x %s"
    Number,       // "get -x" read with GetValueLong, "set -x %ld"
    Sample,       // a text whose failed read does not fail the capture
    SerialNumber, // a text tried three times; "OK" is no serial number
    Uvals,        // "-pvuser" on a Hygrel 8 and 8 LZR, else "-uvals"
    Laser,        // six laser parameters in record slots 0..5
    Calibration,  // numbered records in slots 0..19
    P,            // "-p" (and on a Hygrel SVX "-pv" and "-c76")
    HadjTau,      // a text and a number
    Users,
    Equations,
};

struct SettingRow {
    uint32_t bit;
    SettingKind kind;
    const char* option;  // "-i": "get -i", "set -i %s"
    std::size_t chars;   // the longest text the slot keeps
    const char* what;    // in "SetInstInfo set <what> to ..."
    TextSlot (*text)(InstrumentSettings&);
    long InstrumentSettings::*number;
};

template <auto Member>
TextSlot SlotOf(InstrumentSettings& s)
{
    auto& field = s.*Member;
    return {field.data(), field.size()};
}

// bit                 kind                        option        chars what                    text slot                                  number
inline constexpr std::array<SettingRow, 30> kSettingRows{{
    {Inst::Name, SettingKind::Text, "-i", 8, "name", SlotOf<&InstrumentSettings::name>, nullptr},
    {Inst::SerialNumber, SettingKind::SerialNumber, "-sn", 15, "device serial number", SlotOf<&InstrumentSettings::serialNumber>, nullptr},
    {Inst::Laser, SettingKind::Laser, nullptr, 128, nullptr, nullptr, nullptr},
    {Inst::Language, SettingKind::Number, "-lang", 0, "device language", nullptr, &InstrumentSettings::language},
    {Inst::Contrast, SettingKind::Number, "-contr", 0, "device contrast", nullptr, &InstrumentSettings::contrast},
    {Inst::Fvals, SettingKind::Text, "-fvals", 128, "fvals", SlotOf<&InstrumentSettings::fvals>, nullptr},
    {Inst::Uvals, SettingKind::Uvals, "-uvals", 128, "uvals/pvuser", SlotOf<&InstrumentSettings::uvals>, nullptr},
    {Inst::Units, SettingKind::Number, "-units", 0, "device units", nullptr, &InstrumentSettings::units},
    {Inst::Adc, SettingKind::Text, "-adc", 16, "adc", SlotOf<&InstrumentSettings::adc>, nullptr},
    {Inst::AdcCal, SettingKind::Text, "-adccal", 63, "adccal", SlotOf<&InstrumentSettings::adcCal>, nullptr},
    {Inst::Config, SettingKind::Text, "-config", 64, "config", SlotOf<&InstrumentSettings::config>, nullptr},
    {Inst::WtOffset, SettingKind::Text, "-wtoffset", 63, "wtoffset", SlotOf<&InstrumentSettings::wtOffset>, nullptr},
    {Inst::P1Offset, SettingKind::Text, "-p1offset", 63, "p1offset", SlotOf<&InstrumentSettings::p1Offset>, nullptr},
    {Inst::Auto, SettingKind::Text, "-auto", 63, "autosec", SlotOf<&InstrumentSettings::autoSec>, nullptr},
    {Inst::Usage, SettingKind::Text, "-usage", 128, "usage", SlotOf<&InstrumentSettings::usage>, nullptr},
    {Inst::WtFactory, SettingKind::Text, "-wtfactory", 63, "wtfactory", SlotOf<&InstrumentSettings::wtFactory>, nullptr},
    {Inst::Adc15, SettingKind::Text, "-adc15", 128, "adc15", SlotOf<&InstrumentSettings::adc15>, nullptr},
    {Inst::Adc30, SettingKind::Text, "-adc30", 128, "adc30", SlotOf<&InstrumentSettings::adc30>, nullptr},
    {Inst::Sample, SettingKind::Sample, "-sample", 128, "sample", SlotOf<&InstrumentSettings::sample>, nullptr},
    {Inst::Calibration, SettingKind::Calibration, nullptr, 128, nullptr, nullptr, nullptr},
    {Inst::P, SettingKind::P, "-p", 128, "-p", SlotOf<&InstrumentSettings::fvals>, nullptr},
    {Inst::UnitsText, SettingKind::Text, "-units", 128, "pcUnits", SlotOf<&InstrumentSettings::pcUnits>, nullptr},
    {Inst::Location, SettingKind::Text, "-loc", 128, "location", SlotOf<&InstrumentSettings::location>, nullptr},
    {Inst::Chai, SettingKind::Text, "-x", 16, "chai", SlotOf<&InstrumentSettings::chai>, nullptr},
    {Inst::ExtCal, SettingKind::Text, "-ext", 16, "ext", SlotOf<&InstrumentSettings::extCal>, nullptr},
    {Inst::Users, SettingKind::Users, nullptr, 0, nullptr, nullptr, nullptr},
    {Inst::Equations, SettingKind::Equations, nullptr, 0, nullptr, nullptr, nullptr},
    {Inst::Tadj, SettingKind::Text, "-tadj", 128, "tadj", SlotOf<&InstrumentSettings::tadj>, nullptr},
    {Inst::HadjTau, SettingKind::HadjTau, "-hadj", 128, "hadj", SlotOf<&InstrumentSettings::hadj>, nullptr},
    {Inst::Sys, SettingKind::Text, "-sys", 128, "sys", SlotOf<&InstrumentSettings::sys>, nullptr},
}};

// The row of a bit; null for a bit no setting has (0x200, 0x10000).
constexpr const SettingRow* SettingRowOf(uint32_t bit)
{
    for (const SettingRow& r : kSettingRows)
        if (r.bit == bit)
            return &r;
    return nullptr;
}

inline constexpr std::array<uint32_t, 30> kReadOrder{
    0x8,      0x2,      0x10,      0x800,     0x20,      0x40,      0x80,       0x100,
    0x100000, 0x8000,   0x400,     0x1000,    0x20000,   0x2000,    0x80000000, 0x4000,
    0x800000, 0x1,      0x40000,   0x80000,   0x4,       0x200000,  0x1000000,  0x2000000,
    0x4000000, 0x10000000, 0x8000000, 0x20000000, 0x40000000, 0x400000,
};
inline constexpr std::array<uint32_t, 30> kWriteOrder{
    0x2,      0x8,      0x10,      0x20,      0x800,     0x40,      0x80,       0x100,
    0x100000, 0x8000,   0x400,     0x1000,    0x20000,   0x2000,    0x80000000, 0x4000,
    0x800000, 0x1,      0x40000,   0x80000,   0x4,       0x200000,  0x1000000,  0x2000000,
    0x4000000, 0x20000000, 0x40000000, 0x400000, 0x10000000, 0x8000000,
};

// The laser parameters of a Hygrel 8 LZR, in record slots 0..5.
inline constexpr std::array<const char*, kLaserSlots> kLaserOptions{"-p0", "-p3", "-p5", "-lwidth", "-ltemp", "-current"};
inline constexpr std::array<const char*, kLaserSlots> kLaserNames{"p0", "p3", "p5", "lwidth", "ltemp", "current"};

}  // namespace vexa::instrument
