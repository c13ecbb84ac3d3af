/*
 * Runs a simulated Hygrel 8 LZR instrument on a pseudo-terminal and later reports what the device
 * holds. Start builds a Parts bundle, opens and starts a PtyDriver that serves the device, and
 * keeps the port path. On failure it returns nullptr with the open error in text. The query
 * methods read the device's current snapshot or flags; SettingsAsAtStart compares that snapshot
 * with one taken when Parts was built. Stop destroys the driver and leaves the device in place, so
 * these reads can still be made afterwards.
 */
#include "sim/demo/DemoDevice.h"

#include "sim/PtyDriver.h"
#include "sim/instrument/InstrumentDevice.h"
#include "sim/instrument/InstrumentProfiles.h"

#include <cstdio>
#include <string>

namespace vexa::demo {

// Declaration order matters: device is built before atStart snapshots it, and line is destroyed
// before device because members are destroyed in reverse order.
struct DemoDevice::Parts {
    sim::InstrumentDevice device{sim::instruments::hy8lzr("2.13")};
    sim::InstrumentDevice::Snapshot atStart = device.snapshot();
    std::unique_ptr<sim::PtyDriver> line;
    std::string portPath;
};

DemoDevice::DemoDevice(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

DemoDevice::~DemoDevice() = default;

std::unique_ptr<DemoDevice> DemoDevice::Start(std::string& error)
{
    auto parts = std::make_unique<Parts>();
    parts->line = std::make_unique<sim::PtyDriver>(parts->device);
    // open returns 0 on success; any other value is folded into the error text and no DemoDevice
    // is made.
    if (const int err = parts->line->open(); err != 0) {
        error = "no pseudo-terminal could be made (error " + std::to_string(err) + ")";
        return nullptr;
    }
    parts->line->start();
    parts->portPath = parts->line->portPath();
    return std::unique_ptr<DemoDevice>(new DemoDevice(std::move(parts)));
}

const std::string& DemoDevice::PortPath() const { return parts_->portPath; }

void DemoDevice::Stop() { parts_->line.reset(); }

std::string DemoDevice::SettingsText() const
{
    const sim::InstrumentDevice::Snapshot s = parts_->device.snapshot();
    std::string text;
    // snprintf truncates a longer line to 159 characters instead of overflowing the buffer.
    char line[160];
    for (const auto& [option, value] : s.settings) {
        // An option with an empty value prints as "(none)", padded to ten columns.
        std::snprintf(line, sizeof line, "%-10s %s\n", option.c_str(), value.empty() ? "(none)" : value.c_str());
        text += line;
    }
    std::snprintf(line, sizeof line, "%zu user records, %zu equations\n", s.users.size(), s.equations.size());
    return text + line;
}

bool DemoDevice::SettingsAsAtStart() const { return parts_->device.snapshot() == parts_->atStart; }
bool DemoDevice::DataErased() const { return parts_->device.dataErased(); }
// A negative seconds() counts as a clock never set; zero or above counts as set.
bool DemoDevice::ClockSet() const { return parts_->device.seconds() >= 0; }

}  // namespace vexa::demo
