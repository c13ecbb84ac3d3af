#pragma once
// The SDI-12 sensors the simulators offer: one row per kind of sensor worth testing against.

#include "sim/sdi12/Sdi12Sensor.h"

#include <span>
#include <string_view>

namespace vexa::sim::sdi12 {

struct SensorProfile {
    std::string_view name;
    std::string_view help;
    Sdi12Sensor::Options (*make)();
};

std::span<const SensorProfile> sensorProfiles();
// The row of `name`, or nullptr.
const SensorProfile* findSensorProfile(std::string_view name);

// A sensor of type `type` (as "?X8!" reports it) with model word and firmware version.
Sdi12Sensor::Options sensorOf(std::string type, std::string model, int version);

}  // namespace vexa::sim::sdi12
