// Identification, address, type, serial number, loader start, code check, save and restore.

#include "sdi12/VexaSDI12.h"

#include "device/NIMBO_Protocol.h"
#include "sdi12/SDILog.h"
#include "sdi12/SDIStatus.h"
#include "sdi12/SDIReplies.h"
#include "sdi12/SensorTables.h"
#include "serial/Timing.h"

#include <cstdio>

using namespace vexa::sdi12;
using namespace vexa::sdi;
using namespace vexa::status;
using vexa::device::StoreText;

namespace {

// "?B!" starts the sensor's loader at once: a short wait, and no second try.
constexpr uint32_t kInvokeAttempts = 1;
constexpr uint32_t kInvokeTimeoutMs = 1000;
// "]" opens the comm device's bridge to the sensor's loader, "P" connects to the loader.
constexpr char kBridgeOpen[] = "]";
constexpr char kLoaderConnect[] = "P";
constexpr uint32_t kLoaderBytePauseMs = 100;  // after each of the two

// Matches the text anywhere in the reply, not only after the address, and is case-sensitive.
bool Contains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

}  // namespace

int VexaSDI12::SDIGetSensorVersion()
{
    std::string reply;
    const int rc = Exchange("?I!", reply);
    if (rc < 0) {
        SDI_NOTE("SDIGetSensorVersion recieved error %i", rc);
        return rc;
    }
    // The info text is stored even when the reply cannot be read, so Info() then holds whatever
    // came after the address.
    const Identification id = ParseIdentification(reply);
    StoreText(info_, id.info);
    // On failure, address_ and sensorVersion_ keep their earlier values. On success the version
    // itself is returned, not kOk: for example, "345" at characters 17..19 returns 345.
    if (id.address == 0 || id.version < 0) {
        const std::string_view line = LineOf(reply);
        SDI_NOTE("SDIGetSensorVersion could not read an address and version in \"%.*s\"",
                 static_cast<int>(line.size()), line.data());
        return kNotRecognised;
    }
    address_ = id.address;
    sensorVersion_ = id.version;
    SDI_NOTE("SDIGetSensorVersion found sensor info: %s", info_.data());
    return sensorVersion_;
}

int VexaSDI12::SDISetSensorAddress(char address)
{
    // Only a digit or letter may go on the wire. Anything else is refused before any exchange.
    if (!IsSdiAddress(address)) {
        SDI_NOTE("SDISetSensorAddress didn't get a valid address (%d)", address);
        return kOutOfRange;
    }
    char command[8];
    // The command goes to address '0'. For 'b' it reads "0Ab!", which is five bytes with the
    // terminator.
    std::snprintf(command, sizeof command, "0A%c!", address);
    std::string reply;
    const int rc = Exchange(command, reply);
    if (rc < 0) {
        SDI_NOTE("SDISetSensorAddress recieved error %i", rc);
        return rc;
    }
    // The change counts only when the reply starts with the new address.
    if (!reply.empty() && reply[0] == address) {
        SDI_NOTE("SDISetSensorAddress successfully set sensor address to '%c'", address);
        return kOk;
    }
    SDI_NOTE("SDISetSensorAddress could not set sensor address to '%c'", address);
    return kNotRecognised;
}

int VexaSDI12::SDIGetSensorSN()
{
    std::string reply;
    const int rc = Exchange("?X#!", reply);
    if (rc < 0) {
        SDI_NOTE("SDIGetSensorSN recieved error %i looking for X#", rc);
        return rc;
    }
    // The field is overwritten even when the reply has nothing after the address, or when ValuesOf
    // marks it incomplete.
    StoreText(serialNumber_, ValuesOf(reply).text);
    if (serialNumber_[0] == '\0')
        return kNothingToDo;
    SDI_NOTE("SDIGetSensorSN found SN \"%s\"", serialNumber_.data());
    return kOk;
}

