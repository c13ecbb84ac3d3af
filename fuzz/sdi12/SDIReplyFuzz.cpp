/*
 * Feeds one SDI-12 reply to the reply parsers directly, then to a whole sensor save through a
 * simulated link. Readers checks each parser's result against its field limits and checks that the
 * values view returned by ValuesOf points into the reply. Save builds a simulated SDI-12 device
 * whose sensor answers every command with the reply, opens it at 9600 baud through NIMBO_Protocol
 * and runs SDISaveSensorInfo, SDISetSensorType and SDICheckBinary. The sizes and the version are
 * checked after the save.
 */
#include "SDIReplyFuzz.h"

#include "serial/Clock.h"
#include "sim/sdi12/CommDevice.h"
#include "device/NIMBO_Protocol.h"
#include "sdi12/SDIReplies.h"
#include "sdi12/SensorTables.h"
#include "sdi12/VexaSDI12.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::fuzz {

namespace {

using namespace vexa::sdi12;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "SDI-12 replies: %s\n", what);
        std::abort();
    }
}

// Compares pointers, not contents: a view into a copy fails even when its text is equal. An empty
// view passes wherever it points.
bool Inside(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// Digits, '.', 'e', signs and spaces only; an empty text passes.
bool PlainNumbers(std::string_view text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '+' || c == '-' || c == ' '))
            return false;
    return true;
}

void Readers(std::string_view reply)
{
    const Identification id = ParseIdentification(reply);
    // An address of 0 stands for none found.
    Check(id.address == 0 || IsSdiAddress(id.address), "address is not an address");
    Check(id.info.size() <= kInfoCapacity, "info longer than its field");
    Check(id.info.find('\r') == std::string::npos, "info holds a carriage return");
    Check(id.version >= -1 && id.version <= 999, "version beyond three digits");

    const Values v = ValuesOf(reply);
    Check(Inside(v.text, reply), "values outside the reply");
    Check(v.text.find('\r') == std::string_view::npos, "values hold a carriage return");

    // FixX4Sign works in place, so it gets a copy; each byte must stay as it was or turn '-' into
    // '+' or '1' into '0', so "-1" may become "+0".
    std::string fixed(reply);
    FixX4Sign(fixed);
    Check(fixed.size() == reply.size(), "sign fix changed the length");
    for (std::size_t i = 0; i < fixed.size(); ++i)
        Check(fixed[i] == reply[i] || (reply[i] == '-' && fixed[i] == '+') || (reply[i] == '1' && fixed[i] == '0'),
              "sign fix changed more than signs and ones");

    const SensorTypeReply t = ParseSensorType(reply);
    Check(!t.found || t.type != 0, "a type of 0 was found");
    Check(!t.found || t.numeric || t.type > ' ', "a blank or control character as type");

    // The converted text is checked only when ConvertOldX4 gives one.
    if (const std::optional<std::string> c = ConvertOldX4(v.text)) {
        Check(c->size() <= VexaSDI12::kCalibrationCapacity, "converted calibration too long");
        Check(PlainNumbers(*c), "converted calibration is not plain numbers");
    }
    // Its result is not checked; it runs so that the sanitizers see its reads.
    IsOldXaDefault(reply);
}

// A sensor that gives this reply to every command, read by a whole save and a type write.
void Save(const std::string& reply)
{
    vexa::sim::VirtualClock clock;
    vexa::ScopedClock useClock(clock);
    vexa::sim::SimPorts ports;
    vexa::sim::sdi12::CommDevice device({}, {});
    // The sensor ignores the command text and always answers with the reply.
    device.sensor().intercept = [&reply](const std::string&) { return std::optional<std::string>(reply); };
    vexa::sim::VirtualLink link(device, clock);
    ports.add("SIM1", link);
    NIMBO_Protocol proto(nullptr);
    Check(proto.DSOpen("SIM1", 9600) == 1, "port did not open");
    VexaSDI12 sdi(nullptr, &proto);
    sdi.SetAttempts(2);

    const int rc = sdi.SDISaveSensorInfo();
    // Only 1 or a negative code may come back; 0 or anything above 1 aborts.
    Check(rc == 1 || rc < 0, "save neither succeeded nor failed");
    Check(sdi.Info().size() <= kInfoCapacity, "info beyond its field");
    Check(sdi.SerialNumber().size() <= 32, "serial number beyond its field");
    Check(sdi.CalX4().size() <= VexaSDI12::kCalibrationCapacity, "X4 beyond its field");
    Check(sdi.CalXa().size() <= VexaSDI12::kCalibrationCapacity, "Xa beyond its field");
    Check(sdi.CalXg().size() <= VexaSDI12::kCalibrationCapacity, "Xg beyond its field");
    Check(sdi.Response().size() <= static_cast<std::size_t>(VexaSDI12::kReplyCapacity), "response beyond 256");
    // A successful save must also have set a version of at most three digits and a valid address.
    if (rc == 1)
        Check(sdi.SensorVersion() >= 0 && sdi.SensorVersion() <= 999 && IsSdiAddress(sdi.Address()),
              "saved without a version and address");
    // Neither result is checked; both calls only exercise the paths with this reply.
    sdi.SDISetSensorType(261);
    sdi.SDICheckBinary();
}

}  // namespace

void ReadOneSDIReply(const uint8_t* data, std::size_t size)
{
    // An exact-size copy: reading one byte too far is caught by AddressSanitizer.
    const std::string reply(reinterpret_cast<const char*>(data), size);
    Readers(reply);
    Save(reply);
}

}  // namespace vexa::fuzz
