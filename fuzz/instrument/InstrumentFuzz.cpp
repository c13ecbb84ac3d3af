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

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "instrument input: %s\n", what);
        std::abort();
    }
}

template <std::size_t N>
void checkText(const std::array<char, N>& field, const char* what)
{
    check(std::memchr(field.data(), '\0', N) != nullptr, what);
}

void checkSettings(const vi::InstrumentSettings& s)
{
    checkText(s.name, "name");
    checkText(s.serialNumber, "serial number");
    for (const auto& slot : s.cal)
        checkText(slot, "record slot");
    checkText(s.fvals, "fvals");
    checkText(s.uvals, "uvals");
    checkText(s.config, "config");
    checkText(s.tadj, "tadj");
    checkText(s.hadj, "hadj");
    checkText(s.sys, "sys");
}

std::string scratchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            ("vexa-fuzz-" + std::to_string(static_cast<long>(getpid())) + "-" + name))
        .string();
}

std::string readAll(const std::string& path)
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
        if (byte != '\r') {
            if (line_.size() < 256)
                line_.push_back(static_cast<char>(byte));
            return;
        }
        const bool version = line_ == "get -ver";
        line_.clear();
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
    const uint8_t code = static_cast<uint8_t>(data[0] % 26);
    const std::string first = scratchPath("read.settings.txt");
    const std::string second = scratchPath("again.settings.txt");
    {
        std::ofstream out(first, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Vexa_protocol proto(nullptr);
    proto.SetDeviceTypeCode(code);
    const int rc = proto.ReadInfoFile(first.c_str());
    checkSettings(proto.Settings());
    if (rc == 1 && code != vexa::kDigitalSensorType) {
        check(proto.WriteInfoFile(second.c_str()) == 1, "write back");
        Vexa_protocol again(nullptr);
        again.SetDeviceTypeCode(code);
        check(again.ReadInfoFile(second.c_str()) == 1, "a written file does not read");
        check(again.SavedFlags() == proto.SavedFlags(), "flags changed through the file");
        const std::string third = scratchPath("third.settings.txt");
        check(again.WriteInfoFile(third.c_str()) == 1, "write again");
        check(readAll(third) == readAll(second), "the file changed through a read");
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
    AnsweringInstrument device(pick & 1 ? "\rHY8 2.06\r>" : "\rHY8LZR 2.14\r>", answer);
    sim::VirtualLink link(device, clock);
    ports.add("FUZZ", link);
    Vexa_protocol proto(nullptr);
    vexa::TypeRecord record;
    if (proto.DPConnect("FUZZ", 2, 1, &record) <= 0)
        return;

    char text[17];
    std::memset(text, 'x', sizeof text);
    const int rc = proto.GetValueString("get -sn", 2000, text, 15);
    check(std::memchr(text, '\0', 16) != nullptr, "value string overran its capacity");
    check(rc != 1 || text[0] != '\0', "an empty value read as found");
    long value = 0;
    proto.GetValueLong("get -tau", 2000, &value);
    int percent = 0;
    if (proto.DPCheckBattery(&percent) != 1)
        check(percent == 0 || percent == -1, "a failed battery read that set a level");
    proto.DPCheckFirmware(pick & 2);
    switch ((pick >> 2) % 3) {
    case 0: {
        Vexa_protocol::RecordList list;
        proto.GetRecords_Serial(&list, vi::kUserRecords);
        check(list.size() <= vi::kMaxRecords, "too many records");
        for (const vi::Record& r : list)
            checkText(r.raw, "record");
        proto.AlphabetizeRecords(&list, vi::kUserRecords);
        for (const vi::Record& r : list)
            checkText(r.name, "record name");
        break;
    }
    case 1:
        proto.GetInstInfo(0x38000846);
        break;
    default:
        proto.GetInstInfo(0x00300F35);
        break;
    }
    checkSettings(proto.Settings());
    proto.DPDisconnect(true);
}

}  // namespace vexa::fuzz
