// vexabsl-cli loader --port PORT [--baud 57600]: is the device's firmware loader alive?
// Connects to the loader (starting it from the application firmware when needed), prints its
// version and disconnects.

#include "app/cli/CliCommand.h"
#include "serial/StatusCodes.h"
#include "app/cli/CliLog.h"
#include "loader/BSLStatus.h"
#include "loader/VexaBSLHost.h"

#include <QCommandLineParser>

#include <optional>

#include <cstdio>

namespace vexa::cli {

namespace {
constexpr int kDefaultLoaderBaud = 57600;
// Passed to BSLConnect as the number of tries.
constexpr unsigned kTries = 3;

// What a failed connection means, in the user's terms.
const char* Explain(int status)
{
    switch (status) {
    case status::kPortNotAvailable:
        return "There is no such port.";
    case status::kPortInUse:
        return "Another program is using the port.";
    case status::kNoAnswer:
        return "Nothing answered on the port: check the cable and that the device is switched on.";
    // The loader's status code shares this switch with the serial status codes, so it is a value
    // distinct from each of them.
    case bsl::kNotConnected:
        return "The device refused to start its firmware loader, or the loader did not answer.";
    case status::kNoLoader:
        return "The device does not have a working firmware loader, or nothing answered.";
    default:
        return "The firmware loader could not be reached.";
    }
}
}  // namespace

int RunLoader(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Connects to a device's firmware loader and prints its version.");
    parser.addHelpOption();
    parser.addOption({"port", "Serial port the device is connected to (COM3, /dev/ttyUSB0).", "PORT"});
    parser.addOption({"baud", "Baud rate of the loader (default 57600).", "BAUD", QString::number(kDefaultLoaderBaud)});
    parser.addOption({"data-dir", "Folder for the diagnostic log.", "DIR"});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    const QString port = parser.value("port");
    if (port.isEmpty()) {
        return UsageError(args, "--port PORT is required");
    }
    bool ok = false;
    const int baud = parser.value("baud").toInt(&ok);
    // toInt fails on anything that is not a whole number, so "57k6" or an empty value is refused,
    // and so are 0 and negative values; each gives exit status 2.
    if (!ok || baud <= 0) {
        return UsageError(args, "--baud takes a positive number");
    }

    CliLog log(parser.value("data-dir").toStdString());
    VexaBSLHost host(&log.Log());
    const QByteArray portName = port.toLocal8Bit();
    std::printf("Connecting to the firmware loader on %s ...\n", portName.constData());
    std::fflush(stdout);
    // A result of zero or more is the loader's version; a negative result is a status code.
    const int version = host.BSLConnect(portName.constData(), baud, false, kTries);
    if (version < 0) {
        std::printf("Could not connect to the firmware loader on %s (status %d).\n%s\n", portName.constData(), version,
                    Explain(version));
        // Prints the log's last failure line and its path, then exits with status 1.
        return log.ReportFailure();
    }
    // The loader is disconnected only after a successful connect. The message below tells the user
    // that the device then stays in its loader.
    host.BSLDisconnect();
    std::printf("VexaBSL loader version %d is running on %s.\n", version, portName.constData());
    std::printf("The device is now waiting in its firmware loader and stays there until a firmware update completes.\n");
    return 0;
}

}  // namespace vexa::cli
