#pragma once
// Status codes of the device command layer (NIMBO_Protocol). Serial-layer codes and negated
// platform codes pass through unchanged; the codes every layer shares are named in
// serial/StatusCodes.h, the ones only this layer gives are named below.
//
//    1   success (DeviceCommand returns the byte count instead)
//   -1   capability missing; baud change on old firmware; "OK" missing when leaving AT mode;
//        DeviceSettings did nothing although asked; ADC calibration read but not valid
//   -10  missing argument, unknown connection kind
//   -11  parameter out of range; ParseShowCommand on new firmware; negative interval or rate;
//        malformed authentication key
//   -12  trait written without its capability; radio parameters written over a radio link
//   -13  connection kind not supported; a version below 1.10 in ParseShowCommand
//   -20  nothing listening, or the host could not change its baud rate
//   -21  every attempt silent; the logger stopped answering and a new login failed
//   -22  a silent attempt; no answer to the query
//   -23  the radio modem did not enter AT mode or configure; radio read on a logger without radio
//   -30  answer not recognised, or without the success text or a readable value
//   -31  empty answer (carriage return, carriage return, ">"), or an empty value
//   -32  own command heard back (echo), or a one-character answer to "get -ver"
//   -33  a relay must be active
//   -34  the device answered "ERROR", "Unsupported" or "?"
//   -35  partly done: some settings (or radio modem items) failed, others succeeded
//   -36  the name read got an empty answer (an uninitialised logger)
//   -37  EraseData: the identity is unreadable or different
//   -45  the logger reports that no radio is fitted
//   -50 -51 -52 -53 -54 -56  device-name rules (control or delete character, forbidden
//        punctuation, reserved word, empty, longer than 8, non-ASCII)
//   -60  no memory
//   -65  EraseData: the data memory is broken or did not answer
//   -80  the firmware loader answered ("+" answer); -81 the same ("$" answer, twice)

#include "serial/StatusCodes.h"

namespace vexa::nimbo {

// -1 carries several meanings; each use names the one it means.
inline constexpr int kCapabilityMissing = -1;   // the logger cannot do it (nothing is sent)
inline constexpr int kAtModeNotLeft = -1;       // the radio modem did not confirm leaving AT mode
inline constexpr int kNothingDone = -1;         // DeviceSettings was asked for something and did nothing
inline constexpr int kCalibrationNotValid = -1; // ADC calibration factors read but not valid

inline constexpr int kNotWritable = -12;        // trait without its capability; radio over the radio
inline constexpr int kRadioUnavailable = -23;   // radio modem not in AT mode / not configured; no radio fitted
inline constexpr int kPartlyDone = -35;         // some items failed, others succeeded
inline constexpr int kUnnamedLogger = -36;      // the name read got an empty answer
inline constexpr int kIdentityMismatch = -37;   // EraseData: identity unreadable or different
inline constexpr int kNoRadio = -45;            // the logger reports that no radio is fitted

// Device-name rules (CheckDeviceName).
inline constexpr int kNameBadCharacter = -50;   // control, blank, delete or 0xFF
inline constexpr int kNamePunctuation = -51;    // one of ? \ " / < > * | : ; ,
inline constexpr int kNameReserved = -52;       // a word of the protocol
inline constexpr int kNameEmpty = -53;
inline constexpr int kNameTooLong = -54;        // more than 8 characters
inline constexpr int kNameNotAscii = -56;

inline constexpr int kDataMemoryBroken = -65;   // EraseData: the data memory failed or did not answer

}  // namespace vexa::nimbo
