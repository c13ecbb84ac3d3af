#pragma once
// Discovery of the computer's serial ports for the port list of the main window.
//
// Status codes:
//    1   success; *count holds the number of entries
//   -10  no list or no count given
//   -11  the list has no room (a capacity of 0 or less)
//   -60  the working list could not be allocated

#include <cstddef>
#include <string>

class VexaLog;
class VexaSerial;

struct CommPortEntry {
    static constexpr std::size_t kNameCapacity = 23;         // characters
    static constexpr std::size_t kDescriptionCapacity = 63;  // bytes of UTF-8, cut between characters

    std::string name;         // what opens the port: "COM3", "/dev/ttyUSB0"
    std::string description;  // what the user sees: "COM3 USB Serial Port (busy)"
    int number = 0;           // the trailing number of the name; the list is sorted by it
};

// Lists the installed serial ports sorted by number, then, with `findAll`, the standard ports
// (COM1..COM16, /dev/ttyS0..15) that no driver listed, unsorted. A port another program holds is
// marked " (busy)". The maker's USB adapter shows as "Halvern UXA" with its label, radio modems as
// "Halvern USB Rq2".
//
// `*count` is the capacity of `list` on entry and the number of entries on return; entries after
// them are emptied. Failures are logged at level 1 to the log of `portForLog`, with its name as
// source ("VexaSerial" when it has none).
int CommPortEnum(const VexaSerial* portForLog, CommPortEntry* list, int* count, bool findAll);
