// vexabsl-cli identify --port PORT: which device is on the port and whether this updater may
// update it. Connects through the instrument protocol, prints the type record (and the battery
// level where the type is checked for it) as key=value lines, and lets the device go.

#include "app/cli/CliCommand.h"
#include "serial/StatusCodes.h"
#include "app/cli/CliLog.h"
#include "app/cli/CliReport.h"
#include "app/core/RunReport.h"
#include "instrument/Vexa_protocol.h"

#include <QCommandLineParser>

#include <optional>

#include <cstdio>
#include <string>

namespace vexa::cli {

namespace {

// This is passed as the baud index to DPConnect. The identify command has no option to change it.
constexpr uint8_t kBaudIndex9600 = 2;

// What a failed connection means, in the user's terms.
const char* ExplainConnect(int status)
{
    // A running loader and a waiting loader get the same message. Any status not listed here,
    // including 0, gets the generic message.
    switch (status) {
    case status::kPortNotAvailable:
        return "There is no such port.";
    case status::kPortInUse:
        return "Another program is using the port.";
    case status::kNothingListening:
        return "Nothing answered on the port: check the cable and that the device is switched on.";
    case status::kLoaderRunning:
    case status::kLoaderWaiting:
        return "The device's firmware loader is listening (an interrupted update?).";
    case status::kUnsupportedDevice:
        return "This device type or firmware version is not supported.";
    default:
        return "The device could not be identified.";
    }
}

// Device text as a terminal can show it.
std::string Printable(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u >= 0x20 && u < 0x7F ? c : '?');
    }
    return out;
}

void PrintTypeRecord(const vexa::TypeRecord& r)
{
    std::printf("type_code=%u\n", r.typeCode);
    // Printable receives the field's data() pointer, so it reads the text only up to the first
    // zero byte.
    std::printf("display_name=%s\n", Printable(r.displayName.data()).c_str());
    std::printf("model_word=%s\n", vexa::DeviceTypeAt(r.typeCode).modelWord);
    std::printf("version=%s\n", Printable(r.versionText.data()).c_str());
    std::printf("version_number=%u\n", r.versionNumber);
    std::printf("updatable=%u\n", r.updatable);
    std::printf("settings=%u\nerase=%u\nbattery=%u\naccess_code=%u\nset_time=%u\ncheck_mode=%u\nclosing_note=%u\n",
                r.settings, r.erase, r.battery, r.accessCode, r.setTime, r.checkMode, r.closingNote);
    std::printf("restart_wait_ms=%u\n", r.restartWaitMs);
    // The version range is printed only when the record asks for a range check.
    if (r.rangeCheck != 0)
        std::printf("version_range=%u-%u\n", r.minVersion, r.maxVersion);
    const vexa::LoaderProfile& p = r.loader;
    // Flash addresses are printed with five hex digits; info memory and vectors use four.
    std::printf("flash_erase=0x%05X-0x%05X\n", p.flashEraseStart, p.flashEraseEnd);
    std::printf("info_memory=0x%04X %ux%u\n", p.infoStart, p.infoSegments, p.infoSegmentSize);
    std::printf("vectors=0x%04X\nloader_baud=%u\nextended_addressing=%d\n", p.vectorStart, p.loaderBaud,
                p.extendedAddressing ? 1 : 0);
}

}  // namespace

int RunIdentify(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Connects to an instrument or logger and prints what the updater knows of it.");
    parser.addHelpOption();
    parser.addOption({"port", "Serial port the device is connected to (COM3, /dev/ttyUSB0).", "PORT"});
    parser.addOption({"data-dir", "Folder for the diagnostic log.", "DIR"});
    AddJsonOption(parser);
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    const QByteArray port = parser.value("port").toLocal8Bit();
    // --port has no default, so an empty value means it was left out or given empty. This is a
    // usage error with exit status 2, raised before any report or log exists, so no --json file is
    // written in that case.
    if (port.isEmpty()) {
        return UsageError(args, "--port PORT is required");
    }
    CliReport report(parser, "identify");
    report.Record()["port"] = QString::fromLocal8Bit(port);
    CliLog log(parser.value("data-dir").toStdString());
    report.Record()["log"] = QString::fromStdString(log.Path());
    Vexa_protocol protocol(&log.Log());
    vexa::TypeRecord record;
    std::printf("Connecting to the device on %s ...\n", port.constData());
    std::fflush(stdout);
    // A status above 0 means connected; 0 or below is a failure. The record can still name the
    // device's type after a failed connect.
    const int connected = protocol.DPConnect(port.constData(), kBaudIndex9600, 0, &record);
    report.Record()["status"] = connected;
    if (connected <= 0) {
        std::printf("%s (status %d).\n", ExplainConnect(connected), connected);
        // The failure path also disconnects, skipping the logout as the success path does.
        protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
        report.Record()["outcome"] = "not identified";
        if (record.typeCode != 0)
            report.Record()["device"] = app::IdentityJson(record, {});  // a refused type is still named
        report.Record()["message"] = ExplainConnect(connected);
        // ReportFailure prints the log's last failure line and its path and returns 1. Finish
        // writes that 1 into the report and returns it as the exit status.
        return report.Finish(log.ReportFailure());
    }
    QJsonObject device = app::IdentityJson(record, {});
    device["updatable"] = record.updatable != 0;
    std::printf("port=%s\n", port.constData());
    PrintTypeRecord(record);
    int status = 0;
    // The battery is read only when the type record's battery flag is set. A failed read gives
    // exit status 1 and the outcome "battery not read", even though the device was identified and
    // its record was printed.
    if (record.battery != 0) {
        int percent = -1;
        const int rc = protocol.DPCheckBattery(&percent);
        // Only rc 1 counts as a reading; 0 and every other value are reported as failures.
        if (rc == 1) {
            std::printf("battery_percent=%d\n", percent);
            device["batteryPercent"] = percent;
        } else {
            std::printf("The battery level could not be read (status %d).\n", rc);
            status = 1;
        }
    }
    protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
    report.Record()["device"] = device;
    report.Record()["outcome"] = status == 0 ? "identified" : "battery not read";
    return report.Finish(status);
}

}  // namespace vexa::cli
