// Settings of five values, one per sensor port (port kinds and depths), and the logger's position.

#include "device/AnswerScan.h"
#include "device/DeviceLog.h"
#include "device/NIMBOStatus.h"
#include "device/NIMBO_Protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace vexa::device;
using namespace vexa::nimbo;
using namespace vexa::status;

namespace {

constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;
constexpr uint8_t kUnknownDepth = 255;
constexpr uint8_t kUnusedPort = 0;

}  // namespace

int NIMBO_Protocol::FiveValues(const char* name, const char* get, const char* setPrefix, bool capable,
                               uint8_t missingValue, Bytes5* values, Direction direction)
{
    if (values == nullptr)
        return kMissingArgument;
    if (direction != Direction::Read && direction != Direction::Write)
        return kOutOfRange;
    const bool depths = std::strcmp(name, "DepthCommand") == 0;
    if (!capable) {
        if (direction == Direction::Read)
            values->fill(missingValue);
        return kCapabilityMissing;
    }
    std::string answer;
    int elapsed = 0;
    int rc = 0;
    const Bytes5& v = *values;
    if (direction == Direction::Write) {
        char command[64];
        std::snprintf(command, sizeof command, "%s%d %d %d %d %d\r", setPrefix, v[0], v[1], v[2], v[3], v[4]);
        rc = Exchange(command, '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(answer, false) ? kOk : kNotRecognised;
        if (rc > 0) {
            if (depths)
                NIMBO_NOTE("DepthCommand set depths to %d %d %d %d %d (%d ms)", v[0], v[1], v[2], v[3], v[4], elapsed);
            else
                NIMBO_NOTE("PortsCommand set ports to %d %d %d %d %d (%d ms)", v[0], v[1], v[2], v[3], v[4], elapsed);
            return kOk;
        }
    } else {
        rc = Exchange(get, '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0) {
            int32_t read[5] = {};
            const int count = ScanInts(answer, read, 5);
            if (count == 5) {
                for (std::size_t i = 0; i < 5; ++i)
                    (*values)[i] = static_cast<uint8_t>(std::clamp<int32_t>(read[i], 0, 255));
                if (depths)
                    NIMBO_NOTE("DepthCommand: depths are %d %d %d %d %d (%d ms)", v[0], v[1], v[2], v[3], v[4], elapsed);
                else
                    NIMBO_NOTE("PortsCommand: ports are %d %d %d %d %d (%d ms)", v[0], v[1], v[2], v[3], v[4], elapsed);
                return kOk;
            }
            if (depths)
                NIMBO_NOTE("DepthCommand only found %d of %d port depths (%d ms)", count, 5, elapsed);
            else
                NIMBO_NOTE("PortsCommand only found %d of %d ports (%d ms)", count, 5, elapsed);
            rc = kNotRecognised;
        }
    }
    NIMBO_FAIL("%s failed with error %d (%d ms)", name, rc, elapsed);
    return rc;
}

int NIMBO_Protocol::DepthCommand(Bytes5* depths, Direction direction)
{
    return FiveValues("DepthCommand", "get -depth\r", "set -depth ", Capable(Capability::SiteAndDepths, false), kUnknownDepth,
                      depths, direction);
}

int NIMBO_Protocol::PortsCommand(Bytes5* ports, Direction direction)
{
    return FiveValues("PortsCommand", "get -ports\r", "set -ports ", Capable(Capability::Ports, false), kUnusedPort, ports,
                      direction);
}

int NIMBO_Protocol::PositionCommand(Axis axis, double* degrees, Direction direction)
{
    const bool latitude = axis == Axis::Latitude;
    const char* name = latitude ? "LatitudeCommand" : "LongitudeCommand";
    if (degrees == nullptr)
        return kMissingArgument;
    if (direction != Direction::Read && direction != Direction::Write)
        return kOutOfRange;
    if (!Capable(Capability::Position, false))
        return kCapabilityMissing;
    const double limit = latitude ? kMaxLatitude : kMaxLongitude;
    std::string answer;
    int elapsed = 0;
    int rc = 0;
    if (direction == Direction::Write) {
        if (!std::isfinite(*degrees) || std::fabs(*degrees) > limit) {
            NIMBO_FAIL("%s failed with error %d (%d ms)", name, kOutOfRange, 0);
            return kOutOfRange;
        }
        char command[48];
        // No value clears the position on the logger.
        if (*degrees != 0)
            std::snprintf(command, sizeof command, "%s%+.5f\r", latitude ? "set -lat " : "set -long ", *degrees);
        else
            std::snprintf(command, sizeof command, "%s\r", latitude ? "set -lat " : "set -long ");
        rc = Exchange(command, '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(answer, false) ? kOk : kNotRecognised;
        if (rc > 0) {
            if (latitude)
                NIMBO_NOTE("LatitudeCommand set latitude to %+.5f (%d ms)", *degrees, elapsed);
            else
                NIMBO_NOTE("LongitudeCommand set longitude to %+.5f (%d ms)", *degrees, elapsed);
            return kOk;
        }
    } else {
        rc = Exchange(latitude ? "get -lat\r" : "get -long\r", '>', kSettingTimeoutMs, kSettingAnswerSize, answer,
                      elapsed);
        if (rc >= 0) {
            double value = 0;
            if (ScanDouble(answer, value) && std::fabs(value) <= limit) {
                *degrees = value;
                if (latitude)
                    NIMBO_NOTE("LatitudeCommand found device latitude %+.5f (%d ms)", value, elapsed);
                else
                    NIMBO_NOTE("LongitudeCommand found device longitude %+.5f (%d ms)", value, elapsed);
                return kOk;
            }
            if (latitude)
                NIMBO_NOTE("LatitudeCommand could not find device latitude (%d ms)", elapsed);
            else
                NIMBO_NOTE("LongitudeCommand could not find device longitude (%d ms)", elapsed);
            rc = kEmptyAnswer;
        }
    }
    NIMBO_FAIL("%s failed with error %d (%d ms)", name, rc, elapsed);
    return rc;
}

int NIMBO_Protocol::LatitudeCommand(double* degrees, Direction direction)
{
    return PositionCommand(Axis::Latitude, degrees, direction);
}

int NIMBO_Protocol::LongitudeCommand(double* degrees, Direction direction)
{
    return PositionCommand(Axis::Longitude, degrees, direction);
}
