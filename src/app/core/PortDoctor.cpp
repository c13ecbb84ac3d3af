/*
 * Finds out why a serial port may not serve an update, and words the answer for the user.
 * DiagnosePort turns gathered PortFacts and SystemFacts, plus the result of an open attempt, into
 * Findings: each holds a problem, a fix and whether it blocks. FindingsText joins findings into
 * one text, and LikelyOpenFailureCause picks the first blocking one for a connection error box.
 * ProbeLine asks the device's application at 9600 baud, then asks the firmware loader at its own
 * rate, and LineProbeText words the result. Diagnose combines all of these into a report that
 * lists the installed ports and then examines the named port.
 */
#include "app/core/PortDoctor.h"

#include "instrument/TypeRecord.h"
#include "instrument/Vexa_protocol.h"
#include "loader/VexaBSLHost.h"
#include "serial/CommPortEnum.h"
#include "serial/PlatformPort.h"
#include "serial/PortInventory.h"
#include "serial/StatusCodes.h"
#include "serial/VexaSerial.h"

#include <cstdio>
#include <string_view>

namespace vexa::app {

namespace {

// IsMakersAdapter needs this product id on a USB port, and a serial number that contains the text
// below anywhere in it, not one equal to it.
constexpr uint16_t kMakersAdapterProductId = 0x8414;
constexpr std::string_view kMakersAdapterSerialText = "HALVERN_UXA";
// An index passed to DPConnect, the same value as InstrumentUpdate::kBaudIndex9600. Diagnose
// passes DSOpen the rate 9600 itself.
constexpr uint8_t kBaudIndex9600 = 2;
// Only decides the wording of the latency note: a timer of 16 ms or more gets "(the chip's
// default).", and a timer of 4 ms gets a plain full stop.
constexpr int kDefaultLatencyTimerMs = 16;  // FTDI's default; 1 ms is the lowest
constexpr const char* kRulesFile = "/etc/udev/rules.d/60-vexabsl.rules";

// Gives four zero-padded lowercase hex digits, the form the udev ATTRS match below is written in;
// for example 0x2a gives "002a". Eight bytes hold the four digits and the terminator.
std::string Hex4(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// The udev rule that gives the adapter to the port's group and keeps a modem manager away from it.
std::string UdevRule(const PortFacts& port)
{
    std::string rule = "SUBSYSTEM==\"tty\"";
    if (port.usb)
        rule += ", ATTRS{idVendor}==\"" + Hex4(port.vendorId) + "\", ATTRS{idProduct}==\"" + Hex4(port.productId) + "\"";
    // When the port's group is not known, the rule names "dialout". MODE 0660 lets that group read
    // and write the port.
    rule += ", GROUP=\"" + (port.group.empty() ? std::string("dialout") : port.group) +
            "\", MODE=\"0660\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
    return rule;
}

std::string InstallRule(const PortFacts& port)
{
    return "To make it so for this adapter whenever it is plugged in, put this line into " + std::string(kRulesFile) +
           ":\n    " + UdevRule(port) + "\nthen run: sudo udevadm control --reload && sudo udevadm trigger";
}

// Adds nothing when the user may already open the port, or when the access facts could not be
// gathered. Otherwise exactly one of three findings is added: no owning group, a group joined but
// not yet active in this session, or a group the user has not joined.
void AddAccessFindings(const PortFacts& port, std::vector<Finding>& findings)
{
    if (port.userMayOpen || !port.known)
        return;
    const std::string who = port.user.empty() ? std::string("your user account") : "your user account (" + port.user + ")";
    if (port.group.empty()) {
        findings.push_back({"The system does not let " + who + " open " + port.name + ".", InstallRule(port)});
        return;
    }
    // Checked before the usermod advice: a user who has already joined the group needs only a new
    // login, not a second join.
    if (port.userInGroup && !port.groupInSession) {
        findings.push_back({"You were added to the group '" + port.group + "' that may use " + port.name +
                                ", but this login session does not carry it yet.",
                            "Log out and log in again (or, in this terminal only: newgrp " + port.group + ")."});
        return;
    }
    findings.push_back({port.name + " belongs to the group '" + port.group + "', and " + who + " is not in it.",
                        "Join the group: sudo usermod -aG " + port.group + " " +
                            (port.user.empty() ? std::string("$USER") : port.user) +
                            "\nthen log out and log in again: a new group counts from the next login.\n" +
                            InstallRule(port)});
}

void AddHolderFindings(const PortFacts& port, int openStatus, std::vector<Finding>& findings)
{
    if (port.holders.empty())
        return;
    std::string programs;
    for (const PortHolder& holder : port.holders) {
        if (!programs.empty())
            programs += ", ";
        programs += (holder.program.empty() ? std::string("a program") : holder.program) + " (process " +
                    std::to_string(holder.pid) + ")";
    }
    // A failed open (zero or below) makes the holder the blocking cause. When the port opened
    // anyway, the same finding is kept only as a note that answers may be taken.
    const bool blocking = openStatus <= 0;
    findings.push_back({"Another program has " + port.name + " open: " + programs +
                            (blocking ? "." : "; the port still opens, but that program may take the device's answers."),
                        "Close it (a terminal program, another updater, a logger download tool) and try again.",
                        blocking});
}

}  // namespace

bool IsMakersAdapter(const PortFacts& port)
{
    return port.usb && port.productId == kMakersAdapterProductId &&
           port.serialNumber.find(kMakersAdapterSerialText) != std::string::npos;
}

std::vector<Finding> DiagnosePort(const PortFacts& port, const SystemFacts& system, int openStatus)
{
    std::vector<Finding> findings;
    // A port that does not exist ends the diagnosis with this single finding; access, holder and
    // latency facts would describe nothing.
    if (!port.exists) {
        findings.push_back({"There is no port " + port.name + ".",
                            "Check that the cable is plugged in (a USB adapter appears as /dev/ttyUSB0 or "
                            "/dev/ttyACM0 on Linux, COM3 or similar on Windows) and that the name is right; "
                            "vexabsl-cli ports lists the ports there are. A charge-only USB cable makes no port."});
        return findings;
    }
    AddAccessFindings(port, findings);
    AddHolderFindings(port, openStatus, findings);
    // Always a note, never blocking. A running modem manager disturbs the port but does not by
    // itself stop it from opening.
    if (!system.modemManager.empty()) {
        findings.push_back({system.modemManager +
                                " is running: it probes new serial adapters and can hold or disturb the port for "
                                "half a minute after the adapter is plugged in.",
                            "Keep it away from the adapter with the udev rule's ENV{ID_MM_DEVICE_IGNORE}=\"1\":\n    " +
                                UdevRule(port) + "\n(or stop it while updating: sudo systemctl stop ModemManager)",
                            false});
    }
    // A timer of 1 ms needs no finding, and a negative value (not read, as DescribePort treats it)
    // is skipped as well.
    if (port.latencyTimerMs > 1) {
        std::string problem = "The adapter's latency timer is " + std::to_string(port.latencyTimerMs) +
                              " ms: every acknowledged frame of the upload may wait that long";
        problem += port.latencyTimerMs >= kDefaultLatencyTimerMs ? " (the chip's default)." : ".";
        findings.push_back({problem,
                            "Lower it to 1 ms: echo 1 | sudo tee " + port.latencyTimerPath +
                                "\n(or for good, in the udev rule: ATTR{latency_timer}=\"1\")",
                            false});
    }
    return findings;
}

std::vector<std::string> DescribePort(const PortFacts& port)
{
    std::vector<std::string> lines;
    // Only this one line describes a missing port; the other facts are not looked at.
    if (!port.exists)
        return {"not present"};
    if (!port.description.empty())
        lines.push_back("description: " + port.description);
    if (!port.manufacturer.empty())
        lines.push_back("manufacturer: " + port.manufacturer);
    if (!port.driver.empty())
        lines.push_back("driver: " + port.driver);
    if (port.usb) {
        std::string usb = "USB " + Hex4(port.vendorId) + ":" + Hex4(port.productId);
        if (!port.serialNumber.empty())
            usb += ", serial number " + port.serialNumber;
        lines.push_back(usb);
    }
    if (IsMakersAdapter(port))
        lines.push_back("Halvern UXA adapter");
    if (port.latencyTimerMs >= 0)
        lines.push_back("latency timer: " + std::to_string(port.latencyTimerMs) + " ms");
    if (port.known) {
        lines.push_back(std::string("this user may open it: ") + (port.userMayOpen ? "yes" : "no") +
                        (port.group.empty() ? "" : " (group " + port.group + ")"));
        lines.push_back(port.holders.empty() ? "held by: nobody" : "held by another program");
    }
    return lines;
}

// Findings are separated by blank lines. A blocking finding is headed "Problem:" and any other
// "Note:"; a fix, when there is one, goes on the next line.
std::string FindingsText(const std::vector<Finding>& findings)
{
    if (findings.empty())
        return "Nothing stands in the way of this port.";
    std::string text;
    for (const Finding& f : findings) {
        if (!text.empty())
            text += "\n\n";
        text += (f.blocking ? "Problem: " : "Note: ") + f.problem;
        if (!f.fix.empty())
            text += "\n" + f.fix;
    }
    return text;
}

std::string LikelyOpenFailureCause(const std::string& portName, int openStatus)
{
    // An empty result makes Connect add nothing to its error text.
    if (!SystemPortsInUse())
        return {};  // a simulated port: the system knows nothing of it
    // SystemFacts{} carries no modem manager name, so only the port's own findings can be returned
    // here. Of those, the first blocking one is used and the rest are dropped.
    const std::vector<Finding> findings = DiagnosePort(GatherPortFacts(portName), SystemFacts{}, openStatus);
    for (const Finding& f : findings)
        if (f.blocking)
            return "Likely cause: " + f.problem + "\n" + f.fix;
    return {};
}

LineProbe ProbeLine(const std::string& portName, int loaderBaud, Vexa_protocol& protocol, VexaBSLHost& host)
{
    LineProbe probe;
    TypeRecord record;
    // A single try keeps the probe short. The record is filled in so that a device which named
    // itself can still be reported.
    probe.applicationStatus = protocol.DPConnect(portName.c_str(), kBaudIndex9600, 1, &record);
    // A device may tell its type and still fail to connect (for example, an unsupported version).
    // It is then reported by name and version text rather than as silent.
    if (probe.applicationStatus >= 0 || record.typeCode != 0) {
        probe.application = std::string(record.displayName.data()) + " running " + record.versionText.data();
    }
    // Frees the port without a logout so that the loader check below can open it.
    protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
    // A port that cannot be opened would fail the loader check in the same way, so the check is
    // skipped and loaderStatus keeps its default.
    if (probe.applicationStatus < 0 && probe.applicationStatus != status::kPortNotAvailable &&
        probe.applicationStatus != status::kPortInUse) {
        probe.loaderStatus = host.BSLCheck(portName.c_str(), loaderBaud);
        host.BSLDisconnect();
    }
    return probe;
}

std::string LineProbeText(const LineProbe& probe)
{
    if (!probe.application.empty())
        return "At 9600 baud: " + probe.application + ".";
    // Checked only after the application text: an application answer always wins over a loader
    // answer.
    if (status::IsLoaderAnswer(probe.loaderStatus))
        return "At 9600 baud nothing answered; at the loader rate the device's firmware loader did (a device left "
               "in its loader by an interrupted update: the next update finishes it).";
    if (probe.applicationStatus == status::kPortNotAvailable || probe.applicationStatus == status::kPortInUse)
        return "The port could not be opened [Error " + std::to_string(probe.applicationStatus) + "].";
    return "Nothing answered at 9600 baud or at the loader rate [Error " + std::to_string(probe.applicationStatus) +
           "]: check that the device is switched on and connected, and that the cable carries data (a charge-only "
           "USB cable makes a port but no connection).";
}

DoctorReport Diagnose(const std::string& portName, int loaderBaud, VexaLog& log, Vexa_protocol& protocol,
                      VexaBSLHost& host)
{
    DoctorReport report;
    std::string& text = report.text;
    const std::vector<InstalledPort> installed = CurrentPortInventory().InstalledPorts();
    text += "Serial ports:\n";
    if (installed.empty())
        text += "  none found (is the adapter plugged in, with a data cable?)\n";
    for (const InstalledPort& port : installed) {
        text += "  " + port.name + "\n";
        for (const std::string& line : DescribePort(GatherPortFacts(port.name)))
            text += "      " + line + "\n";
    }
    const SystemFacts system = GatherSystemFacts();
    // With no port named, only the inventory is given, plus the modem manager note. That note is
    // built on a placeholder marked as existing, so DiagnosePort does not stop at "There is no
    // port".
    if (portName.empty()) {
        if (!system.modemManager.empty()) {
            PortFacts anyAdapter;
            anyAdapter.name = "the adapter";
            anyAdapter.exists = true;
            text += "\n" + FindingsText(DiagnosePort(anyAdapter, system)) + "\n";
        }
        return report;
    }

    text += "\n" + portName + ":\n";
    const PortFacts facts = GatherPortFacts(portName);
    for (const std::string& line : DescribePort(facts))
        text += "      " + line + "\n";
    VexaSerial port(&log);
    // Opened and closed straight away: this tests only whether the port opens. It is closed before
    // ProbeLine opens it again.
    const int opened = port.DSOpen(portName.c_str(), 9600);
    port.DSClose();
    text += std::string("      opens: ") + (opened >= 0 ? "yes" : "no [Error " + std::to_string(opened) + "]") + "\n";
    const std::vector<Finding> findings = DiagnosePort(facts, system, opened);
    // The port counts as usable only when it opened and no finding blocks; a single blocking
    // finding clears the flag.
    report.portUsable = opened >= 0;
    for (const Finding& f : findings)
        report.portUsable = report.portUsable && !f.blocking;
    // The line probe is run only on a port that opened; a port that did not open shows its error
    // in the "opens" line instead.
    if (opened >= 0)
        text += "      " + LineProbeText(ProbeLine(portName, loaderBaud, protocol, host)) + "\n";
    text += "\n" + FindingsText(findings) + "\n";
    return report;
}

}  // namespace vexa::app
