#pragma once
// The sensor variant's --demo device: a simulated MX-7200 Sensor Suite (sensor type 93, firmware
// 4.10, an Xg calibration) behind a NIMBO comm device on a pseudo-terminal. The simulators stay
// behind this one class; the updater's own layers never link them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vexa::demo {

class SensorDemoDevice {
public:
    // A running device, or nullptr with `error` saying why (no pseudo-terminals on this system).
    static std::unique_ptr<SensorDemoDevice> Start(std::string& error);
    ~SensorDemoDevice();
    SensorDemoDevice(const SensorDemoDevice&) = delete;
    SensorDemoDevice& operator=(const SensorDemoDevice&) = delete;

    // The pseudo-terminal to give the updater as its port.
    const std::string& PortPath() const;
    // Ends the line; the device's state can then be read without the line's thread.
    void Stop();

    // What the sensor holds: one "item value" line each.
    std::string SensorText() const;
    // Address, type, serial number and calibrations as at start.
    bool SettingsAsAtStart() const;
    // The sensor's flash holds this image (the loader host's compact text and vectors).
    bool FlashHolds(std::string_view imageText, const std::array<uint32_t, 16>& vectors) const;

private:
    struct Parts;
    explicit SensorDemoDevice(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace vexa::demo
