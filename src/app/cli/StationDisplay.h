#pragma once
// What a station run shows: one line per device (its port, bar and step), and at the end a table
// of every device's result, built from the devices' run records.

#include <QJsonObject>

#include <string>
#include <vector>

namespace vexa::cli {

struct DeviceLine {
    std::string port;
    std::string step;
    int bar = 0;
    std::string ending;  // once the device's process ended: its outcome in a few words
};

// "ttyUSB0   [#########.....................]  30%  Erasing flash..." within 100 columns.
std::string DeviceLineText(const DeviceLine& line, std::size_t portWidth);

struct SummaryRow {
    std::string port;
    std::string device;
    std::string serial;
    std::string before;
    std::string after;
    std::string settings;
    std::string time;
    std::string outcome;
};

// A device's row from its run record ("—" where the record does not say).
SummaryRow SummaryOf(const QJsonObject& record);
// The outcome in a few words: "updated", "stopped (-121): Wrong Device", "stopped at the
// question "Newer Firmware" (Cancel)", ...
std::string OutcomeText(const QJsonObject& record);
// The rows under a heading line, columns as wide as their widest cell.
std::string SummaryTable(const std::vector<SummaryRow>& rows);

// True when the record says the device was updated with its settings put back.
bool RecordSucceeded(const QJsonObject& record);

}  // namespace vexa::cli
