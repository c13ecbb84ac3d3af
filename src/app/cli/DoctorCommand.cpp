// vexabsl-cli doctor [--port PORT]: why a port cannot be used, and how to fix it on this system.
// Every serial port with what the system knows of it; for the chosen port, who may open it, who
// holds it, a modem manager probing adapters, the adapter's latency timer, and whether the device's
// application or its firmware loader answers on the line.

#include "app/cli/CliCommand.h"
#include "app/cli/CliLog.h"
#include "app/core/BuildConfig.h"
#include "app/core/PortDoctor.h"
#include "devicetypes/DeviceTypes.h"
#include "instrument/Vexa_protocol.h"
#include "loader/VexaBSLHost.h"

#include <QCommandLineParser>

#include <cstdio>
#include <optional>

namespace vexa::cli {

int RunDoctor(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Lists the serial ports with what the system knows of them and, for --port, says what stands in the way of "
        "using it and how to fix it; then asks whether the device or its firmware loader answers. Exits 1 when the "
        "port cannot be used.");
    parser.addHelpOption();
    parser.addOption({"port", "The port to diagnose (COM3, /dev/ttyUSB0).", "PORT"});
    parser.addOption({"data-dir", "Folder for the diagnostic log.", "DIR"});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    CliLog log(parser.value("data-dir").toStdString());
    Vexa_protocol protocol(&log.Log());
    VexaBSLHost host(&log.Log());
    const int loaderBaud = static_cast<int>(LoaderProfileFor(app::kBuild.instrumentType).loaderBaud);
    const app::DoctorReport report =
        app::Diagnose(parser.value("port").toStdString(), loaderBaud, log.Log(), protocol, host);
    std::fputs(report.text.c_str(), stdout);
    return report.portUsable ? kExitOk : kExitFailed;
}

}  // namespace vexa::cli
