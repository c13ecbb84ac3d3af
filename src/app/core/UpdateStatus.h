#pragma once
// What an update sequence returns: 1 on success, or a negative code when it stopped (the user has
// already been told). Besides its own codes below, a stop passes on the lower layer's code
// (-112 no working loader, and the log-in, save, erase, upload, start, reconnect, self-test and
// data-erase failures).

#include "serial/StatusCodes.h"

namespace vexa::app::update_status {

inline constexpr int kConnectFailed = -20;         // connecting failed
inline constexpr int kCancelled = -40;             // the user cancelled at "Newer Firmware" or "Settings Retrieve Error"
inline constexpr int kLoaderUnreachable = -110;    // the firmware loader could not be reached
inline constexpr int kVersionRefused = status::kUnsupportedDevice;  // too old, or outside the supported range
inline constexpr int kWrongDevice = -121;
inline constexpr int kBatteryTooLow = -130;
// The new firmware runs, but the device's settings did not all go back: they stay in the settings
// file for another try. Only the command line returns it; the window tells it in its boxes.
inline constexpr int kSettingsNotRestored = -140;
// The firmware went in and the settings went back, but read back on request (--verify-settings)
// they differ from the file, or could not be read: the file is kept and a script must not take
// the device for done.
inline constexpr int kSettingsNotVerified = -141;
// Another update (another window or command line) holds the same settings file: two runs must
// never save one device's settings where the other restores from. Nothing was sent to the device.
inline constexpr int kSettingsFileBusy = -142;

}  // namespace vexa::app::update_status