int VexaSDI12::SDISetSensorSN()
{
    // The serial number comes from SDIGetSensorSN or SetSerialNumber. An empty one is not sent.
    if (serialNumber_[0] == '\0') {
        SDI_NOTE("SDISetSensorSN didn't find a valid serial number");
        return kNothingToDo;
    }
    const WriteOutcome w = WriteConfirmed("?X#" + std::string(SerialNumber()) + "!");
    // A kSilent or kDeviceError outcome without a failed exchange is returned without a note.
    if (w.result == kOk)
        SDI_NOTE("SDISetSensorSN successfully set sensor serial number to \"%s\"", serialNumber_.data());
    else if (w.lastError < 0)
        SDI_NOTE("SDISetSensorSN recieved error %i setting serial number.", w.lastError);
    return w.result;
}

int VexaSDI12::SDIGetSensorType()
{
    std::string reply;
    const int rc = Exchange("?X8!", reply);
    if (rc < 0) {
        SDI_NOTE("SDIGetSensorType recieved error %i", rc);
        // An exchange failure is not passed on: the result is TypeFallback's kOk or kTypeUnknown.
        return TypeFallback();
    }
    const SensorTypeReply t = ParseSensorType(reply);
    if (!t.found) {
        const std::string_view line = LineOf(reply);
        SDI_NOTE("SDIGetSensorType could not read a sensor type in \"%.*s\"", static_cast<int>(line.size()),
                 line.data());
        return TypeFallback();
    }
    // The type and its form change only when the reply yields a usable type.
    numericType_ = t.numeric;
    sensorType_ = t.type;
    SDI_NOTE("SDIGetSensorType found sensor type as \"%u\"", sensorType_);
    return kOk;
}

// Sensors whose firmware has no "?X8!" tell their type by the model in their identification.
int VexaSDI12::TypeFallback()
{
    struct ModelType {
        const char* model;
        uint8_t type;
    };
    // Each model has trailing blanks and may appear anywhere in the info. The first match in table
    // order wins.
    static constexpr ModelType kModels[] = {{"Q7E   ", 'z'}, {"NB-QM ", '}'}, {"NB-QE ", 127}};

    // Cleared first, so a failed match leaves no type from earlier.
    sensorType_ = 0;
    numericType_ = false;
    // The identification is fetched only when no info is saved, and its result is ignored. A
    // failed fetch leaves the info empty, so no model matches.
    if (info_[0] == '\0')
        SDIGetSensorVersion();
    const std::string_view info = Info();
    for (const ModelType& m : kModels) {
        if (info.find(m.model) != std::string_view::npos) {
            sensorType_ = m.type;
            break;
        }
    }
    if (sensorType_ == 0) {
        SDI_NOTE("SDIGetSensorType couldn't detirmine sensor type");
        return kTypeUnknown;
    }
    SDI_NOTE("SDIGetSensorType found sensor type as \"%u\"", sensorType_);
    return kOk;
}

int VexaSDI12::SDISetSensorType(uint32_t type)
{
    if (type == 0 || type == 255) {
        SDI_NOTE("SDISetSensorType didn't get a valid sensor type (%u)", type);
        return kOutOfRange;
    }
    // A family code needs the sensor's own type to be known first, as from SDIGetSensorType. The
    // sensor's type is then written back unchanged. For example, 261 with sensorType_ 'y' sends
    // "?X9 y!". With sensorType_ 0, IsFamilyMember refuses.
    if (const SensorFamily* family = SensorFamilyOf(type)) {
        if (!IsFamilyMember(*family, sensorType_)) {
            SDI_NOTE("SDISetSensorType didn't get a valid %.*s Sensor type (%u)", static_cast<int>(family->word.size()),
                     family->word.data(), type);
            return kNotRecognised;
        }
        type = sensorType_;
    }
    // A type is one byte, and as a letter a printable one: anything else cannot go on the wire.
    const bool asLetter = !numericType_;
    // For example, 300 is refused as neither a family nor a byte. As a letter, only 0x21..0x7F
    // pass.
    if (type > 255 || (asLetter && (type <= ' ' || type > 0x7F))) {
        SDI_NOTE("SDISetSensorType didn't get a valid sensor type (%u)", type);
        return kOutOfRange;
    }
    char command[16];
    if (asLetter)
        std::snprintf(command, sizeof command, "?X9 %c!", static_cast<char>(type));
    else
        std::snprintf(command, sizeof command, "?X9 %u!", type);
    std::string reply;
    const int rc = Exchange(command, reply);
    if (rc < 0) {
        SDI_NOTE("SDISetSensorType recieved error %i", rc);
        return rc;
    }
    // A single exchange decides: there is no repeat as in WriteConfirmed.
    if (Contains(reply, "OK")) {
        SDI_NOTE("SDISetSensorType successfully set sensor type to \"%u\"", type);
        return kOk;
    }
    SDI_NOTE("SDISetSensorType could not set sensor type to \"%u\"", type);
    return kNotRecognised;
}

