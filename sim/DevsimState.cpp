/*
 * Renders a device's state as newline-separated lines and writes them to a file by way of a
 * temporary file beside it. The device line comes first. A loader adds its state name; an
 * instrument adds its version and its snapshot's settings, users and equations, each indexed in
 * snapshot order.
 */
#include "sim/DevsimState.h"

#include "sim/LoaderDevice.h"
#include "sim/instrument/InstrumentDevice.h"

#include <cstdio>
#include <fstream>

namespace vexa::sim {

std::string devsimState(const SimDevice& device)
{
    std::string text = "device=" + device.name() + "\n";
    // The two casts are independent, so a device that is both a loader and an instrument gets both
    // parts.
    if (const auto* loader = dynamic_cast<const LoaderDevice*>(&device))
        text += std::string("state=") + loaderStateName(loader->state()) + "\n";
    if (const auto* instrument = dynamic_cast<const InstrumentDevice*>(&device)) {
        text += "version=" + instrument->options().version + "\n";
        const InstrumentDevice::Snapshot s = instrument->snapshot();
        for (const auto& [option, value] : s.settings)
            text += "setting " + option + "=" + value + "\n";
        for (std::size_t i = 0; i < s.users.size(); ++i)
            text += "user " + std::to_string(i) + "=" + s.users[i] + "\n";
        for (std::size_t i = 0; i < s.equations.size(); ++i)
            text += "eqn " + std::to_string(i) + "=" + s.equations[i] + "\n";
    }
    return text;
}

bool writeDevsimState(const std::string& path, const SimDevice& device)
{
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << devsimState(device);
        if (!out.flush())
            return false;
    }
    // On POSIX, renaming over the path replaces the old file in one step, so a reader sees either
    // the old text or the complete new one.
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace vexa::sim
