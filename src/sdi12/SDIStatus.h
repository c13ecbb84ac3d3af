#pragma once
// Status codes of the SDI-12 layer (VexaSDI12). The serial layer's codes pass through unchanged;
// the codes every layer shares are named in serial/StatusCodes.h, the ones only this layer gives
// are named below.
//
//    1   success (SDISendCommand returns the byte count, SDIGetSensorVersion the version instead)
//    0   nothing to do: no calibration, no serial number, nothing to write
//   -1   SDICheckBinary: no verdict; SDIGetSensorType: type not determined
//   -10  missing argument (command text, comm device)
//   -11  SDISetSensorType given 0, 255 or a code that is neither a type nor a family;
//        SDISetSensorAddress given a character that is not an address; an X5 calibration
//        longer than 512 characters
//   -21  neither the command nor the "?!" query drew a reply; the port is closed or failed
//   -22  no reply after the attempts; a write never saw "OK"
//   -30  address or type not confirmed; family code not matching the sensor's type; a reply
//        without the characters it must have (version digits, a complete calibration line);
//        an old-form X4 calibration that cannot be converted
//   -34  the sensor answered "ERROR" to a write
//   -66  the sensor reported "Code Corrupt"
//   -112 the sensor reported "No BSL": it has no working loader

#include "serial/StatusCodes.h"

namespace vexa::sdi {

inline constexpr int kNothingToDo = 0;     // no calibration, no serial number, nothing to write
inline constexpr int kNoVerdict = -1;      // SDICheckBinary: the sensor said neither good nor corrupt
inline constexpr int kTypeUnknown = -1;    // SDIGetSensorType: no type from "?X8!" nor the identification
inline constexpr int kCodeCorrupt = -66;   // the sensor reported "Code Corrupt"

}  // namespace vexa::sdi
