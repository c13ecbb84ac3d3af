#pragma once
// The comm device row of vexabsl-devsim. --model (or else the environment variable
// VEXABSL_DEVSIM_SENSOR) chooses the comm device and the sensor behind it:
// "[nimbo:|readix:]SENSOR", default "nimbo:q7e-380".

#include "sim/DevsimDevices.h"

#include <memory>
#include <string>

namespace vexa::sim::sdi12 {

constexpr const char* kSensorChoiceVariable = "VEXABSL_DEVSIM_SENSOR";

std::unique_ptr<SimDevice> makeDevsimCommDevice(const DevsimSettings& settings);
// The same from a choice text; false (and nothing made) when the text names no sensor.
bool makeCommDeviceFor(const std::string& choice, int loaderVersion, std::unique_ptr<SimDevice>& device);

}  // namespace vexa::sim::sdi12
