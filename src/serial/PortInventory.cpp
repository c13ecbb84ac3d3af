/*
 * Supplies port lists through PortInventory: CurrentPortInventory returns one set by
 * InstallPortInventory, or else a QSerialPortInfo-based inventory. That inventory reports each
 * available port with its description and, for USB devices, an instance id built by UsbInstanceId
 * from vendor id, product id and serial number.
 */
#include "serial/PortInventory.h"

#include <QSerialPortInfo>
#include <QString>

#include <cstdio>

namespace vexa {

namespace {

// The standard ports the find-all probe tries: COM1..COM16 on Windows, /dev/ttyS0..15 elsewhere.
constexpr int kProbeCount = 16;

class QtPortInventory final : public PortInventory {
public:
    std::vector<InstalledPort> InstalledPorts() const override
    {
        std::vector<InstalledPort> ports;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            InstalledPort port;
#ifdef _WIN32
            // Windows opens ports by portName ("COM3"); elsewhere systemLocation gives the device
            // path.
            port.name = info.portName().toStdString();
#else
            port.name = info.systemLocation().toStdString();
#endif
            port.friendlyName = info.description().trimmed().toStdString();
            // Without both ids instanceId stays empty, so such a port is never taken for the
            // maker's adapter.
            if (info.hasVendorIdentifier() && info.hasProductIdentifier())
                port.instanceId = UsbInstanceId(info.vendorIdentifier(), info.productIdentifier(),
                                                info.serialNumber().toStdString());
            ports.push_back(std::move(port));
        }
        return ports;
    }

    std::vector<std::string> ProbeNames() const override
    {
        std::vector<std::string> names;
        // i runs 0..15: Windows adds one for COM1..COM16, while ttyS numbering starts at 0.
        for (int i = 0; i < kProbeCount; ++i) {
#ifdef _WIN32
            names.push_back("COM" + std::to_string(i + 1));
#else
            names.push_back("/dev/ttyS" + std::to_string(i));
#endif
        }
        return names;
    }

    void RenameInDeviceRegistry(const InstalledPort&, const std::string&) override
    {
        // Only the Windows device registry keeps friendly names; Linux and macOS have nothing to
        // rewrite. The Windows build has yet to write SPDRP_FRIENDLYNAME of the adapter's node here.
    }
};

PortInventory*& installed()
{
    static PortInventory* inventory = nullptr;
    return inventory;
}

}  // namespace

PortInventory& CurrentPortInventory()
{
    static QtPortInventory real;
    return installed() != nullptr ? *installed() : real;
}

PortInventory* InstallPortInventory(PortInventory* inventory)
{
    PortInventory* previous = installed();
    installed() = inventory;
    return previous;
}

std::string UsbInstanceId(uint16_t vendorId, uint16_t productId, std::string_view serialNumber)
{
    char ids[32];
    // Hex is upper case and zero padded: vendor 0x1A2B, product 0x8414, serial "X1" give
    // USB\VID_1A2B&PID_8414\X1, the form the adapter check searches.
    std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X\\", unsigned{vendorId}, unsigned{productId});
    return std::string(ids).append(serialNumber);
}

}  // namespace vexa
