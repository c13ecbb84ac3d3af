// vexabsl-cli update-sensor: the digital-sensor update in a terminal, through the same sequence and
// run driver as the sensor variant's window: a sensor behind a Readix or a NIMBO comm device on the
// port. --sensor-type makes the sensor-type menu's choice. With --demo it first puts a simulated
// MX-7200 Sensor Suite behind a simulated comm device on a pseudo-terminal.

#include "app/cli/CliCommand.h"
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

std::string Folded(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '-' && c != '&')
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

// A sensor type as given: a code ("93", "261"), one letter (its character code: "]" is 93), or a
// name (a menu item's caption such as "Q7E" or "LVC Family", or a display name such as
// "MX-7200 Sensor Suite"; letter case, blanks and dashes aside). Nothing when it names none.
std::optional<int> ParseSensorType(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        if (text.size() > 3)
            return std::nullopt;
        const int code = std::stoi(text);
        return code >= 1 && code <= 264 && code != 255 ? std::optional<int>(code) : std::nullopt;
    }
    if (text.size() == 1 && text[0] > ' ' && text[0] < 0x7F)
        return static_cast<unsigned char>(text[0]);
    const std::string wanted = Folded(text);
    for (const app::SensorTypeItem& item : app::kSensorTypeItems)
        if (Folded(item.caption) == wanted)
            return item.code;
    if (wanted == "NBQM")
        return app::kNbqmSensorType;
    for (const sdi12::SensorNameRow& row : sdi12::kSensorNames)
        if (Folded(row.name) == wanted)
            return static_cast<int>(row.code);
    return std::nullopt;
}

#ifdef VEXA_CLI_DEMO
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

int RunDemo(UpdateRequest request)
{
    QTemporaryDir work;
    if (request.dataDir.empty())
        request.dataDir = work.path().toStdString();
    std::string error;
    const std::unique_ptr<demo::SensorDemoDevice> device = demo::SensorDemoDevice::Start(error);
    if (device == nullptr) {
        std::printf("The demo could not start its simulated device: %s.\n", error.c_str());
        return status::kNothingListening;
    }
    request.port = device->PortPath();
    std::printf("A simulated %s behind a NIMBO comm device is on the pseudo-terminal %s.\n\n",
                app::InstrumentName(*request.build).c_str(), request.port.c_str());
    PrintSensor("Before the update the sensor holds:", *device);
    std::printf("\n$ vexabsl-cli update-sensor --port %s\n\n", request.port.c_str());
    std::fflush(stdout);

    const int result = UpdateOnPort(request);
    device->Stop();  // the device's state is ours alone again

    const CarriedImage& image = *request.build->image;
    std::array<uint32_t, 16> vectors{};
    std::copy(image.vectors.begin(), image.vectors.end(), vectors.begin());
    std::printf("\n");
    PrintSensor("After the update the sensor holds:", *device);
    std::printf("   New firmware %s installed: %s. Calibration, address and type as before: %s.\n", image.identity,
                request.firmware.empty() ? (device->FlashHolds(std::string_view(image.text, image.length), vectors) ? "yes" : "NO")
                                         : "(a file was loaded)",
                device->SettingsAsAtStart() ? "yes" : "NO");
    return result;
}
#endif

}  // namespace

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
    request.build = &app::kSensorBuild;
    const char* misuse = ReadUpdateOptions(parser, request);
    if (misuse == nullptr && parser.isSet("sensor-type")) {
        const std::optional<int> type = ParseSensorType(parser.value("sensor-type").toStdString());
        if (!type)
            misuse = "--sensor-type takes a code, a letter or a sensor name";
        else
            request.options.sensorType = *type;
    }
    if (misuse != nullptr)
        return UsageError(args, misuse);

    int result = 0;
    if (parser.isSet("demo")) {
#ifdef VEXA_CLI_DEMO
        result = RunDemo(request);
#else
        std::fprintf(stderr, "vexabsl-cli update-sensor: --demo needs pseudo-terminals, which this system lacks\n");
        return kExitFailed;
#endif
    } else {
        result = UpdateOnPort(request);
    }
    return result > 0 ? kExitOk : kExitFailed;
}

}  // namespace vexa::cli
