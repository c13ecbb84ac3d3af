// Calibration of a sensor: X4 (written back with X5), Xa (written back with Xb) and Xg, steered
// by the type groups of the sensor type.

#include "sdi12/VexaSDI12.h"

#include "sdi12/SDILog.h"
#include "sdi12/SDIStatus.h"
#include "sdi12/SDIReplies.h"
#include "sdi12/SensorTables.h"

#include <cstring>

using namespace vexa::sdi12;
using namespace vexa::sdi;
using namespace vexa::status;
using vexa::device::StoreText;

namespace {

// "?!" before the first calibration read gets a sleepy sensor's attention.
constexpr int kAttentionQueries = 3;
// A received Xa shorter than this holds no calibration.
constexpr std::size_t kShortestXaReply = 9;

}  // namespace

// Reads X4 for every type outside the no-calibration group, then Xa and Xg as the type's groups
// ask. It returns the X4 Exchange failure, kNotRecognised for an X4 without its carriage return,
// or a must-read Xa failure; otherwise kOk, since Xg never fails the call.
int VexaSDI12::SDIGetSensorCalibration()
{
    if (InTypeGroup(TypeGroup::NoCalibration, sensorType_)) {
        SDI_NOTE("SDIGetSensorCalibration no calibration for version RG-8");
        return kNothingToDo;
    }
    std::string reply;
    int rc = 0;
    // Up to three tries, ending once Exchange returns a positive value, so a zero result is tried
    // again. A failure here is only logged and X4 is read regardless.
    for (int i = 0; i < kAttentionQueries && rc <= 0; ++i)
        rc = Exchange("?!", reply);
    if (rc < 0)
        SDI_NOTE("SDIGetSensorCalibration \"attention sequence\" recieved error %i", rc);

    rc = Exchange("?X4!", reply);
    if (rc < 0) {
        SDI_NOTE("SDIGetSensorCalibration recieved error %i looking for X4", rc);
        return rc;
    }
    // The fix edits the raw reply before ValuesOf strips the address, so the stored X4 already
    // holds "+0" for each lone "-1" field.
    if (InTypeGroup(TypeGroup::X4SignFix, sensorType_) && FixX4Sign(reply))
        SDI_NOTE("SDIGetSensorCalibration updated X4 to remove '-1'");
    // A calibration cut short would be written back cut short after the update.
    const Values x4 = ValuesOf(reply);
    if (!x4.complete) {
        SDI_NOTE("SDIGetSensorCalibration got an incomplete X4 \"%s\"", reply.c_str());
        return kNotRecognised;
    }
    // X4 is kept before Xa is read, so a later Xa failure returns a negative code with the new X4
    // already stored.
    StoreText(calX4_, x4.text);
    SDI_NOTE("SDIGetSensorCalibration found calibration X4 \"%s\"", calX4_.data());

    if (InTypeGroup(TypeGroup::HasXa, sensorType_)) {
        rc = ReadXa();
        if (rc < 0)
            return rc;
    }
    // ReadXg's only outcome is hasXg_, which decides whether SDISetSensorCalibration writes Xg.
    if (InTypeGroup(TypeGroup::HasXg, sensorType_))
        ReadXg();
    return kOk;
}

// Fails only for must-read types; for the others a failed or unterminated read is cleared and rc
// made negative, so the table default below, when one exists, is taken. With no default row an
// empty calXa_ is stored, which later stops the Xb write.
int VexaSDI12::ReadXa()
{
    std::string reply;
    int rc = Exchange("?Xa!", reply);
    if (rc < 0) {
        SDI_NOTE("SDIGetSensorCalibration recieved error %i looking for Xa", rc);
        if (InTypeGroup(TypeGroup::XaMustRead, sensorType_))
            return rc;
        reply.clear();
    } else if (!ValuesOf(reply).complete) {
        SDI_NOTE("SDIGetSensorCalibration got an incomplete Xa \"%s\"", reply.c_str());
        if (InTypeGroup(TypeGroup::XaMustRead, sensorType_))
            return kNotRecognised;
        reply.clear();
        rc = kNotRecognised;
    }
    bool set = false;
    // Example: "0 1\r" is complete but shorter than nine characters, so the default replaces it;
    // the default then goes through ValuesOf, which drops its first character as it does an
    // address.
    if (const XaDefaultRow* d = XaDefaultOf(sensorType_, sensorVersion_)) {
        // An old default in a firmware range with a newer one is the factory value, not a calibration.
        if (rc < 0 || reply.size() < kShortestXaReply || (d->replacesOldDefault && IsOldXaDefault(reply))) {
            reply = d->value;
            set = true;
        }
    }
    StoreText(calXa_, ValuesOf(reply).text);
    SDI_NOTE("SDIGetSensorCalibration %s calibration Xa \"%s\"", set ? "set" : "found", calXa_.data());
    return kOk;
}

