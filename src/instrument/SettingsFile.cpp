// The settings file: what DPSaveInfo captured, in a form that survives the program, so that a run
// interrupted after the erase can still restore the device. Three sections by device type: the
// logger record, the instrument settings area with its record lists, and the digital sensor's
// description. This file writes it; SettingsFileReader.cpp reads it back.

#include "instrument/InstrumentLog.h"
#include "instrument/SettingsText.h"
#include "instrument/Vexa_protocol.h"
#include "instrument/WholeFile.h"
#include "serial/Portability.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

using namespace vexa::instrument;
namespace dev = vexa::device;
namespace S = vexa::device::Setting;

// Output longer than 159 characters is cut off by vsnprintf, so each formatted value must stay
// short; the numbers and hex words written here do.
std::string Format(const char* format, ...) VEXA_PRINTF_FORMAT(1, 2);
std::string Format(const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Number(long value)
{
    return std::to_string(value);
}

std::string Five(const std::array<uint8_t, 5>& v)
{
    // The reader takes this back only when all five numbers are present and each lies in 0..255,
    // which every uint8_t printed here does.
    return Format("%u %u %u %u %u", v[0], v[1], v[2], v[3], v[4]);
}

std::string Hex(uint32_t value)
{
    return Format("%08X", value);
}

bool IsLogger(uint8_t code)
{
    return vexa::DeviceTypeAt(code).capture.path == vexa::SettingsPath::Logger;
}

std::string LoggerSection(const dev::DeviceRecord& r, uint32_t saved)
{
    // The captured-settings flags decide which optional lines appear, so a setting never captured
    // is left out rather than written as zeroes.
    const uint32_t flags = r.settingsPresent;
    std::string out;
    out += SettingLine("type", dev::TextOf(r.LoggerTypeName));
    out += SettingLine("deviceid", dev::TextOf(r.deviceId));
    out += SettingLine("name", dev::TextOf(r.deviceName));
    out += SettingLine("sn", dev::TextOf(r.serialNumber));
    out += SettingLine("trait", Format("%d", static_cast<int>(r.trait)));
    out += SettingLine("wake", Format("%d", r.wakeInterval));
    out += SettingLine("padc", Format("%d", r.adcRate));
    out += SettingLine("ports", Five(r.ports));
    out += SettingLine("depth", Five(r.depths));
    // Slopes and offsets are written as a pair; the reader keeps them only when both lines parse
    // and neither first byte is 0 or 255.
    if ((flags & S::AdcCal15) != 0) {
        out += SettingLine("ADC15 slopes", Five(r.adc15First));
        out += SettingLine("ADC15 offsets", Five(r.adc15Second));
    }
    if ((flags & S::AdcCal30) != 0) {
        out += SettingLine("ADC30 slopes", Five(r.adc30First));
        out += SettingLine("ADC30 offsets", Five(r.adc30Second));
    }
    out += SettingLine("rmode", Format("%d", r.radioMode));
    out += SettingLine("rch", Format("%d", r.radioChannel));
    out += SettingLine("rsch", Format("%d", r.radioSubChannel));
    out += SettingLine("data", Format("%d", r.dataParameter));
    out += SettingLine("site", dev::TextOf(r.site));
    // Five decimals and an explicit sign, e.g. -33.86882; the reader refuses a latitude beyond 90
    // or a longitude beyond 180.
    out += SettingLine("lat", Format("%+.5f", r.latitude));
    out += SettingLine("lon", Format("%+.5f", r.longitude));
    out += SettingLine("timezone", Format("%d", r.timeZone));
    out += SettingLine("report", Format("%u", static_cast<unsigned>(r.reportMode)));
    out += SettingLine("apn", dev::TextOf(r.apn));
    out += SettingLine("user", dev::TextOf(r.apnUser));
    out += SettingLine("passwd", dev::TextOf(r.apnPassword));
    out += SettingLine("host", dev::TextOf(r.host));
    out += SettingLine("authkey", dev::TextOf(r.authKey));
    out += SettingLine("ipport", Format("%u", static_cast<unsigned>(r.ipPort)));
    if ((flags & S::BuildText) != 0)
        out += SettingLine("VexaBuild", dev::TextOf(r.buildText));
    // Eight hex digits, e.g. 0000ABCD for saved 0xABCD, matching the at-most-eight-character hex
    // value the reader parses; the reader then restores only these flags.
    out += SettingLine(kSavedKey, Hex(saved));
    return out;
}

std::string DigitalSensorSection(const VexaSDI12& sdi)
{
    const char address = sdi.Address();
    std::string out;
    out += SettingLine("type", "Digital Sensor");
    out += SettingLine("identity", sdi.Info());
    // A zero address writes an empty value instead of a NUL character, which would cut the line
    // short.
    out += SettingLine("address", std::string_view(&address, address != '\0' ? 1 : 0));
    // The numeric form is what the reader restores, and only for values 1 to 126, so the character
    // line is informational.
    out += SettingLine("addressInt", Format("%i", static_cast<int>(address)));
    out += SettingLine("calibration", sdi.CalX4());
    out += SettingLine("calibration2", sdi.CalXa());
    out += SettingLine("sn", sdi.SerialNumber());
    // What the restore needs to know to write every calibration the sensor has.
    out += SettingLine("calibration3", sdi.CalXg());
    // The reader treats only the exact text "1" as true, so any other value reads back as false.
    out += SettingLine("hasXg", sdi.HasXg() ? "1" : "0");
    out += SettingLine("sensorType", Format("%u", static_cast<unsigned>(sdi.SensorType())));
    out += SettingLine("numericType", sdi.NumericType() ? "1" : "0");
    return out;
}

// Every instrument type writes all of these, in this order, whatever it captured.
std::string InstrumentSettingLines(const InstrumentSettings& s, uint8_t code, uint32_t saved)
{
    std::string out;
    // The reader refuses the file unless this exact type line for the connected model is present,
    // so a file from another model is never restored.
    out += SettingLine("type", vexa::DeviceTypeAt(code).modelWord);
    out += SettingLine("name", TextOf(s.name));
    out += SettingLine("sn", TextOf(s.serialNumber));
    out += SettingLine("lang", Number(s.language));
    out += SettingLine("VexaBuild", TextOf(s.build));
    out += SettingLine("contr", Number(s.contrast));
    out += SettingLine("config", TextOf(s.config));
    out += SettingLine("fvals", TextOf(s.fvals));
    out += SettingLine("uvals", TextOf(s.uvals));
    out += SettingLine("units", Number(s.units));
    out += SettingLine("adc", TextOf(s.adc));
    out += SettingLine("adccal", TextOf(s.adcCal));
    out += SettingLine("calprefs", TextOf(s.calPrefs));
    out += SettingLine("PCUnits", TextOf(s.pcUnits));
    out += SettingLine("sample", TextOf(s.sample));
    out += SettingLine("usage", TextOf(s.usage));
    out += SettingLine("adc15", TextOf(s.adc15));
    out += SettingLine("adc30", TextOf(s.adc30));
    out += SettingLine("location", TextOf(s.location));
    out += SettingLine("chai", TextOf(s.chai));
    out += SettingLine("extCal", TextOf(s.extCal));
    out += SettingLine("tadj", TextOf(s.tadj));
    out += SettingLine("tau", Number(s.tau));
    out += SettingLine("hadj", TextOf(s.hadj));
    // Settings a Sorbex keeps beyond the keys above, and the flags of what was captured.
    out += SettingLine("wtoffset", TextOf(s.wtOffset));
    out += SettingLine("p1offset", TextOf(s.p1Offset));
    out += SettingLine("auto", TextOf(s.autoSec));
    out += SettingLine("wtfactory", TextOf(s.wtFactory));
    out += SettingLine("sys", TextOf(s.sys));
    // Written last in the section; when present, the reader refuses a file that lacks any setting
    // these flags name, so dropping a line above breaks restores.
    out += SettingLine(kSavedKey, Hex(saved));
    return out;
}

// A Readix's calibration records up to the first empty one; a Hygrel 8 LZR's laser parameters, all
// of them.
std::string RecordSlotLines(const InstrumentSettings& s, uint8_t code)
{
    std::string out;
    if (code == vexa::kReadixType) {
        // Slots after the first empty one are not written even if filled; the reader also stops at
        // the first missing key, so the two agree.
        for (std::size_t i = 0; i < kCalSlots && !TextOf(s.cal[i]).empty(); ++i)
            out += SettingLine(RecordKey("cal", static_cast<int>(i)), TextOf(s.cal[i]));
    } else if (code == vexa::kHygrel8LzrType) {
        // Every laser slot is written, including empty ones; the reader skips empty values, so an
        // empty slot is not counted as read.
        for (std::size_t i = 0; i < kLaserSlots; ++i)
            out += SettingLine(RecordKey("cal", static_cast<int>(i) + kLaserKeyBase), TextOf(s.cal[i]));
    }
    return out;
}

std::string RecordLines(const RecordList& list, const char* word)
{
    std::string out;
    // At most kMaxRecords lines; an empty raw record ends the list, so later records are lost even
    // if filled.
    for (std::size_t i = 0; i < list.size() && i < kMaxRecords; ++i) {
        const std::string_view raw = TextOf(list[i].raw);
        if (raw.empty())
            break;
        out += SettingLine(RecordKey(word, static_cast<int>(i)), raw);
    }
    return out;
}

}  // namespace

