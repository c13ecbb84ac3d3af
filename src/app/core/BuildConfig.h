#pragma once
// What this build of the updater is made for: one product, one carried firmware image.

#include "devicetypes/DeviceTypes.h"

#include <cstdint>
#include <string>

namespace vexa::app {

enum class Variant : uint8_t {
    Instrument,  // updates an instrument through its own serial port
    Sensor,      // updates an SDI-12 digital sensor behind a comm device
};

struct BuildConfig {
    Variant variant;
    uint8_t instrumentType;  // row of the device-type table
    int carriedVersion;      // hundredths: 214 is 2.14
    float uploadIncrement;   // progress bar per write report of the upload
    float eraseIncrement;    // progress bar per erase report
    uint8_t captionType;     // whose name the window caption carries; a loaded file does not change it
};

// The Hygrel 8 LZR build, carrying "HY8LZR 2.14". The upload increment brings the bar from 21 to
// about 92 over the carried image's write reports.
inline constexpr BuildConfig kBuild{Variant::Instrument, kHygrel8LzrType, 214, 0.1380712f, 1.0f, kHygrel8LzrType};

// Write reports of an upload times the upload increment span the bar from 21 to about 92: the
// increment of an image is this many characters over the image's length.
inline constexpr float kUploadSpanCharacters = 35328.0f;

// The configuration once a firmware file replaced the carried image: the file's type (the build's
// when its name tells none), its version, and an upload increment for its length.
BuildConfig ForLoadedImage(const BuildConfig& build, uint8_t imageType, int imageVersion, uint32_t imageLength);

// The instrument's display name from the device-type table: "Hygrel 8 LZR".
std::string InstrumentName(const BuildConfig& build = kBuild);
// The window caption: "Hygrel 8 LZR Firmware Updater". The diagnostic log is named after it.
std::string WindowCaption(const BuildConfig& build = kBuild);
// "<caption>.errors.txt"
std::string ErrorLogName(const BuildConfig& build = kBuild);
// "<name>.settings.txt"
std::string SettingsFileName(const BuildConfig& build = kBuild);

}  // namespace vexa::app
