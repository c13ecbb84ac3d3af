#pragma once
// The instruments the simulators offer, one per device type of the table that keeps its settings
// behind "get"/"set" commands: each answers the settings its type captures, with plausible values.

#include "sim/instrument/InstrumentDevice.h"

#include <string>

namespace vexa::sim::instruments {

// The firmware version a model of `code` runs unless told otherwise (one the updater accepts).
std::string defaultVersion(uint8_t code);
// A model of the type `code`; an empty version takes defaultVersion.
InstrumentDevice::Options instrumentOf(uint8_t code, const std::string& version = {});
// The Hygrel 8 LZR the update sequence works on.
InstrumentDevice::Options hy8lzr(const std::string& version = "2.13");

// A user record as the instruments keep it: tab-separated fields in Base64.
std::string userRecord(const std::string& id, const std::string& date, const std::string& site,
                       const std::string& name, const std::string& value);
std::string base64(const std::string& bytes);

}  // namespace vexa::sim::instruments
