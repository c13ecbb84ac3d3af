// Reading a settings file back (SettingsFile.cpp writes it). A section reader first requires the
// type line of the model it expects, so that a file of another device is never restored into this
// one; then it takes each key it finds and sets the flag of that setting, so that the restore writes
// only what the file told.

#include "device/AnswerScan.h"
#include "instrument/InstrumentLog.h"
#include "instrument/SettingTable.h"
#include "instrument/SettingsText.h"
#include "instrument/Vexa_protocol.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace vexa::instrument;
namespace dev = vexa::device;
namespace S = vexa::device::Setting;
namespace LT = vexa::device::LoggerType;
using vexa::status::kNotRecognised;
using vexa::status::kOk;

constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;  // far beyond any settings file
constexpr std::size_t kReadChunkBytes = 4096;

// A record read from a file while no logger of its model is connected has no capability word of its
// own. A Zr3b or Tarnbox file's record gets the word of its model at the newest firmware.
constexpr int kNewestFirmware = 999;  // 9.99

constexpr uint32_t NewestCapabilities(int8_t loggerType)
{
    return dev::CapabilitiesOf(loggerType, kNewestFirmware, true).word;
}
static_assert(NewestCapabilities(LT::Zr3b) == 0x474BE);
static_assert(NewestCapabilities(LT::Tarnbox) == 0x24583);

// The Zr30, qT7 and WLX9 files share one record layout; their record gets one word that holds the
// capability of every setting such a file can tell. It is none of the three models' own words.
constexpr uint32_t kZr30FamilyFileCapabilities = 0x707FFF7;

// A radio sub-channel in the file tells that a radio is fitted.
constexpr uint32_t kRadioFittedTrait = dev::Trait::Known | dev::Trait::Radio;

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
    if (dev::ScanInts(*text, v, 5) != 5)
        return std::nullopt;
    std::array<uint8_t, 5> out{};
    for (int i = 0; i < 5; ++i) {
        if (v[i] < 0 || v[i] > 255)
            return std::nullopt;
        out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v[i]);
    }
    return out;
}

// The positions a logger takes: a latitude beyond the poles or a longitude beyond the date line
// would be refused by the logger, and written back into a file as a number of hundreds of digits.
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;

// Degrees of latitude or longitude, at most `limit` either way.
std::optional<double> Degrees(const std::optional<std::string>& text, double limit)
{
    if (!text || text->empty() || text->size() > 32)
        return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(text->c_str(), &end);
    if (*end != '\0' || !std::isfinite(d) || std::fabs(d) > limit)
        return std::nullopt;
    return d;
}

// An ADC calibration byte of 0 or 255 is an unwritten one.
bool IsCalibrated(uint8_t firstByte)
{
    return firstByte != 0 && firstByte != 255;
}

// ---- logger section ----

// The keys of a logger section into a device record, with the flags of the settings found.
class LoggerFile {
public:
    LoggerFile(const SettingsText& file, dev::DeviceRecord& record) : file_(file), record_(record) {}

    uint32_t Flags() const { return flags_; }

    // True when the file names `type`. The record names its model as the connected logger told it;
    // without one, as the file does.
    bool Names(int8_t type)
    {
        const std::string_view name = dev::kLoggerTypes[static_cast<std::size_t>(type)].name;
        if (!file_.HasLine(TypeLine(name)))
            return false;
        if (dev::TextOf(record_.LoggerTypeName).empty())
            dev::StoreText(record_.LoggerTypeName, name);
        return true;
    }

    template <typename Field>
    void Text(const char* key, Field& field, uint32_t flag)
    {
        const std::optional<std::string> v = file_.Value(key);
        if (v && !v->empty()) {
            dev::StoreText(field, *v);
            flags_ |= flag;
        }
    }

    void Number(const char* key, int32_t& field, uint32_t flag)
    {
        if (const std::optional<long> v = WholeNumber(file_.Value(key))) {
            field = static_cast<int32_t>(*v);
            flags_ |= flag;
        }
    }