std::string Vexa_protocol::SettingsFileText() const
{
    std::string out(kSettingsHeader);
    out += kLineEnd;
    out += kLineEnd;
    out += SettingLine(kFormatKey, kCheckedFormat);
    // The logger test comes first because it is chosen by the type's capture path, not by a single
    // type code as the digital sensor is.
    if (IsLogger(typeCode_)) {
        out += LoggerSection(loggerRecord_, savedFlags_);
    } else if (typeCode_ == vexa::kDigitalSensorType) {
        out += DigitalSensorSection(sdi_);
    } else {
        out += InstrumentSettingLines(settings_, typeCode_, savedFlags_);
        out += RecordSlotLines(settings_, typeCode_);
        out += RecordLines(users_, RecordWord(kUserRecords));
        out += RecordLines(equations_, RecordWord(kEquations));
    }
    // The check line covers every byte written before it, so the reader's CheckHolds finds any
    // truncation or edit.
    out += CheckLine(out);
    return out;
}

int Vexa_protocol::WriteInfoFile(const char* path)
{
    // An empty path is refused before any text is built or written.
    if (path == nullptr || path[0] == '\0')
        return vexa::status::kMissingArgument;
    const std::string out = SettingsFileText();
    // Written beside the earlier file and renamed over it: the device's settings are never half on disk.
    if (const int err = vexa::instrument::WriteWholeFile(path, out); err != 0) {
        VP_FAIL("WriteInfoFile got error %d trying to write settings file %s", err, path);
        // The error number is passed back negated, so callers see a negative status, as with the
        // other failures.
        return vexa::dp::NegatedSystemError(err);
    }
    return vexa::status::kOk;
}
