/*
 * Builds the Options of simulated instruments. instrumentOf asks the type table which settings a
 * type and firmware version request, and fills each one with a plausible value, user records or
 * equations. hy8lzr then adjusts that result for one model. User records are tab-joined fields
 * encoded with base64.
 */
#include "sim/instrument/InstrumentProfiles.h"

#include "devicetypes/DeviceTypes.h"
#include "instrument/SettingTable.h"

#include <map>

namespace vexa::sim::instruments {

namespace {

using namespace vexa::instrument;

// Values of every option an instrument may have.
const std::map<std::string, std::string>& plausibleValues()
{
    // The map is built once, on first use; value() gives "1" for any option missing here.
    static const std::map<std::string, std::string> values{
        {"-i", "FIELD7"},
        {"-lang", "2"},
        {"-contr", "7"},
        {"-fvals", "1.000 0.250 -0.125"},
        {"-uvals", "0.5 0.25"},
        {"-pvuser", "12.5 0.75 \"dry\" soil"},
        {"-units", "1"},
        {"-adc", "512 1023"},
        {"-adccal", "1.0012 -0.0034"},
        {"-config", "48213"},
        {"-wtoffset", "0.015"},
        {"-p1offset", "-0.002"},
        {"-auto", "30"},
        {"-usage", "1204 87"},
        {"-wtfactory", "1.000"},
        {"-adc15", "1.002 0.998"},
        {"-adc30", "0.999 1.001"},
        {"-sample", "5 60"},
        {"-p", "101.325"},
        {"-pv", "2.5"},
        {"-c76", "76 1"},
        {"-loc", "Greenhouse 3"},
        {"-x", "0.95"},
        {"-ext", "1.02"},
        {"-tadj", "0.10 -0.05"},
        {"-hadj", "1.5 0.2"},
        {"-tau", "45"},
        {"-sys", "SYS 3 1 0"},
        {"-p0", "1.00213"},
        {"-p3", "0.99871"},
        {"-p5", "-0.00312"},
        {"-lwidth", "0.512"},
        {"-ltemp", "25.40"},
        {"-current", "42.7"},
    };
    return values;
}

std::string value(const std::string& option)
{
    auto it = plausibleValues().find(option);
    return it != plausibleValues().end() ? it->second : std::string("1");
}

std::vector<std::string> sortedUsers()
{
    // Four records in ascending id order, with names that mix lower- and upper-case initials.
    return {
        userRecord("17", "2026-03-01", "North plot", "alder", "0.31"),
        userRecord("18", "2026-03-02", "North plot", "Birch", "0.28"),
        userRecord("21", "2026-03-04", "Creek", "cedar", "0.40"),
        userRecord("22", "2026-03-05", "Creek", "Dogwood", "0.35"),
    };
}

std::vector<std::string> sortedEquations()
{
    // The labels contain double quotes and a backtick.
    return {"Bulk_Density 1.6 0.02", "Lab_\"B\"_fit 1.5 -0.2", "Soil`Water 0.1 0.2 0.3"};
}

}  // namespace

std::string base64(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of up to three bytes is packed into 24 bits, zero-padded, and cut into four 6-bit
    // indices. A group of n bytes yields n+1 characters, and the rest of its four are '='. Five
    // bytes give 4 + 3 characters and one '=', 8 in all; empty input gives an empty string.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out.push_back(k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 0x3F] : '=');
    }
    return out;
}

std::string userRecord(const std::string& id, const std::string& date, const std::string& site,
                       const std::string& name, const std::string& value)
{
    return base64(id + "\t" + date + "\t" + site + "\t" + name + "\t" + value);
}

std::string defaultVersion(uint8_t code)
{
    switch (code) {
    case 6:
        return "1.20";
    case 8:
        return "2.05";
    case 12:
        return "3.60";
    case 15:
        return "2.06";
    case 22:
        return "2.13";
    // Any code not listed runs "1.50".
    default:
        return "1.50";
    }
}

