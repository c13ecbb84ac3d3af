#pragma once
// The application state of one updater session: the user's choices in the window (or on the
// command line) and the modes of the start-up switches. It lives from start-up to exit.

#include "serial/CommPortEnum.h"

#include <string>
#include <vector>

namespace vexa::app {

struct AppState {
    static constexpr int kPortListCapacity = 16;

    std::string commPortName;        // the chosen port as it is opened; empty when none
    int selectedPortIndex = 0;       // in the port list
    std::vector<CommPortEntry> ports;  // the last enumeration (and ports given by path)
    std::string dataFolder;          // holds the diagnostic log and the settings file
    bool overrideMode = false;       // "-rep" or "-factory"
    bool factoryMode = false;        // "-factory"
    bool findAllPorts = false;       // "Force Find All Comm Ports"; persisted as "FindAllComms"
    bool verbose = true;             // always on at start; persisted as "VerboseLog"
    bool replaceSerial = false;      // "Replace Serial Number"
    std::string newSerial;           // the replacement serial number
    bool keepData = false;           // "Don't Erase Data"
    bool verifySettings = false;     // "Verify Settings After Restore"; persisted as "VerifySettings"
    int sensorType = 0;              // the sensor variant: the sensor type chosen; 0 is the build's
};

// The start-up switches, compared exactly: "-factory" sets factory and override mode, "-rep"
// override mode; anything else changes nothing.
void ApplySwitches(AppState& state, const std::vector<std::string>& arguments);

}  // namespace vexa::app
