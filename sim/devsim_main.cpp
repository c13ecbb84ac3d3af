// vexabsl-devsim: a simulated device on a pseudo-terminal. Prints the port path on its first line,
// then serves the device in real time until SIGINT or SIGTERM.

#include "loader/VexaBSLHost.h"
#include "sim/DevsimControl.h"
#include "sim/DevsimDevices.h"
#include "sim/DevsimState.h"
#include "sim/PtyDriver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using vexa::sim::Direction;
using vexa::sim::PtyDriver;

// Bad options, unknown devices or models, and a state file that cannot be written at start all
// exit with 2.
constexpr int kExitUsage = 2;
// A pseudo-terminal that cannot be made, or a final state file that cannot be written, exits with
// 1.
constexpr int kExitPtyFailed = 1;

// Set just before the handlers are installed and cleared once run returns; a signal outside that
// window does nothing.
PtyDriver* g_driver = nullptr;  // the one driver the stop signals reach

// Stopping the driver makes run return, and main then writes the final state and exits normally.
extern "C" void onStopSignal(int)
{
    if (g_driver != nullptr)
        g_driver->stop();
}

void installStopHandlers()
{
    // The value-initialised sigaction leaves sa_flags at zero.
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A reader of our output that went away must not end the device.
    std::signal(SIGPIPE, SIG_IGN);
}

std::string deviceHelp()
{
    std::string text = "Devices:\n";
    for (const vexa::sim::DevsimDevice& d : vexa::sim::devsimDevices()) {
        char line[256];
        // Name and help are string_views, so the ".*" precision prints exactly size() characters
        // without needing a terminator.
        std::snprintf(line, sizeof line, "  %-16.*s %.*s\n", static_cast<int>(d.name.size()), d.name.data(),
                      static_cast<int>(d.help.size()), d.help.data());
        // One line per registered device, name padded to 16 columns; a longer line is cut at 255
        // characters.
        text += line;
    }
    return text;
}

// A byte as a log reader wants to see it.
std::string shown(uint8_t byte)
{
    // CR and LF appear as escapes, printable ASCII appears quoted, and any other byte appears as
    // an empty string, so only its hex shows.
    switch (byte) {
    case '\r':
        return "\\r";
    case '\n':
        return "\\n";
    default:
        break;
    }
    if (byte >= 0x20 && byte < 0x7F)
        return std::string("'") + static_cast<char>(byte) + "'";
    return "";
}

void logByte(Direction dir, uint8_t byte, uint64_t us)
{
    // One unbuffered line per byte, written before the device answers it.
    std::fprintf(stderr, "devsim %10.3f ms  %s 0x%02X %s\n", static_cast<double>(us) / 1000.0,
                 dir == Direction::ToDevice ? "heard" : "said ", byte, shown(byte).c_str());
}

