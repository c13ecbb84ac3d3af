#pragma once
// Status codes that mean the same in every layer. Every operation returns a signed integer: 1 or a
// positive count or value on success, 0 when nothing was done or a wait ran out, negative on
// failure. The values are shown to users and written to logs; they never change.
//
// Each layer lists the codes it returns next to its operations and names its own codes beside that
// list (serial/VexaSerial.h, loader/BSLStatus.h, device/NIMBOStatus.h, instrument/DPStatus.h,
// sdi12/SDIStatus.h); the shared ones are named here once.

namespace vexa::status {

inline constexpr int kOk = 1;

// Negated platform error codes of a failed open (see PlatformError in serial/PlatformPort.h).
inline constexpr int kPortNotAvailable = -2;  // no such port
inline constexpr int kPortInUse = -5;         // held by another program, or access denied

inline constexpr int kMissingArgument = -10;
inline constexpr int kOutOfRange = -11;
inline constexpr int kNotSupported = -13;      // not supported for this device

inline constexpr int kNothingListening = -20;
inline constexpr int kNoAnswer = -21;          // port closed, or no answer at all
inline constexpr int kSilent = -22;            // silent attempts

inline constexpr int kNotRecognised = -30;     // answer not recognised
inline constexpr int kEmptyAnswer = -31;
inline constexpr int kEcho = -32;              // own command heard back
inline constexpr int kRelayActive = -33;       // a relay must be active
inline constexpr int kDeviceError = -34;       // the device answered with an error

inline constexpr int kOutOfMemory = -60;

// The firmware loader answers instead of the application firmware.
inline constexpr int kLoaderRunning = -80;     // running, connected ("+" answer)
inline constexpr int kLoaderWaiting = -81;     // waiting for a connection ("$" answer)

inline constexpr int kCarriedImageDamaged = -101;
inline constexpr int kNoLoader = -112;         // the device has no working loader
inline constexpr int kUnsupportedDevice = -120;  // device not supported or firmware too old

// True for the two answers of a listening loader.
constexpr bool IsLoaderAnswer(int rc) { return rc == kLoaderRunning || rc == kLoaderWaiting; }

}  // namespace vexa::status
