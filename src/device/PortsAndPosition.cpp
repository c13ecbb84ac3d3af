// Settings of five values, one per sensor port (port kinds and depths), and the logger's position.

#include "device/AnswerScan.h"
#include "device/DeviceLog.h"
#include "device/NIMBO_Protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace vexa::device;

namespace {

constexpr int kSettingTimeoutMs = 1500;
constexpr int kSettingAnswerSize = 32;
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;
constexpr uint8_t kUnknownDepth = 255;
constexpr uint8_t kUnusedPort = 0;

}  // namespace

int NIMBO_Protocol::FiveValues(const char* name, const char* get, const char* setPrefix, bool capable,
                               uint8_t missingValue, Bytes5* values, int direction)
{
    if (values == nullptr)
        return -10;
    if (direction != 0 && direction != 1)
        return -11;
    const bool depths = std::strcmp(name, "DepthCommand") == 0;
    if (!capable) {
        if (direction == 0)
            values->fill(missingValue);
        return -1;
    }
    std::string answer;
    int elapsed = 0;
    int rc = 0;
    const Bytes5& v = *values;
    if (direction == 1) {
        char command[64];
        std::snprintf(command, sizeof command, "%s%d %d %d %d %d\r", setPrefix, v[0], v[1], v[2], v[3], v[4]);
        rc = Exchange(command, '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(answer, false) ? 1 : -30;
        if (rc > 0) {
            if (depths)
                NIMBO_NOTE("DepthCommand set depths to %d %d %d %d %d (%d ms)", v[0], v[1], v[2], v[3], v[4], elapsed);
            else
                NIMBO_NOTE("PortsCommand set ports to %d %d %d %d %d (%d ms)", v[0], v[1], v[2], v[3], v[4], elapsed);
            return 1;
        }
    } else {
        rc = Exchange(get, '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0) {
            int32_t read[5] = {};
            const int count = scanInts(answer, read, 5);
            if (count == 5) {
                for (std::size_t i = 0; i < 5; ++i)
                    (*values)[i] = static_cast<uint8_t>(std::clamp<int32_t>(read[i], 0, 255));
                if (depths)
                    NIMBO_NOTE("DepthCommand: depths are %d %d %d %d %d (%d ms)", v[0], v[1], v[2], v[3], v[4], elapsed);
                else
                    NIMBO_NOTE("PortsCommand: ports are %d %d %d %d %d (%d ms)", v[0], v[1], v[2], v[3], v[4], elapsed);
                return 1;
            }
            if (depths)
                NIMBO_NOTE("DepthCommand only found %d of %d port depths (%d ms)", count, 5, elapsed);
            else
                NIMBO_NOTE("PortsCommand only found %d of %d ports (%d ms)", count, 5, elapsed);
            rc = -30;
        }
    }
    NIMBO_FAIL("%s failed with error %d (%d ms)", name, rc, elapsed);
    return rc;
}

int NIMBO_Protocol::DepthCommand(Bytes5* depths, int direction)
{
    return FiveValues("DepthCommand", "get -depth\r", "set -depth ", Capable(Capability::SiteAndDepths, false), kUnknownDepth,
                      depths, direction);
}

int NIMBO_Protocol::PortsCommand(Bytes5* ports, int direction)
{
    return FiveValues("PortsCommand", "get -ports\r", "set -ports ", Capable(Capability::Ports, false), kUnusedPort, ports,
                      direction);
}

int NIMBO_Protocol::PositionCommand(bool latitude, double* degrees, int direction)
{
    const char* name = latitude ? "LatitudeCommand" : "LongitudeCommand";
    if (degrees == nullptr)
        return -10;
    if (direction != 0 && direction != 1)
        return -11;
    if (!Capable(Capability::Position, false))
        return -1;
    const double limit = latitude ? kMaxLatitude : kMaxLongitude;
    std::string answer;
    int elapsed = 0;
    int rc = 0;
    if (direction == 1) {
        if (!std::isfinite(*degrees) || std::fabs(*degrees) > limit) {
            NIMBO_FAIL("%s failed with error %d (%d ms)", name, -11, 0);
            return -11;
        }
        char command[48];
        // No value clears the position on the logger.
        if (*degrees != 0)
            std::snprintf(command, sizeof command, "%s%+.5f\r", latitude ? "set -lat " : "set -long ", *degrees);
        else
            std::snprintf(command, sizeof command, "%s\r", latitude ? "set -lat " : "set -long ");
        rc = Exchange(command, '>', kSettingTimeoutMs, kSettingAnswerSize, answer, elapsed);
        if (rc >= 0)
            rc = WriteSucceeded(answer, false) ? 1 : -30;
        if (rc > 0) {
            if (latitude)
                NIMBO_NOTE("LatitudeCommand set latitude to %+.5f (%d ms)", *degrees, elapsed);
            else
                NIMBO_NOTE("LongitudeCommand set longitude to %+.5f (%d ms)", *degrees, elapsed);
            return 1;
        }
    } else {
        rc = Exchange(latitude ? "get -lat\r" : "get -long\r", '>', kSettingTimeoutMs, kSettingAnswerSize, answer,
                      elapsed);
        if (rc >= 0) {
            double value = 0;
            if (scanDouble(answer, value) && std::fabs(value) <= limit) {
                *degrees = value;
                if (latitude)
                    NIMBO_NOTE("LatitudeCommand found device latitude %+.5f (%d ms)", value, elapsed);
                else
                    NIMBO_NOTE("LongitudeCommand found device longitude %+.5f (%d ms)", value, elapsed);
                return 1;
            }
            if (latitude)
                NIMBO_NOTE("LatitudeCommand could not find device latitude (%d ms)", elapsed);
            else
                NIMBO_NOTE("LongitudeCommand could not find device longitude (%d ms)", elapsed);
            rc = -31;
        }
    }
    NIMBO_FAIL("%s failed with error %d (%d ms)", name, rc, elapsed);
    return rc;
}

int NIMBO_Protocol::LatitudeCommand(double* degrees, int direction)
{
    return PositionCommand(true, degrees, direction);
}

int NIMBO_Protocol::LongitudeCommand(double* degrees, int direction)
{
    return PositionCommand(false, degrees, direction);
}
