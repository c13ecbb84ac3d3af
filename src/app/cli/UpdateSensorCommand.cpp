// vexabsl-cli update-sensor: the digital-sensor update in a terminal, through the same sequence and
// run driver as the sensor variant's window: a sensor behind a Readix or a NIMBO comm device on the
// port. --sensor-type makes the sensor-type menu's choice. With --demo it first puts a simulated
// MX-7200 Sensor Suite behind a simulated comm device on a pseudo-terminal.

#include "app/cli/CliCommand.h"
#include "app/cli/SensorTypeArgument.h"
#include "app/cli/UpdateRun.h"
#include "app/core/BuildConfig.h"
#include "app/core/SensorTypeMenu.h"
#include "loader/CarriedImage.h"
#include "sdi12/SensorTables.h"
#include "serial/StatusCodes.h"

#include <QCommandLineParser>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#ifdef VEXA_CLI_DEMO
#include "sim/demo/SensorDemoDevice.h"
#endif

namespace vexa::cli {

namespace {

#ifdef VEXA_CLI_DEMO
// Prints each line of the sensor's text indented five spaces; a final newline prints no empty
// line.
void PrintSensor(const char* heading, const demo::SensorDemoDevice& device)
{
    std::printf("%s\n", heading);
    const std::string lines = device.SensorText();
    for (std::size_t start = 0; start < lines.size();) {
        const std::size_t end = lines.find('\n', start);
        std::printf("     %s\n", lines.substr(start, end - start).c_str());
        start = end == std::string::npos ? lines.size() : end + 1;
    }
}

// Starts the simulated sensor behind its comm device and updates it through the real run. It then
// shows what the sensor holds afterwards, and returns the run's status.
int RunDemo(UpdateRequest request)
{
    QTemporaryDir work;
    if (request.dataDir.empty())
        request.dataDir = work.path().toStdString();
    std::string error;
    // Start returns null on failure and leaves the reason in error; the demo then ends with a
    // "nothing listening" status.
    const std::unique_ptr<demo::SensorDemoDevice> device = demo::SensorDemoDevice::Start(error);
    if (device == nullptr) {
        std::printf("The demo could not start its simulated device: %s.\n", error.c_str());
        return status::kNothingListening;
    }
    // The update runs on the pseudo-terminal's path exactly as it would on a serial port.
    request.port = device->PortPath();
    std::printf("A simulated %s behind a NIMBO comm device is on the pseudo-terminal %s.\n\n",
                app::InstrumentName(*request.build).c_str(), request.port.c_str());
    PrintSensor("Before the update the sensor holds:", *device);
    std::printf("\n$ vexabsl-cli update-sensor --port %s\n\n", request.port.c_str());
    std::fflush(stdout);

    const int result = UpdateOnPort(request);
    // Stops the simulation before its flash and settings are inspected below.
    device->Stop();  // the device's state is ours alone again

    const CarriedImage& image = *request.build->image;
    std::array<uint32_t, 16> vectors{};
    // The image's vectors are copied into a zero-filled array of 16, so FlashHolds is always given
    // a fixed set of 16 to compare.
    std::copy(image.vectors.begin(), image.vectors.end(), vectors.begin());
    std::printf("\n");
    PrintSensor("After the update the sensor holds:", *device);
    // When --firmware gave a file, the flash is not checked against the carried image, since that
    // image was not the one installed.
    std::printf("   New firmware %s installed: %s. Calibration, address and type as before: %s.\n", image.identity,
                request.firmware.empty() ? (device->FlashHolds(std::string_view(image.text, image.length), vectors) ? "yes" : "NO")
                                         : "(a file was loaded)",
                device->SettingsAsAtStart() ? "yes" : "NO");
    return result;
}
#endif

}  // namespace

// Parses the sensor update's command line; --sensor-type is checked only when the shared options
// raised no misuse.
int RunUpdateSensor(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Updates the firmware of a digital sensor behind a Readix or a NIMBO comm device "
                                     "on a serial port, keeping its calibration and address.");
    parser.addHelpOption();
    AddUpdateOptions(parser, "Readix or NIMBO comm device", "MX-7200 Sensor Suite behind a NIMBO comm device");
    parser.addOption({"sensor-type", "The sensor type the update is for: a code (93), a letter (]) or a name (Q7E, "
                                     "\"LVC Family\"); the build's own by default.",
                      "TYPE"});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    UpdateRequest request;
    // The sensor build is chosen before anything else, so the demo's name, its carried image and
    // the run itself all use the sensor variant.
    request.build = &app::kSensorBuild;
    request.command = "update-sensor";
    const char* misuse = ReadUpdateOptions(parser, request);
    if (misuse == nullptr && parser.isSet("sensor-type")) {
        // A value ParseSensorType cannot read becomes a usage error instead of falling back to the
        // build's own type.
        const std::optional<int> type = ParseSensorType(parser.value("sensor-type").toStdString());
        if (!type)
            misuse = "--sensor-type takes a code, a letter or a sensor name";
        else
            request.options.sensorType = *type;
    }
    if (misuse != nullptr)
        return UsageError(args, misuse);

    if (parser.isSet("demo")) {
#ifdef VEXA_CLI_DEMO
        // The demo's sequence result, 1 on success or a negative stop code, becomes the command's
        // exit status.
        return RunDemo(request) > 0 ? kExitOk : kExitFailed;
#else
        std::fprintf(stderr, "vexabsl-cli update-sensor: --demo needs pseudo-terminals, which this system lacks\n");
        return kExitFailed;
#endif
    }
    return RunUpdateRequest(request, parser);
}

}  // namespace vexa::cli
