// The settings file: what DPSaveInfo captured, in a form that survives the program, so that a run
// interrupted after the erase can still restore the device. Three sections by device type: the
// logger record, the instrument settings area with its record lists, and the digital sensor's
// description.

#include "device/AnswerScan.h"
#include "instrument/InstrumentLog.h"
#include "instrument/SettingTable.h"
#include "instrument/SettingsText.h"
#include "instrument/Vexa_protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace vexa::instrument;
namespace dev = vexa::device;
namespace S = vexa::device::Setting;

constexpr long kMaxSettingsFileBytes = 1 << 20;  // far beyond any settings file
constexpr const char* kSavedKey = "saved";        // the flags the capture saved, hexadecimal

// Laser parameter slot i is kept under cal(i + 1): cal01 .. cal06.
constexpr int kLaserKeyBase = 1;

// The file keys of the instrument settings kept as one text or number.
struct KeyRow {
    uint32_t bit;
    const char* key;
};
constexpr KeyRow kInstrumentKeys[] = {
    {Inst::Name, "name"},        {Inst::SerialNumber, "sn"},   {Inst::Language, "lang"},
    {Inst::Contrast, "contr"},   {Inst::Config, "config"},     {Inst::Fvals, "fvals"},
    {Inst::Uvals, "uvals"},      {Inst::Units, "units"},       {Inst::Adc, "adc"},
    {Inst::AdcCal, "adccal"},    {Inst::UnitsText, "PCUnits"}, {Inst::Sample, "sample"},
    {Inst::Usage, "usage"},      {Inst::Adc15, "adc15"},       {Inst::Adc30, "adc30"},
    {Inst::Location, "location"}, {Inst::Chai, "chai"},        {Inst::ExtCal, "extCal"},
    {Inst::Tadj, "tadj"},        {Inst::WtOffset, "wtoffset"}, {Inst::P1Offset, "p1offset"},
    {Inst::Auto, "auto"},        {Inst::WtFactory, "wtfactory"}, {Inst::Sys, "sys"},
};

bool IsLogger(uint8_t code)
{
    return vexa::DeviceTypeAt(code).capture.path == vexa::SettingsPath::Logger;
}

std::string Number(long value)
{
    return std::to_string(value);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Five(const std::array<uint8_t, 5>& v)
{
    return Format("%u %u %u %u %u", v[0], v[1], v[2], v[3], v[4]);
}

std::string Hex(uint32_t value)
{
    return Format("%08X", value);
}

// A whole decimal integer (the value of a number key); nothing for anything else.
std::optional<long> WholeNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 20)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return v;
}

std::optional<uint32_t> HexFlags(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 8)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text->c_str(), &end, 16);
    if (end == text->c_str() || *end != '\0')
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

// Five numbers 0..255 separated by blanks; nothing unless all five are there.
std::optional<std::array<uint8_t, 5>> FiveBytes(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    int32_t v[5];
    if (dev::scanInts(*text, v, 5) != 5)
        return std::nullopt;
    std::array<uint8_t, 5> out{};
    for (int i = 0; i < 5; ++i) {
        if (v[i] < 0 || v[i] > 255)
            return std::nullopt;
        out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v[i]);
    }
    return out;
}

std::string TypeLine(std::string_view word)
{
    return "type=\"" + std::string(word) + "\"";
}

}  // namespace

// ---- writing ----

