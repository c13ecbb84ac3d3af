#pragma once
// The instrument settings area: one slot per setting an instrument keeps behind a "get"/"set"
// pair, the bits that say which slots hold a value read from the device, and the two record
// lists (equations and user records) exchanged one record at a time.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::instrument {

template <std::size_t N>
using Text = std::array<char, N + 1>;  // N characters and the terminator

// Bits of the instrument settings flags.
namespace Inst {
constexpr uint32_t Name = 0x1;
constexpr uint32_t SerialNumber = 0x2;
constexpr uint32_t Laser = 0x4;  // six laser parameters in record slots 0..5
constexpr uint32_t Language = 0x8;
constexpr uint32_t Contrast = 0x10;
constexpr uint32_t Fvals = 0x20;
constexpr uint32_t Uvals = 0x40;
constexpr uint32_t Units = 0x80;
constexpr uint32_t Adc = 0x100;
constexpr uint32_t AdcCal = 0x400;
constexpr uint32_t Config = 0x800;
constexpr uint32_t WtOffset = 0x1000;
constexpr uint32_t P1Offset = 0x2000;
constexpr uint32_t Auto = 0x4000;
constexpr uint32_t Usage = 0x8000;
constexpr uint32_t WtFactory = 0x20000;
constexpr uint32_t Adc15 = 0x40000;
constexpr uint32_t Adc30 = 0x80000;
constexpr uint32_t Sample = 0x100000;
constexpr uint32_t Calibration = 0x200000;  // record slots 0..19
constexpr uint32_t P = 0x400000;            // and for a Hygrel SVX also pv and c76
constexpr uint32_t UnitsText = 0x800000;
constexpr uint32_t Location = 0x1000000;
constexpr uint32_t Chai = 0x2000000;
constexpr uint32_t ExtCal = 0x4000000;
constexpr uint32_t Users = 0x8000000;
constexpr uint32_t Equations = 0x10000000;
constexpr uint32_t Tadj = 0x20000000;
constexpr uint32_t HadjTau = 0x40000000;
constexpr uint32_t Sys = 0x80000000;
}  // namespace Inst

constexpr std::size_t kCalSlots = 20;
constexpr std::size_t kLaserSlots = 6;
constexpr std::size_t kSlotChars = 128;

struct InstrumentSettings {
    uint8_t typeCode = 0;  // the type the area was filled for
    Text<8> name{};
    Text<15> serialNumber{};
    std::array<Text<kSlotChars>, kCalSlots> cal{};  // calibration records; laser parameters in 0..5
    long language = 0;
    long contrast = 0;
    Text<128> fvals{};
    Text<128> uvals{};
    long units = 0;
    Text<16> adc{};
    Text<63> adcCal{};
    Text<64> config{};
    Text<63> wtOffset{};
    Text<63> p1Offset{};
    Text<63> autoSec{};
    Text<128> usage{};
    Text<63> wtFactory{};
    Text<128> adc15{};
    Text<128> adc30{};
    Text<128> sample{};
    Text<128> calPrefs{};
    Text<128> pcUnits{};
    Text<128> location{};
    Text<16> chai{};
    Text<16> extCal{};
    Text<128> tadj{};
    Text<128> hadj{};
    long tau = 0;
    Text<128> sys{};
    Text<16> build{};  // written to the file, never read from an instrument
};

// Record lists: kind 1 equations ("eqn"), kind 2 user records ("user").
enum class RecordKind : int { Equations = 1, UserRecords = 2 };
inline constexpr RecordKind kEquations = RecordKind::Equations;
inline constexpr RecordKind kUserRecords = RecordKind::UserRecords;
constexpr std::size_t kMaxRecords = 100;

struct Record {
    Text<32> name{};  // the display name, from the raw text
    Text<100> raw{};  // as the device tells it
};
using RecordList = std::vector<Record>;

// "eqn" or "user"; null for another kind.
constexpr const char* RecordWord(RecordKind kind)
{
    return kind == kEquations ? "eqn" : kind == kUserRecords ? "user" : nullptr;
}

template <std::size_t N>
std::string_view TextOf(const std::array<char, N>& field)
{
    std::size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return {field.data(), n};
}

// Stores `text` cut to the field's capacity.
template <std::size_t N>
void Store(std::array<char, N>& field, std::string_view text)
{
    field.fill('\0');
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i)
        field[i] = text[i];
}

}  // namespace vexa::instrument
