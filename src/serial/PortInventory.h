#pragma once
// What the computer knows about its serial ports: the installed ports with the texts the port list
// is made from, and the standard port names the find-all probe tries. The real inventory asks Qt
// (QSerialPortInfo); tests install their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// One installed serial port.
struct InstalledPort {
    std::string name;          // what opens it: "COM3", "/dev/ttyUSB0"
    std::string friendlyName;  // the driver's name for the device, UTF-8; empty when it has none
    std::string instanceId;    // "USB\VID_xxxx&PID_xxxx\<serial number>" for a USB device; else empty
};

class PortInventory {
public:
    virtual ~PortInventory() = default;

    // The serial ports installed now, in the platform's order.
    virtual std::vector<InstalledPort> InstalledPorts() const = 0;
    // The standard ports that exist without a driver listing them (motherboard UARTs), in probe order.
    virtual std::vector<std::string> ProbeNames() const = 0;
    // Gives the maker's USB adapter its friendly name in the device registry, so that other programs
    // show it under that name too. Only Windows has such a registry; elsewhere this does nothing.
    virtual void RenameInDeviceRegistry(const InstalledPort& port, const std::string& friendlyName) = 0;
};

// The inventory port discovery asks: the real one unless one is installed.
PortInventory& CurrentPortInventory();
// Installs an inventory (not owned); nullptr restores the real one. Returns the one it replaces
// (nullptr for the real one).
PortInventory* InstallPortInventory(PortInventory* inventory);

// A USB device's instance identifier as the Windows device installer spells it, hex digits in
// capitals: "USB\VID_0403&PID_8414\HALVERN_UXA[Bench 2]". The maker's adapter is recognised by it.
std::string UsbInstanceId(uint16_t vendorId, uint16_t productId, std::string_view serialNumber);

}  // namespace vexa
