#pragma once
// The instruments vexabsl-devsim can serve: a Hygrel 8 LZR, and any instrument type by its model
// word. --model (or else the environment variable VEXABSL_DEVSIM_INSTRUMENT) chooses the type and
// version of the "instrument" row: "WORD[:VERSION]", default "HY8LZR:2.13".

#include "sim/DevsimDevices.h"

#include <memory>

namespace vexa::sim::instruments {

constexpr const char* kInstrumentChoiceVariable = "VEXABSL_DEVSIM_INSTRUMENT";

std::unique_ptr<SimDevice> makeHy8lzr(const DevsimSettings& settings);
// A Hygrel 8 LZR an interrupted update left in its connected loader: its settings and records
// erased with its code, so only the settings file the run kept can bring them back.
std::unique_ptr<SimDevice> makeHy8lzrInLoader(const DevsimSettings& settings);
std::unique_ptr<SimDevice> makeDevsimInstrument(const DevsimSettings& settings);

}  // namespace vexa::sim::instruments