namespace {

std::string LoggerSection(const dev::DeviceRecord& r, uint32_t saved)
{
    const uint32_t flags = r.settingsPresent;
    std::string out;
    out += SettingLine("type", dev::textOf(r.loggerTypeName));
    out += SettingLine("deviceid", dev::textOf(r.deviceId));
    out += SettingLine("name", dev::textOf(r.deviceName));
    out += SettingLine("sn", dev::textOf(r.serialNumber));
    out += SettingLine("trait", Format("%d", static_cast<int>(r.trait)));
    out += SettingLine("wake", Format("%d", r.wakeInterval));
    out += SettingLine("padc", Format("%d", r.adcRate));
    out += SettingLine("ports", Five(r.ports));
    out += SettingLine("depth", Five(r.depths));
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
    out += SettingLine("site", dev::textOf(r.site));
    out += SettingLine("lat", Format("%+.5f", r.latitude));
    out += SettingLine("lon", Format("%+.5f", r.longitude));
    out += SettingLine("timezone", Format("%d", r.timeZone));
    out += SettingLine("report", Format("%u", static_cast<unsigned>(r.reportMode)));
    out += SettingLine("apn", dev::textOf(r.apn));
    out += SettingLine("user", dev::textOf(r.apnUser));
    out += SettingLine("passwd", dev::textOf(r.apnPassword));
    out += SettingLine("host", dev::textOf(r.host));
    out += SettingLine("authkey", dev::textOf(r.authKey));
    out += SettingLine("ipport", Format("%u", static_cast<unsigned>(r.ipPort)));
    if ((flags & S::BuildText) != 0)
        out += SettingLine("VexaBuild", dev::textOf(r.buildText));
    out += SettingLine(kSavedKey, Hex(saved));
    return out;
}

std::string RecordLines(const RecordList& list, const char* word)
{
    std::string out;
    for (std::size_t i = 0; i < list.size() && i < kMaxRecords; ++i) {
        const std::string_view raw = TextOf(list[i].raw);
        if (raw.empty())
            break;
        out += SettingLine(RecordKey(word, static_cast<int>(i)), raw);
    }
    return out;
}

}  // namespace

int Vexa_protocol::WriteInfoFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return -10;
    std::string out(kSettingsHeader);
    out += kLineEnd;
    out += kLineEnd;
    const InstrumentSettings& s = settings_;
    if (IsLogger(typeCode_)) {
        out += LoggerSection(loggerRecord_, savedFlags_);
    } else if (typeCode_ == vexa::kDigitalSensorType) {
        const char address = sdi_.Address();
        out += SettingLine("type", "Digital Sensor");
        out += SettingLine("identity", sdi_.Info());
        out += SettingLine("address", std::string_view(&address, address != '\0' ? 1 : 0));
        out += SettingLine("addressInt", Format("%i", static_cast<int>(address)));
        out += SettingLine("calibration", sdi_.CalX4());
        out += SettingLine("calibration2", sdi_.CalXa());
        out += SettingLine("sn", sdi_.SerialNumber());
        // What the restore needs to know to write every calibration the sensor has.
        out += SettingLine("calibration3", sdi_.CalXg());
        out += SettingLine("hasXg", sdi_.HasXg() ? "1" : "0");
        out += SettingLine("sensorType", Format("%u", static_cast<unsigned>(sdi_.SensorType())));
        out += SettingLine("numericType", sdi_.NumericType() ? "1" : "0");
    } else {
        out += SettingLine("type", vexa::DeviceTypeAt(typeCode_).modelWord);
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
        out += SettingLine(kSavedKey, Hex(savedFlags_));
        if (typeCode_ == vexa::kReadixType) {
            for (std::size_t i = 0; i < kCalSlots && !TextOf(s.cal[i]).empty(); ++i)
                out += SettingLine(RecordKey("cal", static_cast<int>(i)), TextOf(s.cal[i]));
        } else if (typeCode_ == vexa::kHygrel8LzrType) {
            for (std::size_t i = 0; i < kLaserSlots; ++i)
                out += SettingLine(RecordKey("cal", static_cast<int>(i) + kLaserKeyBase), TextOf(s.cal[i]));
        }
        out += RecordLines(users_, "user");
        out += RecordLines(equations_, "eqn");
    }

    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        const int err = errno;
        VP_FAIL("WriteInfoFile got error %d trying to open settings file %s", err, path);
        return err > 0 ? -err : -1;
    }
    const std::size_t written = std::fwrite(out.data(), 1, out.size(), f);
    int err = written == out.size() ? 0 : (errno != 0 ? errno : 5);
    if (std::fclose(f) != 0 && err == 0)
        err = errno != 0 ? errno : 5;
    if (err != 0) {
        VP_FAIL("WriteInfoFile got error %d trying to write settings file %s", err, path);
        return -err;
    }
    return 1;
}

