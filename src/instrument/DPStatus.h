#pragma once
// Status codes of the instrument protocol (Vexa_protocol). Codes of the layers below pass through
// unchanged; the codes every layer shares are named in serial/StatusCodes.h.
//
//    1   success (some operations return a positive count or value)
//    0   nothing done (no bits requested, an empty record list)
//   -1   the device reports corrupt program code
//   -10  missing argument (port name, record, path, list, output)
//   -11  unknown record kind; a value that would break the command line
//   -12  the device refused the serial number
//   -13  not available for this device type
//   -20  nothing answered on the port
//   -25  access-code login failed
//   -30  answer not recognised; settings file of another type; computer clock unreadable
//   -35  some settings could not be read or written
//   -36  the logger reports it is not initialised
//   -60  no memory for records or file text (also: a settings file far too large to be one)
//   -65  the device reports a broken data memory ("DataFlash FAIL")
//   -80, -81  the firmware loader is listening instead of the application
//   -102, -105, -106  settings file not found, access denied, bad handle
//   -103 settings file damaged: cut short or changed since it was written
//   -120 device type not supported or firmware too old to update

#include "serial/StatusCodes.h"

namespace vexa::dp {

inline constexpr int kNothingDone = 0;
inline constexpr int kCodeCorrupt = -1;            // the self-test found the program code corrupt
inline constexpr int kUnknownRecordKind = status::kOutOfRange;
inline constexpr int kUnsafeValue = status::kOutOfRange;  // a control character would end the line early
inline constexpr int kSerialNumberRefused = -12;
inline constexpr int kAccessCodeRefused = -25;
inline constexpr int kSomeSettingsMissing = -35;   // the rest was read or written
inline constexpr int kLoggerNotInitialised = -36;  // as the command layer's DeviceSettings reports it
inline constexpr int kDataMemoryBroken = -65;

// A settings file that cannot be opened: the system's error, negated, with three of them fixed.
inline constexpr int kFileNotFound = -102;
inline constexpr int kFileAccessDenied = -105;
inline constexpr int kFileBadHandle = -106;
inline constexpr int kSettingsFileDamaged = -103;  // its closing check does not match what is above it

// A failed file operation's system error as a code; errno left at 0 still reads as a failure.
constexpr int NegatedSystemError(int err)
{
    constexpr int kUnnamedSystemError = 1;
    return -(err > 0 ? err : kUnnamedSystemError);
}

}  // namespace vexa::dp
