#pragma once
// The machine-readable record of a run (`--json FILE`): what a quality system files for each
// device. One file holds the tool and the command once and one record per device, so a station
// run of many devices and a single run read alike:
//   {"report": "VexaBSL run report", "format": 1, "tool": ..., "toolVersion": ..., "command": ...,
//    "exitStatus": 0, "records": [ {...}, ... ]}
// The fields of a record are listed in the README.

#include "app/core/SettingsComparison.h"
#include "app/core/UpdateSequence.h"
#include "instrument/TypeRecord.h"

#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace vexa::app {

class Application;
class RunRecorder;

inline constexpr int kReportFormat = 1;

// Seconds as a report gives them: to the millisecond.
double RoundedSeconds(double seconds);

// A run's status as a script sees it: the sequence's result, or once the firmware went in, -140
// when the settings were not all put back and -141 when, read back on request, they differ.
int RunStatus(int result, const UpdateOutcome& outcome);

// A device as identified: type, its code, version (text and number), the version answer's first
// line, and the serial number when known (empty leaves it null).
QJsonObject IdentityJson(const TypeRecord& record, const std::string& serialNumber);
// Settings in file order, as [{"key": ..., "value": ...}, ...] (a key may stand in two sections).
QJsonArray SettingsJson(const std::vector<SettingEntry>& entries);
QJsonArray DifferencesJson(const std::vector<SettingDifference>& differences);
// The steps with start, duration and the outcome of each ("ok", or "stopped" for the step a
// failed run ended in), and the boxes and questions shown.
QJsonArray StepsJson(const RunRecorder& recorder, bool runFailed);
QJsonArray MessagesJson(const RunRecorder& recorder);

// The record of one update run on `port` that ended with `result`.
QJsonObject UpdateRecord(const Application& application, const RunRecorder& recorder, const std::string& port,
                         int result);

// The whole file around `records`.
QJsonObject ReportDocument(const std::string& tool, const std::string& command, int exitStatus,
                           const QJsonArray& records);
// Written whole or not at all (beside the target, then renamed over it). False with `error` set.
bool WriteReport(const std::string& path, const QJsonObject& report, std::string& error);

}  // namespace vexa::app
