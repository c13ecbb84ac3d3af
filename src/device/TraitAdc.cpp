// The logger's hardware options (trait) and its ADC calibration factors.

#include "device/AnswerScan.h"
#include "device/DeviceLog.h"
#include "device/NIMBOStatus.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

#include <cstdio>

using namespace vexa::device;
using namespace vexa::nimbo;
using namespace vexa::status;

namespace {

// Size of the answer buffer used for every ADC calibration exchange, reads and writes alike.
constexpr int kAdcAnswerSize = 128;
// The trait reported when a logger is taken to have a radio: the Known bit plus the Radio bit.
constexpr uint32_t kTraitWithRadio = Trait::Known | Trait::Radio;
constexpr int kAdcValues = 11;    // five factor pairs, interleaved, and the check value
constexpr int kAdcPairValues = 3;  // one factor pair and the check value

}  // namespace

// Reads or writes the trait through *trait. A write sends the low byte inverted; a read either
// asks the logger with the same inversion or works the trait out from the logger type, its
// capabilities and its radio.
int NIMBO_Protocol::TraitCommand(uint32_t* trait, Direction direction)
{
    if (trait == nullptr)
        return kMissingArgument;
    if (direction != Direction::Read && direction != Direction::Write)
        return kOutOfRange;
    std::string a;
    int elapsed = 0;
    int rc = 0;
    if (direction == Direction::Write) {
        if ((record_.capabilities & Capability::SiteAndDepths) == 0)
            return kNotWritable;
        char command[32];
        // The logger holds the trait inverted, so a trait of 3 goes out as "set -trait 252"; bits
        // above the low byte are not sent.
        std::snprintf(command, sizeof command, "set -trait %d\r", static_cast<int>(255 - (*trait & 0xFF)));
        rc = Exchange(command, '>', kSettingTimeoutMs, kSettingAnswerSize, a, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(a, false) ? kOk : kNotRecognised;
        if (rc > 0) {
            NIMBO_NOTE("TraitCommand set trait to %d (%d ms)", static_cast<int>(*trait), elapsed);
            return kOk;
        }
        NIMBO_FAIL("TraitCommand failed with error %d (%d ms)", rc, elapsed);
        return rc;
    }

    // A Tarnbox is always reported as having a radio, without asking the logger.
    if (record_.loggerType == LoggerType::Tarnbox) {
        *trait = kTraitWithRadio;
        NIMBO_NOTE("TraitCommand: set trait to %d for Tarnbox", static_cast<int>(*trait));
        return kOk;
    }
    if ((record_.capabilities & Capability::NativeTrait) != 0) {
        rc = Exchange("get -trait\r", '>', kSettingTimeoutMs, kSettingAnswerSize, a, elapsed);
        if (rc >= 0) {
            int32_t reported = 0;
            // Only an integer from 0 to 255 is accepted; 252 comes back as 3 with Known added, and
            // anything else gives kNotRecognised.
            if (ScanInt(a, reported) && reported >= 0 && reported <= 255) {
                *trait = static_cast<uint32_t>(255 - reported) | Trait::Known;
                NIMBO_NOTE("TraitCommand: found %d (%d ms)", static_cast<int>(*trait), elapsed);
                return kOk;
            }
            rc = kNotRecognised;
        }
        NIMBO_FAIL("TraitCommand failed with error %d (%d ms)", rc, elapsed);
        return rc;
    }
    // Without the RadioParameters capability the trait is just Known.
    if ((record_.capabilities & Capability::RadioParameters) == 0) {
        *trait = Trait::Known;  // no radio support, nothing else to know
        return kOk;
    }
    // Over a radio link the link itself shows there is a radio.
    if (OverRadio()) {
        *trait = kTraitWithRadio;
        NIMBO_NOTE("TraitCommand (emulated): knows %d", static_cast<int>(*trait));
        return kOk;
    }
    // Without a trait command: a logger whose radio tells its version has one.
    uint32_t flags = Setting::RadioVersion;
    TextField<9> version{};
    rc = MSRadioCommand(nullptr, nullptr, &version, Direction::Read, &flags);
    // kNoRadio is not an error here; the trait then depends only on whether MSRadioCommand left
    // RadioVersion set in flags.
    if (rc < 0 && rc != kNoRadio) {
        NIMBO_FAIL("TraitCommand failed with error %d (%d ms)", rc, elapsed);
        return rc;
    }
    *trait = (flags & Setting::RadioVersion) != 0 ? kTraitWithRadio : Trait::Known;
    NIMBO_NOTE("TraitCommand (emulated): found %d", static_cast<int>(*trait));
    return kOk;
}

// Reads or writes the -adc30 or -adc15 factors, as five first/second pairs or, with
// AdcCalibrationOnePair, as one pair, each followed by a check value.
int NIMBO_Protocol::ADCcalCommand(AdcCalibration which, Bytes5* first, Bytes5* second, Direction direction)
{
    if (first == nullptr || second == nullptr)
        return kMissingArgument;
    if ((which != AdcCalibration::Adc30 && which != AdcCalibration::Adc15) || (direction != Direction::Read && direction != Direction::Write))
        return kOutOfRange;
    const char* name = which == AdcCalibration::Adc30 ? "-adc30" : "-adc15";
    if ((record_.capabilities & Capability::AdcCalibration) == 0)
        return kCapabilityMissing;
    const bool onePair = (record_.capabilities & Capability::AdcCalibrationOnePair) != 0;
    Bytes5& f = *first;
    Bytes5& s = *second;
    // The check is the sum of the pairs modulo 256, for example f[0]=100 and s[0]=200 give 300 %
    // 256 = 44. In one-pair mode entries 1 to 4 are left out of the sum.
    auto checkOf = [&] {
        unsigned sum = 0;
        for (std::size_t i = 0; i < 5; ++i)
            sum += onePair && i > 0 ? 0u : static_cast<unsigned>(f[i]) + s[i];
        return sum % 256;
    };
    std::string a;
    int elapsed = 0;
    int rc = 0;
    char command[96];
    if (direction == Direction::Write) {
        const unsigned check = checkOf();
        // One-pair mode sends only f[0], s[0] and the check, so the command carries 3 values
        // instead of 11.
        if (onePair)
            std::snprintf(command, sizeof command, "set %s %u %u %u\r", name, f[0], s[0], check);
        else
            std::snprintf(command, sizeof command, "set %s %u %u %u %u %u %u %u %u %u %u %u\r", name, f[0], s[0],
                          f[1], s[1], f[2], s[2], f[3], s[3], f[4], s[4], check);
        rc = Exchange(command, '>', kSettingTimeoutMs, kAdcAnswerSize, a, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(a, false) ? kOk : kNotRecognised;
        if (rc > 0) {
            NIMBO_NOTE("ADCcalCommand set %s %u %u %u %u %u %u %u %u %u %u %u (%d ms)", name, f[0], s[0], f[1], s[1],
                       f[2], s[2], f[3], s[3], f[4], s[4], check, elapsed);
            return kOk;
        }
        NIMBO_FAIL("ADCcalCommand (%s) failed with error %d (%d ms)", name, rc, elapsed);
        return rc;
    }

    std::snprintf(command, sizeof command, "get %s\r", name);
    rc = Exchange(command, '>', kSettingTimeoutMs, kAdcAnswerSize, a, elapsed);
    if (rc < 0) {
        NIMBO_FAIL("ADCcalCommand (%s) failed with error %d (%d ms)", name, rc, elapsed);
        return rc;
    }
    uint32_t values[kAdcValues] = {};
    const int expected = onePair ? kAdcPairValues : kAdcValues;
    // The count must match exactly: 3 values in one-pair mode, otherwise 11. More or fewer is
    // kNotRecognised, and first and second are left untouched.
    const int count = ScanUnsigneds(a, values, kAdcValues);
    if (count != expected) {
        NIMBO_NOTE("ADCcalCommand only found %d of %d cal %s factors (%d ms)", count, expected, name, elapsed);
        NIMBO_FAIL("ADCcalCommand (%s) failed with error %d (%d ms)", name, kNotRecognised, elapsed);
        return kNotRecognised;
    }
    bool valid = true;
    // A value of 0, or of 255 and above, marks the set as not valid. It is still stored, clamped
    // to 0 or 255, so the caller sees what came back.
    auto store = [&valid](uint32_t v) -> uint8_t {
        if (v == 0 || v >= 255) {
            valid = false;
            return v == 0 ? 0 : 255;
        }
        return static_cast<uint8_t>(v);
    };
    const int pairs = onePair ? 1 : 5;
    // The answer interleaves f0 s0 f1 s1 and so on. In one-pair mode only f[0] and s[0] are
    // overwritten, and the rest keep the caller's contents, which checkOf ignores.
    for (int i = 0; i < pairs; ++i) {
        f[static_cast<std::size_t>(i)] = store(values[2 * i]);
        s[static_cast<std::size_t>(i)] = store(values[2 * i + 1]);
    }
    // The check is the last scanned value: index 2 in one-pair mode, otherwise 10.
    const uint32_t check = values[expected - 1];
    if (check != checkOf())
        valid = false;
    NIMBO_NOTE("ADCcalCommand found (%s) %s %u %u %u %u %u %u %u %u %u %u %u (%d ms)", valid ? "valid" : "not valid",
               name, f[0], s[0], f[1], s[1], f[2], s[2], f[3], s[3], f[4], s[4], check, elapsed);
    // Even with kCalibrationNotValid, the factors read have already been written into first and
    // second.
    return valid ? kOk : kCalibrationNotValid;
}
