#pragma once
// Status codes of the loader host. Every operation returns 1 or a positive count or value on
// success and a negative code on failure; the serial layer's codes and negated platform codes pass
// through unchanged.
//
//   -1   the loader refused a command (reply began with "-" or "?"), or gave no acknowledgement
//   -10  a required argument is missing (port name, buffer, image)
//   -11  an argument is out of range
//   -21  not attached, or no reply at all, or no loader response to BSLCheck
//   -22  the loader could not be reached with the attempts given
//   -40  the progress callback asked to stop
//   -60  memory exhausted
//   -80  the loader is already running (internal to the connection steps; reported as success)
//   -81  the loader is waiting for a connection (BSLCheck)
//   -100 a file is not a valid TI-Text file
//   -101 the carried image failed its integrity check
//   -110 the device answered "ERROR", or the loader did not answer its connection character
//   -112 the device has no working loader
//
// The codes only the loader host gives are named here; the others are the shared ones of
// serial/StatusCodes.h (kMissingArgument, kOutOfRange, kNoAnswer, kSilent, kOutOfMemory,
// kLoaderRunning, kLoaderWaiting, kCarriedImageDamaged, kNoLoader).

#include "serial/StatusCodes.h"

namespace vexa::bsl {

inline constexpr int kNotAcknowledged = -1;    // a frame refused ("-", "?") or not acknowledged
inline constexpr int kStopped = -40;           // the progress callback asked to stop
inline constexpr int kNotTIText = -100;        // not a valid TI-Text file
inline constexpr int kNotConnected = -110;     // "ERROR" from the device, or no "#" from the loader

}  // namespace vexa::bsl