void VexaSDI12::ReadXg()
{
    std::string reply;
    // Cleared first so an Xg from an earlier read is not written back after this one fails; each
    // early return leaves calXg_ unchanged.
    hasXg_ = false;
    const int rc = Exchange("?Xg!", reply);
    if (rc < 0) {
        SDI_NOTE("SDIGetSensorCalibration recieved error %i looking for Xg", rc);
        return;
    }
    if (reply.find("ERROR") != std::string::npos) {
        SDI_NOTE("SDIGetSensorCalibration recieved \"ERROR\" response looking for Xg");
        return;
    }
    const Values xg = ValuesOf(reply);
    if (!xg.complete) {
        SDI_NOTE("SDIGetSensorCalibration got an incomplete Xg \"%s\"", reply.c_str());
        return;
    }
    hasXg_ = true;
    StoreText(calXg_, xg.text);
    SDI_NOTE("SDIGetSensorCalibration found calibration Xg \"%s\"", calXg_.data());
}

// Works on the stored X4 in place, so it must follow SDIGetSensorCalibration. A converted X4 has
// six numbers, so a second call fails the nine-number read and returns kNotRecognised with X4
// unchanged.
int VexaSDI12::SDIConvertCalibration()
{
    if (sensorVersion_ >= kOldX4BelowVersion)
        return kNothingToDo;
    // Zeros in place of an unreadable calibration would erase the sensor's calibration on restore.
    const std::optional<std::string> converted = ConvertOldX4(CalX4());
    if (!converted) {
        SDI_NOTE("SDIConvertCalibration could not convert X4 \"%s\"", calX4_.data());
        return kNotRecognised;
    }
    StoreText(calX4_, *converted);
    SDI_NOTE("SDIConvertCalibration converted X4 to \"%s\"", calX4_.data());
    return kOk;
}

int VexaSDI12::SDISetSensorCalibration(const char* x5)
{
    if (InTypeGroup(TypeGroup::NoCalibration, sensorType_)) {
        SDI_NOTE("SDISetSensorCalibration skipped RG-8");
        return kNothingToDo;
    }
    // A null x5 writes back the X4 read from the sensor.
    const std::string value = x5 != nullptr ? std::string(x5) : std::string(CalX4());
    if (value.empty()) {
        SDI_NOTE("SDISetSensorCalibration doesn't have a valid X5 calibration string");
        return kNothingToDo;
    }
    if (value.size() > kCalibrationCapacity) {
        SDI_NOTE("SDISetSensorCalibration got an X5 calibration longer than %zu characters", kCalibrationCapacity);
        return kOutOfRange;
    }

    // One result over the steps: a confirmed step makes it 1 unless an earlier one failed; a
    // failed step's code replaces it.
    int result = kNothingToDo;
    // Example: a confirmed X5 makes result kOk, a failing Xb replaces it with its code, and a
    // confirmed Xg leaves that failure since result is already negative.
    auto combine = [&result](const WriteOutcome& w) {
        if (w.result == kOk && result >= 0)
            result = kOk;
        else if (w.result < 0)
            result = w.result;
    };

    // "1.0 2.0" is sent as "?X51.0 2.0!".
    WriteOutcome w = WriteConfirmed("?X5" + value + "!");
    if (w.result == kOk)
        SDI_NOTE("SDISetSensorCalibration successfully set sensor X5 calibration to \"%s\"", value.c_str());
    else if (w.lastError < 0)
        SDI_NOTE("SDISetSensorCalibration recieved error %i for X5", w.lastError);
    combine(w);

    if (InTypeGroup(TypeGroup::WritesXb, sensorType_)) {
        if (calXa_[0] == '\0') {
            // An empty Xb would clear the sensor's Xa.
            SDI_NOTE("SDISetSensorCalibration doesn't have a valid Xb calibration string");
        } else {
            w = WriteConfirmed("?Xb" + std::string(CalXa()) + "!");
            if (w.result == kOk)
                SDI_NOTE("SDISetSensorCalibration successfully set sensor Xb calibration to \"%s\"", calXa_.data());
            else if (w.lastError < 0)
                SDI_NOTE("SDISetSensorCalibration recieved error %i for Xb", w.lastError);
            combine(w);
        }
    }
    // hasXg_ is set only by a ReadXg that got a complete reply without "ERROR".
    if (InTypeGroup(TypeGroup::HasXg, sensorType_) && hasXg_) {
        w = WriteConfirmed("?Xg" + std::string(CalXg()) + "!");
        if (w.result == kOk)
            SDI_NOTE("SDISetSensorCalibration successfully set sensor Xg calibration to \"%s\"", calXg_.data());
        else if (w.lastError < 0)
            SDI_NOTE("SDISetSensorCalibration recieved error %i for Xg", w.lastError);
        combine(w);
    }
    if (result != 1)
        SDI_NOTE("SDISetSensorCalibration did not set sensor calibration");
    return result;
}
