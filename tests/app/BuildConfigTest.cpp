// The products' build entries: what each states and what follows from its carried image.

#include "app/core/BuildConfig.h"
#include "app/core/WindowTexts.h"
#include "loader/CarriedImage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

using vexa::app::BuildConfig;
using vexa::app::Variant;

// Both builds run through the same checks: each build's carried version must come from its image,
// and its upload step must be 35328 divided by the image length. For example, the 1000-byte file
// in the last test gives 35.328.
TEST(BuildConfigTest, EveryProductDerivesVersionAndUploadStepFromItsImage)
{
    for (const BuildConfig* build : {&vexa::app::kBuild, &vexa::app::kSensorBuild}) {
        ASSERT_NE(build->image, nullptr);
        // The trace names the image identity, so a failure inside the loop says which product
        // broke.
        SCOPED_TRACE(build->image->identity);
        EXPECT_EQ(build->carriedVersion, build->image->version);
        // EXPECT_EQ compares floats exactly, so the build must compute this same single-precision
        // quotient for the check to hold.
        EXPECT_EQ(build->uploadIncrement, 35328.0f / static_cast<float>(build->image->length));
        EXPECT_EQ(build->captionType, build->instrumentType);
        EXPECT_EQ(build->eraseIncrement, 1.0f);
    }
    // The instrument's increment is the single-precision 0.1380712.
    EXPECT_EQ(std::bit_cast<uint32_t>(vexa::app::kBuild.uploadIncrement), 0x3E0D6289u);
}

// Pins each product's fixed facts: image identity, device type, version, the finder path and the
// texts derived from the build.
TEST(BuildConfigTest, TheTwoProducts)
{
    const BuildConfig& instrument = vexa::app::kBuild;
    EXPECT_EQ(instrument.variant, Variant::Instrument);
    EXPECT_EQ(instrument.instrumentType, 22);
    EXPECT_STREQ(instrument.image->identity, "HY8LZR 2.14");
    EXPECT_EQ(instrument.image->deviceType, 22);
    EXPECT_EQ(instrument.carriedVersion, 214);
    EXPECT_EQ(vexa::app::InstrumentName(instrument), "Hygrel 8 LZR");
    EXPECT_EQ(vexa::app::WindowCaption(instrument), "Hygrel 8 LZR Firmware Updater");
    // For the instrument, the port caption is the name it was given.
    EXPECT_EQ(vexa::app::PortCaptionName(instrument, "Hygrel 8 LZR"), "Hygrel 8 LZR");
    EXPECT_STREQ(instrument.versionFinderPath, "/versionfinder/HY8LZR-Firmware.txt");

    const BuildConfig& sensor = vexa::app::kSensorBuild;
    EXPECT_EQ(sensor.variant, Variant::Sensor);
    EXPECT_EQ(sensor.instrumentType, 10);
    EXPECT_EQ(sensor.sensorType, 93);
    EXPECT_STREQ(sensor.image->identity, "MX7200 4.20");
    EXPECT_EQ(sensor.image->deviceType, 10);
    EXPECT_EQ(sensor.carriedVersion, 420);
    EXPECT_EQ(vexa::app::InstrumentName(sensor), "MX-7200 Sensor Suite");
    EXPECT_EQ(vexa::app::WindowCaption(sensor), "MX-7200 Sensor Suite Firmware Updater");
    EXPECT_EQ(vexa::app::ApplicationTitle(sensor), "MX-7200 Sensor Suite Updater");
    EXPECT_EQ(vexa::app::SettingsFileName(sensor), "MX-7200 Sensor Suite.settings.txt");
    // For the sensor build, the port caption ignores the name passed in and names the comm device
    // and the sensor instead.
    EXPECT_EQ(vexa::app::PortCaptionName(sensor, "MX-7200 Sensor Suite"), "Readix and Digital Sensor");
    EXPECT_EQ(vexa::app::InstructionName(sensor, "MX-7200 Sensor Suite"), "Readix");
}

// ForLoadedImage takes the build, then the device type, version and length read from the loaded
// file.
TEST(BuildConfigTest, ALoadedFileKeepsTheSensorVariantsTypeButNotTheInstrumentsUnknownOne)
{
    // A file whose name tells no type keeps the instrument's; one that tells a type takes it.
    EXPECT_EQ(vexa::app::ForLoadedImage(vexa::app::kBuild, 0, 215, 1000).instrumentType, 22);
    // A nonzero type from the file replaces the instrument's 22.
    EXPECT_EQ(vexa::app::ForLoadedImage(vexa::app::kBuild, 15, 220, 1000).instrumentType, 15);
    // The sensor variant sends every file as a digital sensor of its build's type.
    const BuildConfig loaded = vexa::app::ForLoadedImage(vexa::app::kSensorBuild, 22, 430, 1000);
    // The sensor build keeps its own instrument type 10 and sensor type 93, even though the file
    // claims 22.
    EXPECT_EQ(loaded.instrumentType, 10);
    EXPECT_EQ(loaded.sensorType, 93);
    // The version and the upload step still follow the loaded file.
    EXPECT_EQ(loaded.carriedVersion, 430);
    // Traced: 35328 / 1000 = 35.328, the same formula as the first test.
    EXPECT_EQ(loaded.uploadIncrement, 35.328f);
    EXPECT_EQ(vexa::app::WindowCaption(loaded), "MX-7200 Sensor Suite Firmware Updater");
}

}  // namespace
