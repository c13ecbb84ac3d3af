#pragma once
// What the operating system knows about a serial port and about whoever may stand between the
// updater and it: the driver and USB identity, whether this user may open the device node and why
// not, which processes hold it, the USB adapter's latency timer, and a modem manager that probes
// new serial adapters. Gathered where the system tells (Linux today); elsewhere the fields stay
// unknown and the diagnosis says less.

#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

struct PortHolder {
    int pid = 0;
    std::string program;  // the process's name, as the system shows it
};

struct PortFacts {
    std::string name;             // "/dev/ttyUSB0", "COM3"
    bool exists = false;          // the device node (or the registered port) is there
    bool known = false;           // the system could be asked at all (false: the fields below are unknown)

    // What it is.
    std::string driver;           // "ftdi_sio", "cdc_acm", "pl2303"; empty when not found
    std::string description;      // the system's name for the device
    std::string manufacturer;
    std::string serialNumber;
    uint16_t vendorId = 0;        // USB; 0 when not a USB device
    uint16_t productId = 0;
    bool usb = false;

    // Who may open it.
    bool userMayOpen = true;      // read and write permitted for this user
    std::string user;             // the user's login name
    std::string group;            // the group that owns the device node
    bool userInGroup = false;     // the account is a member (as the group database says)
    bool groupInSession = false;  // ... and this login session already carries it
    std::vector<PortHolder> holders;  // processes with the port open (this one included)

    // USB serial adapters with a latency timer (FTDI): milliseconds, -1 when the adapter has none.
    int latencyTimerMs = -1;
    std::string latencyTimerPath;  // where the setting lives, to lower it
};

struct SystemFacts {
    bool known = false;
    std::string modemManager;  // the name of a running modem manager ("ModemManager"); empty: none
};

PortFacts GatherPortFacts(const std::string& portName);
SystemFacts GatherSystemFacts();

}  // namespace vexa