// An option that was not given leaves value at its default and succeeds; a given one must parse as
// an integer above zero, so "0", "-3" or "abc" fail.
bool readCount(const QCommandLineParser& parser, const QCommandLineOption& option, int& value)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    value = parser.value(option).toInt(&ok);
    if (!ok || value <= 0) {
        // The option's first name goes into the message, e.g. "--loader-version needs a positive
        // number".
        std::fprintf(stderr, "vexabsl-devsim: --%s needs a positive number\n",
                     qPrintable(option.names().constFirst()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexabsl-devsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a simulated device on a pseudo-terminal. The first line of output is the port to open;\n"
        "the device answers in real time until SIGINT or SIGTERM."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption lineRate(QStringLiteral("line-rate"),
                                      QStringLiteral("Bytes take 10/baud s each; a computer at the wrong rate hears garbage."));
    const QCommandLineOption loaderVersion(QStringLiteral("loader-version"),
                                           QStringLiteral("The version the loader reports (default 110)."),
                                           QStringLiteral("N"));
    const QCommandLineOption vanishAfter(QStringLiteral("vanish-after-bytes"),
                                         QStringLiteral("Pull the adapter (close the port) after hearing N bytes."),
                                         QStringLiteral("N"));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Also make the port reachable as a symbolic link at PATH."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Print every byte the device heard and said to stderr."));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("Which model a family device serves: commdev [nimbo:|readix:]SENSOR, "
                                                  "instrument WORD[:VERSION]."),
                                   QStringLiteral("MODEL"));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("Write what the device holds (loader state, version, settings) to FILE "
                                                  "when it starts and again when it stops."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption deviceBaud(QStringLiteral("device-baud"),
                                        QStringLiteral("An instrument's application firmware talks at N baud (default "
                                                       "9600); with --line-rate a computer at another rate hears garbage."),
                                        QStringLiteral("N"));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Take commands on standard input: arm a fault at a byte, disarm it, "
                                                    "report the device's state (see sim/DevsimControl.h); the end of "
                                                    "the input stops the device."));
    const QCommandLineOption set(QStringLiteral("set"),
                                 QStringLiteral("An instrument's setting as it starts, over its model's own "
                                                "(repeatable): -sn=LZR20001."),
                                 QStringLiteral("OPTION=VALUE"));
    parser.addOptions({lineRate, loaderVersion, vanishAfter, link, log, model, state, deviceBaud, control, set});
    parser.addPositionalArgument(QStringLiteral("device"), QStringLiteral("The device to simulate (see Devices)."));

    // parse rather than process, so a bad option is reported here and exits with 2 instead of Qt
    // ending the program.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "vexabsl-devsim: %s\n", qPrintable(parser.errorText()));
        return kExitUsage;
    }
    // Help lists the Qt options followed by the device table, then exits with 0.
    if (parser.isSet(helpOption)) {
        std::printf("%s\n%s", qPrintable(parser.helpText()), deviceHelp().c_str());
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        std::fprintf(stderr, "vexabsl-devsim: name one device\n%s", deviceHelp().c_str());
        return kExitUsage;
    }
    const std::string kind = positional.constFirst().toStdString();
    const vexa::sim::DevsimDevice* row = vexa::sim::findDevsimDevice(kind);
    if (row == nullptr) {
        std::fprintf(stderr, "vexabsl-devsim: no device \"%s\"\n%s", kind.c_str(), deviceHelp().c_str());
        return kExitUsage;
    }

    vexa::sim::DevsimSettings settings;
    // Zero means no vanish: the monitor counts heard bytes only when this is positive.
    int vanishAfterBytes = 0;
    // Short-circuits, so only the first bad count is reported.
    if (!readCount(parser, loaderVersion, settings.loaderVersion) || !readCount(parser, vanishAfter, vanishAfterBytes) ||
        !readCount(parser, deviceBaud, settings.applicationBaud))
        return kExitUsage;

    settings.model = parser.value(model).toStdString();
    // Each --set is split at its first '=' and appended in command-line order.
    for (const QString& pair : parser.values(set)) {
        const qsizetype equals = pair.indexOf('=');
        // -1 (no '=') and 0 (a leading '=') are both rejected; a trailing '=' gives an empty
        // value.
        if (equals <= 0) {
            std::fprintf(stderr, "vexabsl-devsim: --set takes OPTION=VALUE, not \"%s\"\n", qPrintable(pair));
            return kExitUsage;
        }
        // "-sn=LZR20001" becomes the pair ("-sn", "LZR20001"); anything after a second '=' stays
        // in the value.
        settings.instrumentSettings.emplace_back(pair.left(equals).toStdString(), pair.mid(equals + 1).toStdString());
    }
    // The device row builds the model from the settings and returns null when it has no such
    // model, which is reported here.
    std::unique_ptr<vexa::sim::SimDevice> device = row->make(settings);
    if (!device) {
        std::fprintf(stderr, "vexabsl-devsim: %s has no model \"%s\"\n", kind.c_str(), settings.model.c_str());
        return kExitUsage;
    }
    PtyDriver::Options options;
    options.lineRate = parser.isSet(lineRate);
    // Bytes handed over a millisecond's worth at a time: a wire's timing to within a millisecond,
    // at a fraction of the wake-ups (many simulated devices share one machine in station runs).
    options.deliverAheadUs = 1000;
    // An empty path, when --link is not given, means no symbolic link.
    options.linkPath = parser.value(link).toStdString();
    PtyDriver driver(*device, options);
    // A non-zero result is an errno-style code, which is why strerror can describe it.
    if (const int err = driver.open(); err != 0) {
        std::fprintf(stderr, "vexabsl-devsim: cannot make the pseudo-terminal: %s\n", std::strerror(err));
        return kExitPtyFailed;
    }

    const bool logging = parser.isSet(log);
    std::size_t heardCount = 0;
    // The monitor sees each byte in either direction; it captures driver and the counters by
    // reference, and all of them live until main returns.
    driver.setMonitor([&](Direction dir, uint8_t byte, uint64_t us) {
        if (logging)
            logByte(dir, byte, us);
        // Only bytes toward the device count toward the vanish limit.
        if (dir != Direction::ToDevice || vanishAfterBytes <= 0)
            return;
        // An equality test, so the adapter is pulled once, exactly at the Nth heard byte; later
        // bytes do not repeat it.
        if (++heardCount == static_cast<std::size_t>(vanishAfterBytes)) {
            driver.vanish();
            std::fprintf(stderr, "vexabsl-devsim: adapter pulled after %zu bytes\n", heardCount);
        }
    });

    const std::string statePath = parser.value(state).toStdString();
    // The state is written once before serving begins, so the file shows the device as it started.
    if (!statePath.empty() && !vexa::sim::writeDevsimState(statePath, *device)) {
        std::fprintf(stderr, "vexabsl-devsim: cannot write the state file %s\n", statePath.c_str());
        return kExitUsage;
    }

    g_driver = &driver;
    installStopHandlers();

    // The port path is the first line on stdout; the flush makes it visible at once to a reader on
    // a pipe, where stdout is otherwise fully buffered.
    std::printf("%s\n", driver.slavePath().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vexabsl-devsim: %s on %s%s%s (stop with Ctrl+C)\n", kind.c_str(),
                 driver.slavePath().c_str(), options.linkPath.empty() ? "" : ", also ",
                 options.linkPath.c_str());

    // The flash of an updated device is compared with the image the updater carries.
    std::unique_ptr<vexa::sim::DevsimControl> controller;
    if (parser.isSet(control)) {
        // A loader host made with a null argument provides the image text and vectors the
        // controller compares the device's flash against.
        const VexaBSLHost reference(nullptr);
        vexa::sim::DevsimControl::Reference ref;
        ref.imageText = std::string(reference.ImageText());
        ref.vectors = reference.Vectors();
        controller = std::make_unique<vexa::sim::DevsimControl>(driver, *device, std::move(ref));
        controller->start();  // after the port's line: the first the reader sees
    }

    // Blocks, serving the device, until a stop signal or the controller ends it.
    driver.run();
    g_driver = nullptr;
    // The controller is destroyed after run returns and before the final state is written.
    controller.reset();
    // The second write records the device as it ended; a failure here exits with 1.
    if (!statePath.empty() && !vexa::sim::writeDevsimState(statePath, *device)) {
        std::fprintf(stderr, "vexabsl-devsim: cannot write the state file %s\n", statePath.c_str());
        return kExitPtyFailed;
    }
    return 0;
}
