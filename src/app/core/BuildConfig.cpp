#include "app/core/BuildConfig.h"

namespace vexa::app {

std::string InstrumentName(const BuildConfig& build)
{
    return DeviceTypeAt(build.instrumentType).displayName;
}

std::string WindowCaption(const BuildConfig& build)
{
    return std::string(DeviceTypeAt(build.captionType).displayName) + " Firmware Updater";
}

BuildConfig ForLoadedImage(const BuildConfig& build, uint8_t imageType, int imageVersion, uint32_t imageLength)
{
    BuildConfig loaded = build;
    loaded.instrumentType = imageType != 0 ? imageType : build.instrumentType;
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

}  // namespace vexa::app
