// vexabsl-cli dump OUT [--firmware FILE] [--sensor]: writes the firmware image the updater holds
// (the carried one, the sensor variant's with --sensor, or the one read from FILE) as a listing:
// records in lines of 32 characters, then the vectors.

#include "app/cli/CliCommand.h"
#include "app/cli/CliLog.h"
#include "loader/BSLStatus.h"
#include "loader/CarriedImage.h"
#include "loader/VexaBSLHost.h"

#include <QCommandLineParser>

#include <optional>

#include <cstdio>
#include <cstring>

namespace vexa::cli {

int RunDump(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes the firmware image the updater holds to a text file.");
    parser.addHelpOption();
    parser.addPositionalArgument("OUT", "The file to write.");
    parser.addOption({"firmware", "Read the image from this TI-Text file instead of the carried one.", "FILE"});
    parser.addOption({"sensor", "The image the sensor variant carries, not the instrument variant's."});
    parser.addOption({"data-dir", "Folder for the diagnostic log.", "DIR"});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    const QStringList positional = parser.positionalArguments();
    // Exactly one OUT is allowed. None, or two or more, is a usage error with exit status 2, and
    // this check runs before any log is opened.
    if (positional.size() != 1) {
        return UsageError(args, "one output file OUT is required");
    }
    const QByteArray out = positional[0].toLocal8Bit();

    CliLog log(parser.value("data-dir").toStdString());
    VexaBSLHost host(&log.Log(), parser.isSet("sensor") ? vexa::kSensorCarriedImage : vexa::kCarriedImage);
    // A negative constructor status means the carried image chosen above, instrument or sensor,
    // could not be used. The command then exits 1 and writes nothing, and --firmware is never
    // tried.
    if (host.ConstructorError() < 0) {
        std::printf("The firmware image carried by this program is damaged (status %d).\n", host.ConstructorError());
        return 1;
    }
    if (parser.isSet("firmware")) {
        const QByteArray file = parser.value("firmware").toLocal8Bit();
        // A --firmware file replaces the carried image in the host, so the listing written below
        // comes from that file. The kNotTIText status adds a note that the file's format was not
        // recognised, in front of the host's own failure text.
        const int rc = host.BSLLoadTIFile(file.constData());
        if (rc < 0) {
            const char* kind = rc == bsl::kNotTIText ? "not a valid TI-Text file: " : "";
            std::printf("Could not load %s (status %d): %s%s\n", file.constData(), rc, kind,
                        host.LoadFailure().c_str());
            return 1;
        }
    }
    const int rc = host.BSLWriteTIFile(out.constData());
    if (rc < 0) {
        // The negative status is read as a negated errno value, so strerror(-rc) gives the
        // system's text for it; for example, rc -2 prints the text for errno 2.
        std::printf("Could not write %s (status %d): %s\n", out.constData(), rc, std::strerror(-rc));
        return 1;
    }
    // This is the only path that returns 0; every failure above returns 1.
    std::printf("Wrote the firmware image %s (%u characters, device type %d) to %s.\n", host.ImageName(),
                static_cast<unsigned>(host.ImageLength()), host.ImageDeviceType(), out.constData());
    return 0;
}

}  // namespace vexa::cli