int VexaSDI12::SDIInvokeVexaBSL()
{
    if (device_ == nullptr)
        return kMissingArgument;
    // The caller's timing is saved and restored before any return, so the short settings apply to
    // "?B!" alone.
    const uint32_t attempts = attempts_;
    const uint32_t timeoutMs = timeoutMs_;
    attempts_ = kInvokeAttempts;
    timeoutMs_ = kInvokeTimeoutMs;
    std::string reply;
    Exchange("?B!", reply);  // a sensor already on its way into the loader may not answer
    attempts_ = attempts;
    timeoutMs_ = timeoutMs;
    // Only "No BSL" stops here. A missing or failed reply still goes on to the bridge bytes.
    if (Contains(reply, "No BSL")) {
        SDI_NOTE("SDIInvokeVexaBSL: sensor reported a missing VexaBSL");
        return kNoLoader;
    }
    // "]" must precede "P": the bridge is opened before the loader is connected.
    for (const char* byte : {kBridgeOpen, kLoaderConnect}) {
        const int rc = device_->DSWrite(byte, 1);
        if (rc < 0) {
            SDI_NOTE("SDIInvokeVexaBSL got unexpected response (%d) from DCommWrite", rc);
            return rc;
        }
        DSSleep(kLoaderBytePauseMs);
    }
    return kOk;
}

int VexaSDI12::SDICheckBinary()
{
    std::string reply;
    const int rc = Exchange("?post!", reply);
    if (rc < 0) {
        SDI_NOTE("SDICheckBinary recieved error %i", rc);
        return rc;
    }
    // When a reply holds both phrases, "Code Good" wins.
    if (Contains(reply, "Code Good")) {
        SDI_NOTE("SDICheckBinary found good firmware");
        return kOk;
    }
    if (Contains(reply, "Code Corrupt")) {
        SDI_NOTE("SDICheckBinary found corrupt firmware");
        return kCodeCorrupt;
    }
    SDI_NOTE("SDICheckBinary unable to check firmware");
    return kNoVerdict;
}

int VexaSDI12::SDISaveSensorInfo()
{
    // Everything is cleared first, so a failure part way leaves no description from a sensor read
    // earlier.
    StoreText(info_, "");
    StoreText(calX4_, "");
    StoreText(calXa_, "");
    StoreText(calXg_, "");
    StoreText(serialNumber_, "");
    hasXg_ = false;
    sensorVersion_ = 0;
    address_ = '0';
    sensorType_ = 0;
    numericType_ = false;

    // The identification comes first. It fills info_ for TypeFallback and the version for the
    // OldX4 check below. A failure ends the save.
    int rc = SDIGetSensorVersion();
    if (rc < 0)
        return rc;
    SDIGetSensorType();  // an unknown type still lets the update go on
    SDIGetSensorSN();    // a sensor may have no serial number
    // This is read after the type, since the type groups steer which calibration parts are read.
    rc = SDIGetSensorCalibration();
    if (rc < 0)
        return rc;
    // For example, type 'u' at version 335 is converted, while at 340 it is not.
    if (InTypeGroup(TypeGroup::OldX4, sensorType_) && sensorVersion_ < kOldX4BelowVersion) {
        rc = SDIConvertCalibration();
        if (rc < 0)
            return rc;
    }
    return kOk;
}

int VexaSDI12::SDIRestoreSensorInfo()
{
    SDISetSensorSN();  // a sensor that refuses its serial number still gets address and calibration
    // The address and calibration are both attempted whatever the serial number or address step
    // returned.
    const int address = SDISetSensorAddress(address_);
    const int calibration = SDISetSensorCalibration(nullptr);
    // A calibration failure is reported ahead of an address failure.
    if (calibration < 0)
        return calibration;
    if (address < 0)
        return address;
    return kOk;
}