// ---- reading ----

namespace {

// The logger settings a file tells, into `r`, with the flags of what it found.
int ReadLoggerSection(const SettingsText& file, uint8_t code, dev::DeviceRecord& r, uint32_t& flags)
{
    flags = 0;
    auto text = [&](const char* key, auto& field, uint32_t flag) {
        const std::optional<std::string> v = file.Value(key);
        if (v && !v->empty()) {
            dev::storeText(field, *v);
            flags |= flag;
        }
    };
    auto number = [&](const char* key, int32_t& field, uint32_t flag) {
        if (const std::optional<long> v = WholeNumber(file.Value(key))) {
            field = static_cast<int32_t>(*v);
            flags |= flag;
        }
    };
    // The record names its model as the connected logger told it; without one, as the file does.
    auto model = [&](const char* name) {
        if (!file.HasLine(TypeLine(name)))
            return false;
        if (dev::textOf(r.loggerTypeName).empty())
            dev::storeText(r.loggerTypeName, name);
        return true;
    };
    if (code == 2) {
        if (!model("Zr3b"))
            return -30;
        text("name", r.deviceName, S::Name);
        text("sn", r.serialNumber, S::SerialNumber);
        number("wake", r.wakeInterval, S::Wake);
        number("padc", r.adcRate, S::AdcRate);
        // Older files told the ports one by one.
        std::array<int32_t, 5> ports{};
        for (int i = 0; i < 5; ++i)
            if (const std::optional<long> v = WholeNumber(file.Value(Format("Port number=\"%d\" value", i + 1))))
                ports[static_cast<std::size_t>(i)] = static_cast<int32_t>(*v);
        if (ports[4] > 0) {
            for (std::size_t i = 0; i < 5; ++i)
                r.ports[i] = static_cast<uint8_t>(std::clamp(ports[i], 0, 255));
            flags |= S::Ports;
        } else if (const auto five = FiveBytes(file.Value("ports"))) {
            r.ports = *five;
            flags |= S::Ports;
        }
        text("VexaBuild", r.buildText, S::BuildText);
        if (r.capabilities == 0)
            r.capabilities = 0x474BE;
        return 1;
    }
    if (code == 4) {
        if (!model("Tarnbox"))
            return -30;
        text("name", r.deviceName, S::Name);
        text("sn", r.serialNumber, S::SerialNumber);
        number("rch", r.radioChannel, S::RadioChannel);
        number("rsch", r.radioSubChannel, S::RadioSubChannel);
        number("data", r.dataParameter, S::DataParameter);
        if (r.capabilities == 0)
            r.capabilities = 0x24583;
        return 1;
    }
    if (!model("Zr30") && !model("qT7") && !model("WLX9"))
        return -30;
    text("deviceid", r.deviceId, S::DeviceId);
    text("name", r.deviceName, S::Name);
    text("sn", r.serialNumber, S::SerialNumber);
    if (const std::optional<long> v = WholeNumber(file.Value("trait"))) {
        r.trait = static_cast<uint32_t>(*v);
        flags |= S::Trait;
    }
    number("wake", r.wakeInterval, S::Wake);
    number("padc", r.adcRate, S::AdcRate);
    if (const auto five = FiveBytes(file.Value("ports"))) {
        r.ports = *five;
        flags |= S::Ports;
    }
    if (const auto five = FiveBytes(file.Value("depth"))) {
        r.depths = *five;
        flags |= S::Depths;
    }
    auto adc = [&](const char* slopes, const char* offsets, auto& first, auto& second, uint32_t flag) {
        const auto f = FiveBytes(file.Value(slopes));
        const auto s = FiveBytes(file.Value(offsets));
        if (f && s && (*f)[0] != 0 && (*f)[0] != 255 && (*s)[0] != 0 && (*s)[0] != 255) {
            first = *f;
            second = *s;
            flags |= flag;
        }
    };
    adc("ADC15 slopes", "ADC15 offsets", r.adc15First, r.adc15Second, S::AdcCal15);
    adc("ADC30 slopes", "ADC30 offsets", r.adc30First, r.adc30Second, S::AdcCal30);
    text("VexaBuild", r.buildText, S::BuildText);
    number("data", r.dataParameter, S::DataParameter);
    number("rmode", r.radioMode, S::RadioMode);
    number("rch", r.radioChannel, S::RadioChannel);
    number("rsch", r.radioSubChannel, S::RadioSubChannel);
    text("site", r.site, S::Site);
    auto position = [&](const char* key, double& field, uint32_t flag) {
        const std::optional<std::string> v = file.Value(key);
        if (!v || v->empty() || v->size() > 32)
            return;
        char* end = nullptr;
        const double d = std::strtod(v->c_str(), &end);
        if (*end == '\0' && std::isfinite(d)) {
            field = d;
            flags |= flag;
        }
    };
    position("lat", r.latitude, S::Latitude);
    position("lon", r.longitude, S::Longitude);
    number("timezone", r.timeZone, S::TimeZone);
    number("report", r.reportMode, S::ReportMode);
    text("apn", r.apn, S::Apn);
    text("user", r.apnUser, S::ApnUser);
    text("passwd", r.apnPassword, S::ApnPassword);
    text("host", r.host, S::Host);
    text("authkey", r.authKey, S::AuthKey);
    number("ipport", r.ipPort, S::IpPort);
    if (r.capabilities == 0)
        r.capabilities = 0x707FFF7;
    return 1;
}

}  // namespace

