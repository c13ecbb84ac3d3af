// vexabsl-cli settings --port PORT --out FILE: a field-service backup of a device's settings.
// Connects through the instrument protocol (with the access-code login where the type needs it),
// captures the settings the updater would save before an update and writes them as a settings
// file, then lets the device go.

#include "app/cli/CliCommand.h"
#include "serial/StatusCodes.h"
#include "app/cli/CliLog.h"
#include "app/cli/CliReport.h"
#include "app/core/RunReport.h"
#include "app/core/SettingsComparison.h"
#include "instrument/DPStatus.h"
#include "instrument/Vexa_protocol.h"

#include <QCommandLineParser>

#include <optional>

#include <cstdio>
#include <string>

namespace vexa::cli {

namespace {

constexpr uint8_t kBaudIndex9600 = 2;

// Prints the message with its status, records status, outcome "failed" and message, and ends the
// report with the exit code log.ReportFailure() gives.
int Fail(const CliLog& log, CliReport& report, const char* what, int status)
{
    std::printf("%s (status %d).\n", what, status);
    report.Record()["status"] = status;
    report.Record()["outcome"] = "failed";
    report.Record()["message"] = what;
    return report.Finish(log.ReportFailure());
}


}  // namespace

int RunSettings(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Captures a device's settings into a settings file (a field-service backup).");
    parser.addHelpOption();
    parser.addOption({"port", "Serial port the device is connected to (COM3, /dev/ttyUSB0).", "PORT"});
    parser.addOption({"out", "The settings file to write.", "FILE"});
    parser.addOption({"data-dir", "Folder for the diagnostic log.", "DIR"});
    AddJsonOption(parser);
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    const QByteArray port = parser.value("port").toLocal8Bit();
    const QByteArray out = parser.value("out").toLocal8Bit();
    // Both options are checked before any report, log or port is set up.
    if (port.isEmpty() || out.isEmpty()) {
        return UsageError(args, "--port PORT and --out FILE are required");
    }
    // From here on, every return goes through report.Finish, either directly or through Fail, so
    // the report always gets an outcome.
    CliReport report(parser, "settings");
    report.Record()["port"] = QString::fromLocal8Bit(port);
    report.Record()["settingsFile"] = QString::fromLocal8Bit(out);
    CliLog log(parser.value("data-dir").toStdString());
    report.Record()["log"] = QString::fromStdString(log.Path());
    Vexa_protocol protocol(&log.Log());
    vexa::TypeRecord record;
    std::printf("Connecting to the device on %s ...\n", port.constData());
    // Flushed so the line shows before DPConnect blocks on the port.
    std::fflush(stdout);
    const int connected = protocol.DPConnect(port.constData(), kBaudIndex9600, 0, &record);
    // Zero or below is a failed connect; the port is let go without sending a logout.
    if (connected <= 0) {
        protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
        return Fail(log, report, "Could not connect to the device", connected);
    }
    std::printf("Found %s running %s.\n", record.displayName.data(), record.versionText.data());
    // Only types with a nonzero access code need the login; a failed login also lets the port go
    // without a logout.
    if (record.accessCode != 0) {
        const int rc = protocol.AccessCodeLogin();
        if (rc < 0) {
            protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
            return Fail(log, report, "Could not log into the device with its access code", rc);
        }
    }
    const int saved = protocol.DPSaveInfo(out.constData());
    // The device is let go, with a logout, before the result is looked at, so every outcome below
    // runs with the port closed.
    protocol.DPDisconnect(Vexa_protocol::Logout::Send);
    report.Record()["status"] = saved;
    // Nothing was saved for this type: the identity is recorded without settings, and the exit
    // code is 1.
    if (saved == status::kNotSupported) {
        std::printf("The updater keeps no settings of a %s.\n", record.displayName.data());
        report.Record()["device"] = app::IdentityJson(record, {});
        report.Record()["outcome"] = "no settings kept for this type";
        return report.Finish(1);
    }
    // The file is read only on success or a partial save; other failures leave the entries empty,
    // so the identity gets no serial number from them.
    const std::vector<app::SettingEntry> entries = saved < 0 && saved != dp::kSomeSettingsMissing
                                                       ? std::vector<app::SettingEntry>{}
                                                       : app::ReadSettingEntries(out.toStdString());
    report.Record()["device"] = app::IdentityJson(record, app::SerialNumberIn(entries));
    report.Record()["settings"] = app::SettingsJson(entries);
    // Eight upper-case hex digits: flags 0x1F are recorded as "0000001F".
    report.Record()["savedFlags"] = QString::asprintf("%08X", protocol.SavedFlags());
    // On a partial save the file is kept and its settings reported, but the exit code is still 1.
    if (saved == dp::kSomeSettingsMissing) {
        std::printf("Some settings could not be read; the others are in %s (flags 0x%08X).\n", out.constData(),
                    protocol.SavedFlags());
        report.Record()["outcome"] = "some settings missing";
        return report.Finish(1);
    }
    if (saved < 0)
        return Fail(log, report, "The settings could not be saved", saved);
    std::printf("Saved the settings (flags 0x%08X) to %s\n", protocol.SavedFlags(), out.constData());
    report.Record()["outcome"] = "saved";
    return report.Finish(0);
}

}  // namespace vexa::cli