    void Trait()
    {
        if (const std::optional<long> v = WholeNumber(file_.Value("trait"))) {
            record_.trait = static_cast<uint32_t>(*v);
            flags_ |= S::Trait;
        }
    }

    void FiveValues(const char* key, std::array<uint8_t, 5>& field, uint32_t flag)
    {
        if (const auto five = FiveBytes(file_.Value(key))) {
            field = *five;
            flags_ |= flag;
        }
    }

    // Slopes and offsets count only as a calibrated pair.
    void AdcCalibration(const char* slopesKey, const char* offsetsKey, std::array<uint8_t, 5>& slopes,
                        std::array<uint8_t, 5>& offsets, uint32_t flag)
    {
        const auto s = FiveBytes(file_.Value(slopesKey));
        const auto o = FiveBytes(file_.Value(offsetsKey));
        if (s && o && IsCalibrated((*s)[0]) && IsCalibrated((*o)[0])) {
            slopes = *s;
            offsets = *o;
            flags_ |= flag;
        }
    }

    void Position(const char* key, double& field, uint32_t flag, double limit)
    {
        if (const std::optional<double> d = Degrees(file_.Value(key), limit)) {
            field = *d;
            flags_ |= flag;
        }
    }

    // Older Zr3b files told the ports one by one; the fifth port tells whether they are there.
    void Zr3bPorts()
    {
        std::array<int32_t, 5> ports{};
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const std::string key = "Port number=\"" + std::to_string(i + 1) + "\" value";
            if (const std::optional<long> v = WholeNumber(file_.Value(key)))
                ports[i] = static_cast<int32_t>(*v);
        }
        if (ports[4] > 0) {
            for (std::size_t i = 0; i < ports.size(); ++i)
                record_.ports[i] = static_cast<uint8_t>(std::clamp(ports[i], 0, 255));
            flags_ |= S::Ports;
        } else {
            FiveValues("ports", record_.ports, S::Ports);
        }
    }

private:
    const SettingsText& file_;
    dev::DeviceRecord& record_;
    uint32_t flags_ = 0;
};

void GiveCapabilities(dev::DeviceRecord& r, uint32_t word)
{
    if (r.capabilities == 0)
        r.capabilities = word;
}

int ReadZr3bSection(LoggerFile& in, dev::DeviceRecord& r)
{
    if (!in.Names(LT::Zr3b))
        return kNotRecognised;
    in.Text("name", r.deviceName, S::Name);
    in.Text("sn", r.serialNumber, S::SerialNumber);
    in.Number("wake", r.wakeInterval, S::Wake);
    in.Number("padc", r.adcRate, S::AdcRate);
    in.Zr3bPorts();
    in.Text("VexaBuild", r.buildText, S::BuildText);
    GiveCapabilities(r, NewestCapabilities(LT::Zr3b));
    return kOk;
}

int ReadTarnboxSection(LoggerFile& in, dev::DeviceRecord& r)
{
    if (!in.Names(LT::Tarnbox))
        return kNotRecognised;
    in.Text("name", r.deviceName, S::Name);
    in.Text("sn", r.serialNumber, S::SerialNumber);
    in.Number("rch", r.radioChannel, S::RadioChannel);
    in.Number("rsch", r.radioSubChannel, S::RadioSubChannel);
    in.Number("data", r.dataParameter, S::DataParameter);
    GiveCapabilities(r, NewestCapabilities(LT::Tarnbox));
    return kOk;
}