int Vexa_protocol::ReadInfoFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return -10;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        const int err = errno;
        if (err == ENOENT)
            return -102;
        if (err == EACCES || err == EPERM)
            return -105;
        if (err == EBADF)
            return -106;
        return err > 0 ? -err : -1;
    }
    std::string text;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (text.size() + n > static_cast<std::size_t>(kMaxSettingsFileBytes)) {
            std::fclose(f);
            VP_FAIL("ReadInfoFile found %s far too large for a settings file", path);
            return -60;
        }
        text.append(chunk, n);
    }
    const int readError = std::ferror(f) != 0 ? (errno != 0 ? errno : 5) : 0;
    std::fclose(f);
    if (readError != 0) {
        VP_FAIL("ReadInfoFile got error %d reading %s", readError, path);
        return -readError;
    }

    const uint8_t code = typeCode_;
    const vexa::SettingsPath pathKind = vexa::DeviceTypeAt(code).capture.path;
    if (code > 24 || pathKind == vexa::SettingsPath::None)
        return -13;
    const SettingsText file(text);
    const std::optional<uint32_t> saved = HexFlags(file.Value(kSavedKey));

    if (pathKind == vexa::SettingsPath::Logger) {
        dev::DeviceRecord r = loggerRecord_;
        uint32_t flags = 0;
        const int rc = ReadLoggerSection(file, code, r, flags);
        if (rc < 0)
            return rc;
        if (saved)
            flags &= *saved;
        // A radio sub-channel tells that a radio is fitted: the trait is known then.
        if ((flags & S::RadioSubChannel) != 0) {
            flags |= S::Trait;
            r.trait = code == 4 ? 0x4001 : (r.trait | 0x4001);
        }
        r.settingsPresent = flags;
        loggerRecord_ = r;
        savedFlags_ = flags;
        return 1;
    }
    if (pathKind == vexa::SettingsPath::DigitalSensor) {
        if (!file.HasLine(TypeLine("Digital Sensor")))
            return -30;
        if (const std::optional<long> a = WholeNumber(file.Value("addressInt")); a && *a > 0 && *a < 0x7F)
            sdi_.SetAddress(static_cast<char>(*a));
        sdi_.SetCalX4(file.Value("calibration").value_or(std::string()));
        sdi_.SetCalXa(file.Value("calibration2").value_or(std::string()));
        sdi_.SetSerialNumber(file.Value("sn").value_or(std::string()));
        sdi_.SetCalXg(file.Value("calibration3").value_or(std::string()), file.Value("hasXg") == std::string("1"));
        if (const std::optional<long> t = WholeNumber(file.Value("sensorType")); t && *t > 0 && *t < 256)
            sdi_.SetSensorType(static_cast<uint8_t>(*t), file.Value("numericType") == std::string("1"));
        return 1;
    }

    // Instrument section.
    if (!file.HasLine(TypeLine(vexa::DeviceTypeAt(code).modelWord)))
        return -30;
    ClearSettings();
    settings_.typeCode = code;
    // Files written before the flags were kept: every setting the type captures, where present.
    // A file never makes a device get a setting its type does not keep.
    const uint32_t capturable = vexa::RequestedSettings(code, INT32_MAX);
    const uint32_t wanted = saved ? (*saved & capturable) : capturable;
    uint32_t flags = 0;
    for (const KeyRow& k : kInstrumentKeys) {
        if ((wanted & k.bit) == 0)
            continue;
        const SettingRow* row = SettingRowOf(k.bit);
        if (row->number != nullptr) {
            if (const std::optional<long> v = WholeNumber(file.Value(k.key))) {
                settings_.*(row->number) = *v;
                flags |= k.bit;
            }
            continue;
        }
        const std::optional<std::string> v = file.Value(k.key);
        if (v && !v->empty()) {
            const TextSlot slot = row->text(settings_);
            const std::size_t chars = std::min(row->chars, slot.size - 1);
            const std::size_t length = std::min(v->size(), chars);
            std::memcpy(slot.data, v->data(), length);
            slot.data[length] = '\0';
            flags |= k.bit;
        }
    }
    auto textInto = [&](const std::string& key, auto& field) {
        const std::optional<std::string> v = file.Value(key);
        if (!v || v->empty())
            return false;
        Store(field, *v);
        return true;
    };
    if ((wanted & Inst::P) != 0) {
        bool any = textInto("fvals", settings_.fvals);
        if (code == 16) {
            any = textInto("uvals", settings_.uvals) || any;
            any = textInto("calprefs", settings_.calPrefs) || any;
        }
        if (any)
            flags |= Inst::P;
    }
    if ((wanted & Inst::HadjTau) != 0) {
        const std::optional<long> tau = WholeNumber(file.Value("tau"));
        if (tau && textInto("hadj", settings_.hadj)) {
            settings_.tau = *tau;
            flags |= Inst::HadjTau;
        }
    }
    if ((wanted & Inst::Laser) != 0) {
        bool any = false;
        for (std::size_t i = 0; i < kLaserSlots; ++i)
            any = textInto(RecordKey("cal", static_cast<int>(i) + kLaserKeyBase), settings_.cal[i]) || any;
        if (any)
            flags |= Inst::Laser;
    }
    if ((wanted & Inst::Calibration) != 0) {
        std::size_t i = 0;
        while (i < kCalSlots && textInto(RecordKey("cal", static_cast<int>(i)), settings_.cal[i]))
            ++i;
        if (i > 0)
            flags |= Inst::Calibration;
    }
    if ((wanted & Inst::Users) != 0) {
        const int rc = GetRecords_File(&users_, kUserRecords, text);
        if (rc > 0 || (rc == 0 && saved))
            flags |= Inst::Users;
    }
    if ((wanted & Inst::Equations) != 0) {
        const int rc = GetRecords_File(&equations_, kEquations, text);
        if (rc > 0 || (rc == 0 && saved))
            flags |= Inst::Equations;
    }
    settingsFlags_ = flags;
    savedFlags_ = flags;
    return 1;
}
