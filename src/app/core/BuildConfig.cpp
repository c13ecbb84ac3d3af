#include "app/core/BuildConfig.h"

#include "loader/CarriedImage.h"
#include "sdi12/VexaSDI12.h"

namespace vexa::app {

namespace {

std::string ProductName(const BuildConfig& build, uint8_t type)
{
    if (build.variant == Variant::Sensor)
        return SensorTypeDisplayName(build.sensorType);
    return DeviceTypeAt(type).displayName;
}

}  // namespace

std::string CaptionName(const BuildConfig& build)
{
    return ProductName(build, build.captionType);
}

BuildConfig ProductBuild(BuildConfig product)
{
    if (product.image != nullptr) {
        product.carriedVersion = product.image->version;
        if (product.image->length > 0)
            product.uploadIncrement = kUploadSpanCharacters / static_cast<float>(product.image->length);
    }
    product.captionType = product.instrumentType;
    // An instrument's page on the maker's server is its row's in the device-type table.
    if (product.variant == Variant::Instrument && *product.versionFinderPath == '\0')
        product.versionFinderPath = DeviceTypeAt(product.instrumentType).versionFinderPath;
    return product;
}

// variant, device type, image, sensor type, port caption words, instruction words, version-finder path
// (an instrument's comes from the device-type table)
const BuildConfig kBuild = ProductBuild({Variant::Instrument, kHygrel8LzrType, &kCarriedImage, kNoSensorType,
                                         nullptr, nullptr, ""});
// The sensor type 93 maps to no item of the sensor-type menu, so it sets no version-finder path.
const BuildConfig kSensorBuild = ProductBuild({Variant::Sensor, kDigitalSensorType, &kSensorCarriedImage, 93,
                                               "Readix and Digital Sensor", "Readix", ""});

std::string SensorTypeDisplayName(int sensorType)
{
    return VexaSDI12::SensorName(static_cast<uint32_t>(sensorType));
}

std::string InstrumentName(const BuildConfig& build)
{
    return ProductName(build, build.instrumentType);
}

std::string WindowCaption(const BuildConfig& build)
{
    return CaptionName(build) + " Firmware Updater";
}

BuildConfig ForLoadedImage(const BuildConfig& build, uint8_t imageType, int imageVersion, uint32_t imageLength)
{
    BuildConfig loaded = build;
    if (build.variant == Variant::Instrument && imageType != 0)
        loaded.instrumentType = imageType;
    loaded.carriedVersion = imageVersion;
    if (imageLength > 0)
        loaded.uploadIncrement = kUploadSpanCharacters / static_cast<float>(imageLength);
    return loaded;
}

std::string ErrorLogName(const BuildConfig& build)
{
    return WindowCaption(build) + ".errors.txt";
}

std::string SettingsFileName(const BuildConfig& build)
{
    return InstrumentName(build) + ".settings.txt";
}

std::string PortCaptionName(const BuildConfig& build, const std::string& name)
{
    return build.portCaptionWords != nullptr ? build.portCaptionWords : name;
}

std::string InstructionName(const BuildConfig& build, const std::string& name)
{
    return build.instructionWords != nullptr ? build.instructionWords : name;
}

}  // namespace vexa::app