// A Zr30, qT7 or WLX9 file: all three read any of the three.
int ReadZr30FamilySection(LoggerFile& in, dev::DeviceRecord& r)
{
    if (!in.Names(LT::Zr30) && !in.Names(LT::QT7) && !in.Names(LT::WLX9))
        return kNotRecognised;
    in.Text("deviceid", r.deviceId, S::DeviceId);
    in.Text("name", r.deviceName, S::Name);
    in.Text("sn", r.serialNumber, S::SerialNumber);
    in.Trait();
    in.Number("wake", r.wakeInterval, S::Wake);
    in.Number("padc", r.adcRate, S::AdcRate);
    in.FiveValues("ports", r.ports, S::Ports);
    in.FiveValues("depth", r.depths, S::Depths);
    in.AdcCalibration("ADC15 slopes", "ADC15 offsets", r.adc15First, r.adc15Second, S::AdcCal15);
    in.AdcCalibration("ADC30 slopes", "ADC30 offsets", r.adc30First, r.adc30Second, S::AdcCal30);
    in.Text("VexaBuild", r.buildText, S::BuildText);
    in.Number("data", r.dataParameter, S::DataParameter);
    in.Number("rmode", r.radioMode, S::RadioMode);
    in.Number("rch", r.radioChannel, S::RadioChannel);
    in.Number("rsch", r.radioSubChannel, S::RadioSubChannel);
    in.Text("site", r.site, S::Site);
    in.Position("lat", r.latitude, S::Latitude, kMaxLatitude);
    in.Position("lon", r.longitude, S::Longitude, kMaxLongitude);
    in.Number("timezone", r.timeZone, S::TimeZone);
    in.Number("report", r.reportMode, S::ReportMode);
    in.Text("apn", r.apn, S::Apn);
    in.Text("user", r.apnUser, S::ApnUser);
    in.Text("passwd", r.apnPassword, S::ApnPassword);
    in.Text("host", r.host, S::Host);
    in.Text("authkey", r.authKey, S::AuthKey);
    in.Number("ipport", r.ipPort, S::IpPort);
    GiveCapabilities(r, kZr30FamilyFileCapabilities);
    return kOk;
}

// The logger settings a file tells, into `r`, with the flags of what it found.
int ReadLoggerSection(const SettingsText& file, uint8_t code, dev::DeviceRecord& r, uint32_t& flags)
{
    LoggerFile in(file, r);
    int rc = kOk;
    if (code == vexa::kZr3bType)
        rc = ReadZr3bSection(in, r);
    else if (code == vexa::kTarnboxType)
        rc = ReadTarnboxSection(in, r);
    else
        rc = ReadZr30FamilySection(in, r);
    flags = in.Flags();
    return rc;
}

// ---- instrument section ----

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

// True when the key holds a text; it is stored cut to the field's capacity.
template <std::size_t N>
bool TextInto(const SettingsText& file, const std::string& key, std::array<char, N>& field)
{
    const std::optional<std::string> v = file.Value(key);
    if (!v || v->empty())
        return false;
    Store(field, *v);
    return true;
}

// One setting of the setting table; true when the file held it.
bool ReadTableSetting(const SettingsText& file, const KeyRow& k, InstrumentSettings& settings)
{
    const SettingRow* row = SettingRowOf(k.bit);
    if (row->number != nullptr) {
        const std::optional<long> v = WholeNumber(file.Value(k.key));
        if (v)
            settings.*(row->number) = *v;
        return v.has_value();
    }
    const std::optional<std::string> v = file.Value(k.key);
    if (!v || v->empty())
        return false;
    const TextSlot slot = row->text(settings);
    const std::size_t chars = std::min(row->chars, slot.size - 1);
    const std::size_t length = std::min(v->size(), chars);
    std::memcpy(slot.data, v->data(), length);
    slot.data[length] = '\0';
    return true;
}

uint32_t ReadTableSettings(const SettingsText& file, uint32_t wanted, InstrumentSettings& settings)
{
    uint32_t flags = 0;
    for (const KeyRow& k : kInstrumentKeys)
        if ((wanted & k.bit) != 0 && ReadTableSetting(file, k, settings))
            flags |= k.bit;
    return flags;
}

// "p" is kept under fvals; a Hygrel SVX keeps pv and c76 with it under uvals and calprefs.
bool ReadP(const SettingsText& file, uint8_t code, InstrumentSettings& s)
{
    bool any = TextInto(file, "fvals", s.fvals);
    if (code == vexa::kHygrelSvxType) {
        any = TextInto(file, "uvals", s.uvals) || any;
        any = TextInto(file, "calprefs", s.calPrefs) || any;
    }
    return any;
}

