/*
 * Runs a simulated SDI-12 sensor, taken from the "mx7200" profile at address '4', behind a comm
 * device on a pseudo-terminal. Start mirrors the instrument demo: build Parts, open and start the
 * PtyDriver, keep the port path, or return nullptr with the open error. SensorText and
 * SettingsAsAtStart read the sensor's live options; the comparison is against a copy made when
 * Parts was built. FlashHolds asks the sensor's most recent loader whether its flash differs from
 * an image. Stop drops the driver and keeps the device for these queries.
 */
#include "sim/demo/SensorDemoDevice.h"

#include "sim/PtyDriver.h"
#include "sim/sdi12/CommDevice.h"
#include "sim/sdi12/SensorProfiles.h"

#include <cstdio>

namespace vexa::demo {

namespace {

using Sensor = sim::sdi12::Sdi12Sensor;

Sensor::Options DemoSensor()
{
    // The profile's options are copied and only the address is changed, so every other field keeps
    // the profile's value.
    Sensor::Options o = sim::sdi12::findSensorProfile("mx7200")->make();
    o.address = '4';
    return o;
}

// Only address, type, serial number, x4, xa and xg are compared; a change to any other Options
// field still counts as unchanged.
bool SameSettings(const Sensor::Options& a, const Sensor::Options& b)
{
    return a.address == b.address && a.type == b.type && a.serialNumber == b.serialNumber && a.x4 == b.x4 &&
           a.xa == b.xa && a.xg == b.xg;
}

}  // namespace

struct SensorDemoDevice::Parts {
    sim::sdi12::CommDevice device{sim::sdi12::CommDevice::Options{}, DemoSensor()};
    // Copied after device is constructed, because members initialise in declaration order; this is
    // the reference SettingsAsAtStart compares against.
    Sensor::Options atStart = device.sensor().options();
    // Declared after device, so it is destroyed first and never outlives the device it serves.
    std::unique_ptr<sim::PtyDriver> line;
    std::string portPath;
};

SensorDemoDevice::SensorDemoDevice(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SensorDemoDevice::~SensorDemoDevice() = default;

std::unique_ptr<SensorDemoDevice> SensorDemoDevice::Start(std::string& error)
{
    auto parts = std::make_unique<Parts>();
    parts->line = std::make_unique<sim::PtyDriver>(parts->device);
    if (const int err = parts->line->open(); err != 0) {
        error = "no pseudo-terminal could be made (error " + std::to_string(err) + ")";
        return nullptr;
    }
    parts->line->start();
    parts->portPath = parts->line->portPath();
    return std::unique_ptr<SensorDemoDevice>(new SensorDemoDevice(std::move(parts)));
}

const std::string& SensorDemoDevice::PortPath() const { return parts_->portPath; }

void SensorDemoDevice::Stop() { parts_->line.reset(); }

std::string SensorDemoDevice::SensorText() const
{
    const Sensor::Options& s = parts_->device.sensor().options();
    std::string text;
    char line[200];
    // Each item is padded to ten columns; an empty value prints as "(none)".
    auto add = [&](const char* item, const std::string& value) {
        std::snprintf(line, sizeof line, "%-10s %s\n", item, value.empty() ? "(none)" : value.c_str());
        text += line;
    };
    add("address", std::string(1, s.address));
    add("type", s.type);
    add("serial", s.serialNumber);
    add("X4", s.x4);
    // A missing Xg becomes an empty string, so it prints as "Xg         (none)".
    add("Xg", s.xg.value_or(""));
    return text;
}

bool SensorDemoDevice::SettingsAsAtStart() const
{
    return SameSettings(parts_->device.sensor().options(), parts_->atStart);
}

bool SensorDemoDevice::FlashHolds(std::string_view imageText, const std::array<uint32_t, 16>& vectors) const
{
    // This is null when no loader has run; FlashHolds is then false.
    const sim::LoaderDevice* loader = parts_->device.sensor().lastLoader();
    // An empty difference list means the flash matches the given image text and all 16 vectors.
    return loader != nullptr && loader->differencesFrom(std::string(imageText), vectors).empty();
}

}  // namespace vexa::demo
