#pragma once
// Why a serial port cannot be used, in plain words, with the fix for this system: the port is
// missing, this user may not open it, another program holds it, a modem manager probes the adapter,
// the adapter's latency timer slows every acknowledged frame. The findings follow from the port's
// facts alone (tests give their own); the report adds whether anything answers on the line.

#include "serial/PortFacts.h"

#include <string>
#include <vector>

class Vexa_protocol;
class VexaBSLHost;
class VexaLog;

namespace vexa::app {

struct Finding {
    std::string problem;  // what stands in the way, one sentence
    std::string fix;      // what to do about it on this system; may be empty
    bool blocking = true; // false: the port works, only less well
};

// What the facts say, most likely cause first. `openStatus` is how an open of the port ended (1, or
// its code; 0 when none was tried): a program that holds the port stops the run only when the port
// would not open, else it is a note (it may still read the device's answers).
std::vector<Finding> DiagnosePort(const PortFacts& port, const SystemFacts& system, int openStatus = 0);

// The maker's USB adapter ("Halvern UXA"), by its product id and serial number.
bool IsMakersAdapter(const PortFacts& port);

// One port's facts as lines ("driver: ftdi_sio", "USB: 0403:8414 ..."), for the report.
std::vector<std::string> DescribePort(const PortFacts& port);

// The findings as the report prints them.
std::string FindingsText(const std::vector<Finding>& findings);

// A failed open (-2, -5): the likely cause found the same way, for the run's message; empty when
// nothing was found.
std::string LikelyOpenFailureCause(const std::string& portName, int openStatus);

// Whether something answers on the line: the device's application at 9600 baud (identified through
// the instrument protocol), or its firmware loader at the loader rate. Leaves the device as it was.
struct LineProbe {
    int applicationStatus = 0;  // 1, or the connection's code
    std::string application;    // "Hygrel 8 LZR running HY8LZR 2.13" when it answered
    int loaderStatus = 0;       // -80/-81 when a loader answered, else its code
};
LineProbe ProbeLine(const std::string& portName, int loaderBaud, Vexa_protocol& protocol, VexaBSLHost& host);
std::string LineProbeText(const LineProbe& probe);

// The whole diagnosis: every serial port with what the system knows of it and, for `portName`
// (none: the list only), the findings, an open of the port and the line probe.
struct DoctorReport {
    std::string text;
    bool portUsable = true;  // the port opened and nothing blocking was found
};
DoctorReport Diagnose(const std::string& portName, int loaderBaud, VexaLog& log, Vexa_protocol& protocol,
                      VexaBSLHost& host);

}  // namespace vexa::app