// hadj and tau count only together.
bool ReadHadjTau(const SettingsText& file, InstrumentSettings& s)
{
    const std::optional<long> tau = WholeNumber(file.Value("tau"));
    if (!tau || !TextInto(file, "hadj", s.hadj))
        return false;
    s.tau = *tau;
    return true;
}

bool ReadLaser(const SettingsText& file, InstrumentSettings& s)
{
    bool any = false;
    for (std::size_t i = 0; i < kLaserSlots; ++i)
        any = TextInto(file, RecordKey("cal", static_cast<int>(i) + kLaserKeyBase), s.cal[i]) || any;
    return any;
}

// Calibration records up to the first missing one.
bool ReadCalibration(const SettingsText& file, InstrumentSettings& s)
{
    std::size_t i = 0;
    while (i < kCalSlots && TextInto(file, RecordKey("cal", static_cast<int>(i)), s.cal[i]))
        ++i;
    return i > 0;
}

// The settings kept under more than one key or in record slots.
uint32_t ReadCompoundSettings(const SettingsText& file, uint32_t wanted, uint8_t code, InstrumentSettings& s)
{
    uint32_t flags = 0;
    if ((wanted & Inst::P) != 0 && ReadP(file, code, s))
        flags |= Inst::P;
    if ((wanted & Inst::HadjTau) != 0 && ReadHadjTau(file, s))
        flags |= Inst::HadjTau;
    if ((wanted & Inst::Laser) != 0 && ReadLaser(file, s))
        flags |= Inst::Laser;
    if ((wanted & Inst::Calibration) != 0 && ReadCalibration(file, s))
        flags |= Inst::Calibration;
    return flags;
}

int FileOpenError(int err)
{
    if (err == ENOENT)
        return vexa::dp::kFileNotFound;
    if (err == EACCES || err == EPERM)
        return vexa::dp::kFileAccessDenied;
    if (err == EBADF)
        return vexa::dp::kFileBadHandle;
    return vexa::dp::NegatedSystemError(err);
}

}  // namespace

int Vexa_protocol::ReadSettingsFileText(const char* path, std::string& text)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return FileOpenError(errno);
    char chunk[kReadChunkBytes];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (text.size() + n > kMaxSettingsFileBytes) {
            std::fclose(f);
            VP_FAIL("ReadInfoFile found %s far too large for a settings file", path);
            return vexa::status::kOutOfMemory;
        }
        text.append(chunk, n);
    }
    const int readError = std::ferror(f) != 0 ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(f);
    if (readError != 0) {
        VP_FAIL("ReadInfoFile got error %d reading %s", readError, path);
        return -readError;
    }
    return kOk;
}

int Vexa_protocol::ReadLoggerFile(const SettingsText& file, std::optional<uint32_t> saved)
{
    dev::DeviceRecord r = loggerRecord_;
    uint32_t flags = 0;
    const int rc = ReadLoggerSection(file, typeCode_, r, flags);
    if (rc < 0)
        return rc;
    if (saved)
        flags &= *saved;
    // A radio sub-channel tells that a radio is fitted: the trait is known then.
    if ((flags & S::RadioSubChannel) != 0) {
        flags |= S::Trait;
        r.trait = typeCode_ == vexa::kTarnboxType ? kRadioFittedTrait : (r.trait | kRadioFittedTrait);
    }
    r.settingsPresent = flags;
    loggerRecord_ = r;
    savedFlags_ = flags;
    return kOk;
}

int Vexa_protocol::ReadSensorFile(const SettingsText& file)
{
    if (!file.HasLine(TypeLine("Digital Sensor")))
        return kNotRecognised;
    if (const std::optional<long> a = WholeNumber(file.Value("addressInt")); a && *a > 0 && *a < 0x7F)
        sdi_.SetAddress(static_cast<char>(*a));
    sdi_.SetCalX4(file.Value("calibration").value_or(std::string()));
    sdi_.SetCalXa(file.Value("calibration2").value_or(std::string()));
    sdi_.SetSerialNumber(file.Value("sn").value_or(std::string()));
    sdi_.SetCalXg(file.Value("calibration3").value_or(std::string()), file.Value("hasXg") == std::string("1"));
    if (const std::optional<long> t = WholeNumber(file.Value("sensorType")); t && *t > 0 && *t < 256)
        sdi_.SetSensorType(static_cast<uint8_t>(*t), file.Value("numericType") == std::string("1"));
    return kOk;
}

