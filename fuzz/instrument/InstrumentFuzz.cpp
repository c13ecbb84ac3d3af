/*
 * Drives the instrument protocol with outside input in two ways. ReadOneSettingsFile writes the
 * input after its first byte to a temporary file for this process and reads it as settings for the
 * device type the first byte picks. When the read succeeds, it writes the settings back, reads
 * them again and writes a third file, and it demands equal flags and identical bytes.
 * AnswerOneInstrument connects the protocol through a simulated link, on a virtual clock, to a
 * device that answers every line with the input, then runs the value readers, the battery and
 * firmware checks and one of three record or info reads. Any broken promise goes through Check,
 * which prints and aborts.
 */
#include "InstrumentFuzz.h"

#include "serial/Clock.h"
#include "sim/SimDevice.h"
#include "instrument/Vexa_protocol.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vexa::fuzz {

namespace {

namespace vi = vexa::instrument;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "instrument input: %s\n", what);
        std::abort();
    }
}

// Passes only when a zero byte lies somewhere in the N chars, so reading the field as a C string
// stops inside the array.
template <std::size_t N>
void CheckText(const std::array<char, N>& field, const char* what)
{
    Check(std::memchr(field.data(), '\0', N) != nullptr, what);
}

// Covers every text field, each record slot among them; it runs after reads that failed too.
void CheckSettings(const vi::InstrumentSettings& s)
{
    CheckText(s.name, "name");
    CheckText(s.serialNumber, "serial number");
    for (const auto& slot : s.cal)
        CheckText(slot, "record slot");
    CheckText(s.fvals, "fvals");
    CheckText(s.uvals, "uvals");
    CheckText(s.config, "config");
    CheckText(s.tadj, "tadj");
    CheckText(s.hadj, "hadj");
    CheckText(s.sys, "sys");
}

// The process id keeps parallel fuzzing processes apart: pid 4211 and "read.settings.txt" give
// "vexa-fuzz-4211-read.settings.txt" in the temp directory.
std::string ScratchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            ("vexa-fuzz-" + std::to_string(static_cast<long>(getpid())) + "-" + name))
        .string();
}

// The round trip compares these bytes exactly, so the file is read in binary mode.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers "get -ver" with its identity, every other line with the input.
class AnsweringInstrument final : public sim::SimDevice {
public:
    AnsweringInstrument(std::string identity, std::string answer)
        : identity_(std::move(identity)), answer_(std::move(answer))
    {
    }
    std::string name() const override { return "fuzz"; }
    int lineBaud() const override { return 0; }
    void onByte(uint8_t byte) override
    {
        // Bytes gather into line_ until a carriage return; at most 256 are kept, so input without
        // '\r' cannot grow memory without bound.
        if (byte != '\r') {
            if (line_.size() < 256)
                line_.push_back(static_cast<char>(byte));
            return;
        }
        // Only the exact line "get -ver" gets the identity; every other line, an over-long one cut
        // to 256 included, gets the answer.
        const bool version = line_ == "get -ver";
        line_.clear();
        // With an empty answer the protocol hears nothing except to the version command.
        if (!answer_.empty() || version)
            send(version ? identity_ : answer_, 5);
    }

private:
    std::string identity_;
    std::string answer_;
    std::string line_;
};

}  // namespace

void ReadOneSettingsFile(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // Codes 0 to 25 all come up: byte 200 gives 200 % 26 = 18.
    const uint8_t code = static_cast<uint8_t>(data[0] % 26);
    const std::string first = ScratchPath("read.settings.txt");
    const std::string second = ScratchPath("again.settings.txt");
    {
        // The inner block closes the stream, so every byte is in the file before ReadInfoFile
        // opens it.
        std::ofstream out(first, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Vexa_protocol proto(nullptr);
    proto.SetDeviceTypeCode(code);
    const int rc = proto.ReadInfoFile(first.c_str());
    CheckSettings(proto.Settings());
    // The round trip runs only for an accepted file and not for kDigitalSensorType: second is
    // written from proto, read into a fresh protocol, and written again as third, which must match
    // second byte for byte.
    if (rc == 1 && code != vexa::kDigitalSensorType) {
        Check(proto.WriteInfoFile(second.c_str()) == 1, "write back");
        Vexa_protocol again(nullptr);
        again.SetDeviceTypeCode(code);
        Check(again.ReadInfoFile(second.c_str()) == 1, "a written file does not read");
        Check(again.SavedFlags() == proto.SavedFlags(), "flags changed through the file");
        const std::string third = ScratchPath("third.settings.txt");
        Check(again.WriteInfoFile(third.c_str()) == 1, "write again");
        Check(ReadAll(third) == ReadAll(second), "the file changed through a read");
        std::remove(third.c_str());
    }
    std::remove(first.c_str());
    std::remove(second.c_str());
}

void AnswerOneInstrument(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const uint8_t pick = data[0];
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    sim::VirtualClock clock;
    ScopedClock useClock(clock);
    sim::SimPorts ports;
    // Bit 0 of pick chooses the identity, bit 1 the self-test mode, and the bits above modulo 3
    // the last read: pick 0x0B gives the first identity, PostInit, and (11 >> 2) % 3 = 2, the
    // default branch.
    AnsweringInstrument device(pick & 1 ? "\rHY8 2.06\r>" : "\rHY8LZR 2.14\r>", answer);
    sim::VirtualLink link(device, clock);
    ports.add("FUZZ", link);
    Vexa_protocol proto(nullptr);
    vexa::TypeRecord record;
    // Everything after this needs a connected protocol.
    if (proto.DPConnect("FUZZ", 2, 1, &record) <= 0)
        return;

    // 17 'x' chars with a capacity of 15: a zero must appear in the first 16, so a write past the
    // capacity and its terminator shows as no zero there.
    char text[17];
    std::memset(text, 'x', sizeof text);
    const int rc = proto.GetValueString("get -sn", 2000, text, 15);
    Check(std::memchr(text, '\0', 16) != nullptr, "value string overran its capacity");
    // A result of 1 must come with non-empty text.
    Check(rc != 1 || text[0] != '\0', "an empty value read as found");
    long value = 0;
    proto.GetValueLong("get -tau", 2000, &value);
    int percent = 0;
    if (proto.DPCheckBattery(&percent) != 1)
        Check(percent == 0 || percent == -1, "a failed battery read that set a level");
    proto.DPCheckFirmware((pick & 2) != 0 ? vexa::SelfTestMode::PostInit : vexa::SelfTestMode::Post);
    switch ((pick >> 2) % 3) {
    case 0: {
        Vexa_protocol::RecordList list;
        proto.GetRecords_Serial(&list, vi::kUserRecords);
        // The list must stay within kMaxRecords with every raw text terminated, and after
        // alphabetizing every name must be terminated too.
        Check(list.size() <= vi::kMaxRecords, "too many records");
        for (const vi::Record& r : list)
            CheckText(r.raw, "record");
        proto.AlphabetizeRecords(&list, vi::kUserRecords);
        for (const vi::Record& r : list)
            CheckText(r.name, "record name");
        break;
    }
    case 1:
        proto.GetInstInfo(0x38000846);
        break;
    default:
        proto.GetInstInfo(0x00300F35);
        break;
    }
    // Settings are checked once more after all the reads have filled them.
    CheckSettings(proto.Settings());
    proto.DPDisconnect(Vexa_protocol::Logout::Send);
}

}  // namespace vexa::fuzz
