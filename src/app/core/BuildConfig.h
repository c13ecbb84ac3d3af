#pragma once
// What a build of the updater is made for: one product, one carried firmware image. Each product
// is one entry below; what follows from its image (title, version, type, the upload's progress
// step) is derived, not written again. Adding a product is adding an entry here and its image in
// src/loader/CMakeLists.txt.

#include "devicetypes/DeviceTypes.h"

#include <cstdint>
#include <string>

namespace vexa {
struct CarriedImage;
}

namespace vexa::app {

enum class Variant : uint8_t {
    Instrument,  // updates an instrument through its own serial port
    Sensor,      // updates an SDI-12 digital sensor behind a comm device
};

struct BuildConfig {
    // The product's facts.
    Variant variant = Variant::Instrument;
    uint8_t instrumentType = 0;               // row of the device-type table (10 for a digital sensor)
    const CarriedImage* image = nullptr;      // the carried firmware: its title, version and type
    int sensorType = kNoSensorType;           // the sensor variant's SDI-12 sensor type: picks the loader profile
    const char* portCaptionWords = nullptr;   // "Connect to <words> with Comm Port"; null: the name
    const char* instructionWords = nullptr;   // "Connect <words> to computer comm port."; null: the name
    const char* versionFinderPath = "";       // the web service's newest-firmware page
    float eraseIncrement = 1.0f;              // progress bar per erase report

    // Derived from the image (ProductBuild); a loaded firmware file replaces them (ForLoadedImage).
    int carriedVersion = 0;       // hundredths: 214 is 2.14
    float uploadIncrement = 0;    // progress bar per write report of the upload
    uint8_t captionType = 0;      // whose name the window caption carries; a loaded file does not change it
};

// Write reports of an upload times the upload increment span the bar from 21 to about 92: the
// increment of an image is this many characters over the image's length.
inline constexpr float kUploadSpanCharacters = 35328.0f;

// An entry with its derived facts filled in from its carried image.
BuildConfig ProductBuild(BuildConfig product);

// The Hygrel 8 LZR build, carrying "HY8LZR 2.14".
extern const BuildConfig kBuild;
// The sensor build: an MX-7200 Sensor Suite (sensor type 93) behind a Readix or a NIMBO comm
// device, carrying "MX7200 4.20".
extern const BuildConfig kSensorBuild;

// The configuration once a firmware file replaced the carried image: the file's type (the build's
// when its name tells none; always the build's in the sensor variant, whose sensors take every
// image through the build's sensor loader profile), its version, and an upload increment for its
// length.
BuildConfig ForLoadedImage(const BuildConfig& build, uint8_t imageType, int imageVersion, uint32_t imageLength);

// The instrument's display name from the device-type table: "Hygrel 8 LZR"; in the sensor
// variant the name of the build's sensor type: "MX-7200 Sensor Suite".
std::string InstrumentName(const BuildConfig& build = kBuild);
// The name of a chosen sensor type, as the sensor variant shows it.
std::string SensorTypeDisplayName(int sensorType);
// The name the caption carries, which a loaded firmware file does not change.
std::string CaptionName(const BuildConfig& build = kBuild);
// The window caption: "Hygrel 8 LZR Firmware Updater". The diagnostic log is named after it.
std::string WindowCaption(const BuildConfig& build = kBuild);
// "<caption>.errors.txt"
std::string ErrorLogName(const BuildConfig& build = kBuild);
// "<name>.settings.txt"
std::string SettingsFileName(const BuildConfig& build = kBuild);
// What the port caption and the instruction line call the device: the build's words, else `name`.
std::string PortCaptionName(const BuildConfig& build, const std::string& name);
std::string InstructionName(const BuildConfig& build, const std::string& name);

}  // namespace vexa::app
