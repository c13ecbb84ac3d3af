// vexabsl-cli logger --port PORT [--radio NAME] [--read MASK]: a field diagnostic for the maker's
// loggers. Connects over the serial port (or through a radio modem to the logger NAME), reads the
// settings the logger's capabilities allow (or those of MASK), prints the device record as
// key=value lines and lets the logger go.

#include "app/cli/CliCommand.h"
#include "app/cli/CliLog.h"
#include "device/NIMBO_Protocol.h"

#include <QCommandLineParser>

#include <optional>

#include <cstdio>
#include <string>

namespace vexa::cli {

namespace {

namespace dev = vexa::device;
namespace S = vexa::device::Setting;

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

// Prints any fixed-size text field. TextOf extracts its text, and Printable replaces bytes outside
// printable ASCII with '?'.
template <std::size_t N>
void PrintText(const char* key, const dev::TextField<N>& field)
{
    std::printf("%s=%s\n", key, Printable(dev::TextOf(field)).c_str());
}

// Prints five bytes as unsigned decimals separated by spaces; for example, {1,0,2,0,0} under
// "ports" prints "ports=1 0 2 0 0".
void PrintBytes(const char* key, const std::array<uint8_t, 5>& values)
{
    std::printf("%s=%u %u %u %u %u\n", key, values[0], values[1], values[2], values[3], values[4]);
}

void PrintRecord(const dev::DeviceRecord& r)
{
    std::printf("logger_type=%d\n", r.loggerType);
    PrintText("logger_type_name", r.LoggerTypeName);
    std::printf("new_firmware=%u\n", r.newFirmware);
    PrintText("version", r.versionText);
    std::printf("version_number=%d\n", r.versionNumber);
    std::printf("capabilities=0x%08X\n", r.capabilities);
    std::printf("data_capacity=%u\n", r.dataCapacity);
    std::printf("settings_present=0x%08X\n", r.settingsPresent);
    // Each setting is printed only when its bit is set in settingsPresent, so fields that were not
    // read stay out of the listing even though the record holds them.
    const uint32_t p = r.settingsPresent;
    if (p & S::Name)
        PrintText("name", r.deviceName);
    if (p & S::SerialNumber)
        PrintText("serial_number", r.serialNumber);
    if (p & S::Trait)
        std::printf("trait=0x%04X\n", r.trait);
    if (p & S::Wake)
        std::printf("wake_interval=%d\n", r.wakeInterval);
    if (p & S::Ports)
        PrintBytes("ports", r.ports);
    if (p & S::AdcRate)
        std::printf("adc_rate=%d\n", r.adcRate);
    if (p & S::DeviceId)
        PrintText("device_id", r.deviceId);
    if (p & S::DataParameter)
        std::printf("data_parameter=%d\n", r.dataParameter);
    if (p & S::RadioMode)
        std::printf("radio_mode=%d\n", r.radioMode);
    if (p & S::RadioChannel)
        std::printf("radio_channel=%d\n", r.radioChannel);
    // The cast to unsigned makes %X print the value in hex whatever the field's type.
    if (p & S::RadioSubChannel)
        std::printf("radio_subchannel=0x%X\n", static_cast<unsigned>(r.radioSubChannel));
    if (p & S::RadioVersion)
        PrintText("radio_version", r.radioVersion);
    if (p & S::Depths)
        PrintBytes("depths", r.depths);
    if (p & S::Site)
        PrintText("site", r.site);
    // Printed with a sign and five decimals: 12.3 prints as "+12.30000", and -7 as "-7.00000".
    if (p & S::Latitude)
        std::printf("latitude=%+.5f\n", r.latitude);
    if (p & S::Longitude)
        std::printf("longitude=%+.5f\n", r.longitude);
    if (p & S::TimeZone)
        std::printf("time_zone=%d\n", r.timeZone);
    if (p & S::Apn)
        PrintText("apn", r.apn);
    if (p & S::ApnUser)
        PrintText("apn_user", r.apnUser);
    if (p & S::ApnPassword)
        PrintText("apn_password", r.apnPassword);
    if (p & S::Host)
        PrintText("host", r.host);
    if (p & S::AuthKey)
        PrintText("auth_key", r.authKey);
    if (p & S::IpPort)
        std::printf("ip_port=%d\n", r.ipPort);
    if (p & S::ReportMode)
        std::printf("report_mode=%d\n", r.reportMode);
    // A single bit covers both halves of each calibration pair.
    if (p & S::AdcCal30) {
        PrintBytes("adc30_first", r.adc30First);
        PrintBytes("adc30_second", r.adc30Second);
    }
    if (p & S::AdcCal15) {
        PrintBytes("adc15_first", r.adc15First);
        PrintBytes("adc15_second", r.adc15Second);
    }
    if (p & S::BuildText)
        PrintText("build", r.buildText);
}

// Prints the failed step with its status, then the log's last failure line and path, and returns
// 1.
int Fail(const CliLog& log, const char* what, int status)
{
    std::printf("%s (status %d).\n", what, status);
    return log.ReportFailure();
}

}  // namespace

int RunLogger(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Connects to a logger, reads its settings and prints them as key=value lines.");
    parser.addHelpOption();
    parser.addOption({"port", "Serial port the logger or its radio modem is on (COM3, /dev/ttyUSB0).", "PORT"});
    parser.addOption({"radio", "Reach the logger NAME over a radio link (an empty NAME asks who listens).", "NAME"});
    parser.addOption({"read", "Settings mask to read (default: all the logger can tell).", "MASK"});
    parser.addOption({"data-dir", "Folder for the diagnostic log.", "DIR"});
    if (const std::optional<int> exit = ParseCommandLine(parser, args))
        return *exit;

    const QString port = parser.value("port");
    if (port.isEmpty()) {
        return UsageError(args, "--port PORT is required");
    }
    bool maskGiven = parser.isSet("read");
    uint32_t mask = 0;
    if (maskGiven) {
        bool ok = false;
        // Base 0 follows the C rules: a "0x" prefix means hex and a leading 0 means octal. So
        // "0x11", "17" and "021" all give 17.
        mask = parser.value("read").toUInt(&ok, 0);
        if (!ok) {
            return UsageError(args, "--read takes a number (0x... for hexadecimal)");
        }
    }
    const bool radio = parser.isSet("radio");
    // toLatin1 makes one byte per character, so the 8-character limit counts the bytes that go
    // into the block. When --radio is absent, the name is empty.
    const QByteArray name = parser.value("radio").toLatin1();
    if (name.size() > 8) {
        return UsageError(args, "a logger name has at most 8 characters");
    }

    CliLog log(parser.value("data-dir").toStdString());
    NIMBO_Protocol logger(&log.Log());
    NIMBO_Protocol::ConnectionBlock block;
    const QByteArray portName = port.toLocal8Bit();
    dev::StoreText(block.portName, portName.constData());
    // Giving --radio, even with an empty name, selects the radio connection. The name alone does
    // not decide this.
    block.kind = radio ? dev::ConnectionKind::Radio : dev::ConnectionKind::Serial;
    block.baudIndex = dev::kDefaultBaudIndex;
    dev::StoreText(block.deviceName, name.constData());

    std::printf("Connecting to the logger on %s ...\n", portName.constData());
    std::fflush(stdout);
    const int connected = logger.ConnectDevice(&block);
    // Only a negative result is a failure; zero and above go on to read the settings.
    if (connected < 0)
        return Fail(log, "Could not connect to the logger", connected);

    dev::DeviceRecord record{};
    uint32_t done = 0;
    // The starting value is never used, because every path below overwrites it.
    int result = 1;
    if (maskGiven) {
        done = mask;
        // With --read, the mask is passed as given. done is passed by address, so the call can
        // change it.
        result = logger.DeviceSettings(&record, &done, 0);
    } else {
        const dev::DeviceRecord& r = logger.Record();
        // Without --read, the mask is built from what the connect-time record says: the
        // capabilities, whether the firmware is new, and the version number. The last argument is
        // -1 here and 1 for the cellular read below.
        done = dev::ReadableSettings(r.capabilities, r.newFirmware != 0, r.versionNumber, -1);
        result = logger.DeviceSettings(&record, &done, 0);
        // The cellular read runs only when the first read succeeded and HasCellModem returns
        // exactly 1. Its result replaces the first read's result.
        if (result > 0 && logger.HasCellModem() == 1) {
            // Now that the trait tells of a cellular modem, its settings can be asked too.
            uint32_t cellular = dev::ReadableSettings(0, true, 0, 1);
            result = logger.DeviceSettings(&record, &cellular, 0);
        }
        record = logger.Record();
    }
    std::printf("port=%s\n", portName.constData());
    // The listing comes from the protocol object's record and is printed before the result is
    // checked, so a partial read still shows whatever settings arrived.
    PrintRecord(logger.Record());
    // The logger is released before the outcome is reported, on the failure path as well.
    logger.DisconnectDevice();
    // A result of zero or above counts as success. Only a negative result from the last read is
    // reported, with exit status 1.
    if (result < 0)
        return Fail(log, "Some settings could not be read", result);
    return 0;
}

}  // namespace vexa::cli
