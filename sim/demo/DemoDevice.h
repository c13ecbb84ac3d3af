#pragma once
// The device of the front ends' --demo: a simulated Hygrel 8 LZR running 2.13 on a pseudo-terminal,
// so that a newcomer can watch a whole update without hardware. The simulators stay behind this
// one class; the updater's own layers never link them.

#include <memory>
#include <string>

namespace vexa::demo {

class DemoDevice {
public:
    // A running device, or nullptr with `error` saying why (no pseudo-terminals on this system).
    static std::unique_ptr<DemoDevice> Start(std::string& error);
    ~DemoDevice();
    DemoDevice(const DemoDevice&) = delete;
    DemoDevice& operator=(const DemoDevice&) = delete;

    // The pseudo-terminal to give the updater as its port.
    const std::string& PortPath() const;
    // Ends the line; the device's state can then be read without the line's thread.
    void Stop();

    // What the device holds: one "option value" line each, then its record counts.
    std::string SettingsText() const;
    bool SettingsAsAtStart() const;
    bool DataErased() const;
    bool ClockSet() const;

private:
    struct Parts;
    explicit DemoDevice(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace vexa::demo