// An empty list counts as read when the file tells its flags: it was captured empty.
uint32_t Vexa_protocol::ReadRecordLists(std::string_view text, uint32_t wanted, bool flagsSaved)
{
    uint32_t flags = 0;
    if ((wanted & Inst::Users) != 0) {
        const int rc = GetRecords_File(&users_, kUserRecords, text);
        if (rc > 0 || (rc == vexa::dp::kNothingDone && flagsSaved))
            flags |= Inst::Users;
    }
    if ((wanted & Inst::Equations) != 0) {
        const int rc = GetRecords_File(&equations_, kEquations, text);
        if (rc > 0 || (rc == vexa::dp::kNothingDone && flagsSaved))
            flags |= Inst::Equations;
    }
    return flags;
}

int Vexa_protocol::ReadInstrumentFile(const SettingsText& file, std::string_view text, std::optional<uint32_t> saved)
{
    if (!file.HasLine(TypeLine(vexa::DeviceTypeAt(typeCode_).modelWord)))
        return kNotRecognised;
    ClearSettings();
    settings_.typeCode = typeCode_;
    // Files written before the flags were kept: every setting the type captures, where present.
    // A file never makes a device get a setting its type does not keep.
    const uint32_t capturable = vexa::RequestedSettings(typeCode_, INT32_MAX);
    const uint32_t wanted = saved ? (*saved & capturable) : capturable;
    uint32_t flags = ReadTableSettings(file, wanted, settings_);
    flags |= ReadCompoundSettings(file, wanted, typeCode_, settings_);
    flags |= ReadRecordLists(text, wanted, saved.has_value());
    // A file that tells what was captured holds all of it: one that lacks some was cut short at a
    // line end or edited, and restoring the rest would leave the device half set up.
    if (saved && (flags & wanted) != wanted) {
        VP_FAIL("ReadInfoFile: the settings file lacks settings it says were saved (%08X of %08X): damaged",
                static_cast<unsigned>(flags & wanted), static_cast<unsigned>(wanted));
        return kNotRecognised;
    }
    settingsFlags_ = flags;
    savedFlags_ = flags;
    return kOk;
}

int Vexa_protocol::ReadInfoFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return vexa::status::kMissingArgument;
    std::string text;
    if (const int rc = ReadSettingsFileText(path, text); rc < 0)
        return rc;
    if (!CheckHolds(text)) {
        VP_FAIL("ReadInfoFile found %s damaged: cut short or changed since it was written", path);
        return vexa::dp::kSettingsFileDamaged;
    }
    // A file of ours from before the check line: every line of it ends with its line end, and one
    // that stops inside a line was cut short (a full disk, a copy broken off): refused whole, not
    // restored in part. Text that is no settings file at all is refused below as not ours.
    if (text.rfind(kSettingsHeader, 0) == 0 && text.back() != '\n') {
        VP_FAIL("ReadInfoFile: %s ends inside a line: cut short", path);
        return vexa::dp::kSettingsFileDamaged;
    }
    const vexa::SettingsPath pathKind = vexa::DeviceTypeAt(typeCode_).capture.path;
    if (typeCode_ >= vexa::kDeviceTypes.size() || pathKind == vexa::SettingsPath::None)
        return vexa::status::kNotSupported;
    const SettingsText file(text);
    const std::optional<uint32_t> saved = HexFlags(file.Value(kSavedKey));
    switch (pathKind) {
    case vexa::SettingsPath::Logger:
        return ReadLoggerFile(file, saved);
    case vexa::SettingsPath::DigitalSensor:
        return ReadSensorFile(file);
    case vexa::SettingsPath::Instrument:
        return ReadInstrumentFile(file, text, saved);
    case vexa::SettingsPath::None:
        break;
    }
    return vexa::status::kNotSupported;
}
