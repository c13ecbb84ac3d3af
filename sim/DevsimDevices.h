#pragma once
// The device kinds vexabsl-devsim can put on a pseudo-terminal: a table of name, one line of help
// and a factory. A new kind of simulated device is one more row.

#include "sim/SimDevice.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::sim {

// Settings from the command line that the factories may use.
struct DevsimSettings {
    int loaderVersion = 110;
    // The rate an instrument's application firmware talks at (--device-baud); 0: its own, 9600.
    int applicationBaud = 0;
    // Which model a family row serves (--model): "[nimbo:|readix:]SENSOR" for the comm device,
    // "WORD[:VERSION]" for an instrument. Empty: the row's environment variable, then its default.
    std::string model;
    // An instrument's settings as it starts (--set OPTION=VALUE, e.g. "-sn=LZR20001"), over its
    // model's own: two simulated instruments of one type that must not be mistaken for each other.
    std::vector<std::pair<std::string, std::string>> instrumentSettings;
};

struct DevsimDevice {
    std::string_view name;
    std::string_view help;
    std::unique_ptr<SimDevice> (*make)(const DevsimSettings&);
};

std::span<const DevsimDevice> devsimDevices();
// The row of `name`, or nullptr.
const DevsimDevice* findDevsimDevice(std::string_view name);

}  // namespace vexa::sim