InstrumentDevice::Options instrumentOf(uint8_t code, const std::string& version)
{
    InstrumentDevice::Options o;
    o.typeCode = code;
    // An empty version takes the type's default. The serial set below is "SN" followed by 40100 +
    // code, so code 22 gets "SN40122".
    o.version = version.empty() ? defaultVersion(code) : version;
    o.accessCode = vexa::DeviceTypeAt(code).behaviour.accessCode;
    // Serial numbers differ by type, so a file of one type never passes for another's.
    o.settings["-sn"] = std::string("SN") + std::to_string(40100 + code);
    // The version becomes major*100+minor: "2.13" gives 213, and "2.05" gives 205 because %d reads
    // "05" as 5. A version that cannot be parsed leaves both parts at 0.
    int major = 0, minor = 0;
    std::sscanf(o.version.c_str(), "%d.%d", &major, &minor);
    const uint32_t bits = vexa::RequestedSettings(code, major * 100 + minor);
    // Only rows whose bit RequestedSettings set contribute, and each row's kind decides which
    // option keys it writes.
    for (const SettingRow& row : kSettingRows) {
        if ((bits & row.bit) == 0)
            continue;
        switch (row.kind) {
        case SettingKind::Text:
        case SettingKind::Number:
        case SettingKind::Sample:
            // The UnitsText row gets a fixed unit string instead of a value from the plausible
            // table.
            o.settings[row.option] = row.bit == Inst::UnitsText ? std::string("kPa cm") : value(row.option);
            break;
        case SettingKind::SerialNumber:
            // Nothing to add here, because "-sn" was set above.
            break;
        case SettingKind::Uvals: {
            // Two types keep this row under "-pvuser"; every other type uses "-uvals".
            const bool pvuser = code == vexa::kHygrel8Type || code == vexa::kHygrel8LzrType;
            o.settings[pvuser ? "-pvuser" : "-uvals"] = value(pvuser ? "-pvuser" : "-uvals");
            break;
        }
        case SettingKind::Laser:
            for (const char* option : kLaserOptions)
                o.settings[option] = value(option);
            break;
        case SettingKind::Calibration:
            // Writes four numbered entries, "-cal 0" to "-cal 3"; for example, i = 2 gives "C2
            // 1.02 0.02".
            for (int i = 0; i < 4; ++i)
                o.settings["-cal " + std::to_string(i)] = "C" + std::to_string(i) + " 1.0" + std::to_string(i) + " 0.0" +
                                                         std::to_string(i);
            break;
        case SettingKind::P:
            o.settings["-p"] = value("-p");
            // Only type 16 also gets "-pv" and "-c76".
            if (code == 16) {
                o.settings["-pv"] = value("-pv");
                o.settings["-c76"] = value("-c76");
            }
            break;
        case SettingKind::HadjTau:
            o.settings["-hadj"] = value("-hadj");
            o.settings["-tau"] = value("-tau");
            break;
        case SettingKind::Users:
            o.users = sortedUsers();
            break;
        case SettingKind::Equations:
            o.equations = sortedEquations();
            break;
        }
    }
    return o;
}

InstrumentDevice::Options hy8lzr(const std::string& version)
{
    // Starts from the generic profile for this type. It then fixes the serial, the config and a
    // -tadj value with a quoted label, and sets the version the device runs after its loader
    // writes new code.
    InstrumentDevice::Options o = instrumentOf(vexa::kHygrel8LzrType, version);
    o.settings["-sn"] = "LZR10234";
    o.settings["-config"] = "48213";
    o.settings["-tadj"] = "0.125 \"cal\" 1.0";  // instruments quote their own labels
    o.battery = 92;
    o.versionAfterUpdate = "2.14";  // the image the updater carries
    return o;
}

}  // namespace vexa::sim::instruments
