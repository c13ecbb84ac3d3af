#pragma once
// What a device served by vexabsl-devsim holds, as text a script can compare before and after a
// run: its loader's state and, for an instrument, the version it runs and the user's settings
// (every option, record and equation), one "key=value" line each.

#include "sim/SimDevice.h"

#include <string>

namespace vexa::sim {

std::string devsimState(const SimDevice& device);
// Writes devsimState to `path` (replacing it); false when the file cannot be written.
bool writeDevsimState(const std::string& path, const SimDevice& device);

}  // namespace vexa::sim
