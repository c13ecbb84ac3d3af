/*
 * Turns one update run into JSON for the run report. UpdateRecord builds a device's record from
 * the Application's outcome and state and from a RunRecorder's steps and boxes, using the smaller
 * builders here. ReportDocument then wraps the records with the tool and the command, and
 * WriteReport stores the result through QSaveFile. Facts that are absent become JSON null rather
 * than empty strings or zeros. The outcome word and the status check the same cases in the same
 * order: stopped, restore failed, then verify failed.
 */
#include "app/core/RunReport.h"

#include "app/core/Application.h"
#include "app/core/RunRecorder.h"
#include "app/core/UpdateStatus.h"
#include "app/core/VersionText.h"

#include <QJsonDocument>
#include <QSaveFile>
#include <QString>

#include <cstdio>

namespace vexa::app {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// An empty text becomes null, so a missing name or serial reads as absent rather than as an empty
// string.
QJsonValue TextOrNull(const std::string& text) { return text.empty() ? QJsonValue() : QJsonValue(Q(text)); }

// The checks run in order, so a failed restore hides a failed check. A failed check is "settings
// differ" only when differences were listed; with none, the settings could not be compared.
const char* OutcomeWord(int result, const UpdateOutcome& outcome)
{
    if (result < 0)
        return "stopped";
    if (outcome.restoreFailed)
        return "settings not restored";
    if (outcome.verifyFailed)
        return outcome.settingsDifferences.empty() ? "settings not verified" : "settings differ";
    return "updated";
}

}  // namespace

double RoundedSeconds(double seconds)
{
    // Rounds half up to the millisecond: 12.3456 gives 12345.6 + 0.5 = 12346.1, which truncates to
    // 12346 and so to 12.346. The cast truncates toward zero, so this holds for non-negative
    // seconds.
    return static_cast<double>(static_cast<long long>(seconds * 1000 + 0.5)) / 1000;
}

int RunStatus(int result, const UpdateOutcome& outcome)
{
    // A stopped run keeps its own negative code; the settings codes replace a success only.
    if (result < 0)
        return result;
    if (outcome.restoreFailed)
        return update_status::kSettingsNotRestored;
    if (outcome.verifyFailed)
        return update_status::kSettingsNotVerified;
    return result;
}

QJsonObject IdentityJson(const TypeRecord& record, const std::string& serialNumber)
{
    QJsonObject identity;
    // A zero version number leaves "version" null while "versionNumber" still shows 0.
    identity["type"] = TextOrNull(record.displayName.data());
    identity["typeCode"] = record.typeCode;
    identity["version"] = record.versionNumber != 0 ? QJsonValue(Q(Hundredths(record.versionNumber))) : QJsonValue();
    identity["versionNumber"] = static_cast<qint64>(record.versionNumber);
    identity["versionText"] = TextOrNull(record.versionText.data());
    identity["serialNumber"] = TextOrNull(serialNumber);
    return identity;
}

QJsonArray SettingsJson(const std::vector<SettingEntry>& entries)
{
    QJsonArray out;
    for (const SettingEntry& e : entries)
        out.append(QJsonObject{{"key", Q(e.key)}, {"value", Q(e.value)}});
    return out;
}

QJsonArray DifferencesJson(const std::vector<SettingDifference>& differences)
{
    QJsonArray out;
    // A side that lacks the key gets null, so a key missing from the device reads apart from one
    // whose value is empty.
    for (const SettingDifference& d : differences)
        out.append(QJsonObject{{"key", Q(d.key)},
                               {"file", d.inSaved ? QJsonValue(Q(d.saved)) : QJsonValue()},
                               {"device", d.onDevice ? QJsonValue(Q(d.device)) : QJsonValue()}});
    return out;
}

QJsonArray StepsJson(const RunRecorder& recorder, bool runFailed)
{
    QJsonArray out;
    const auto& steps = recorder.Steps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Only the final step of a failed run is marked stopped, because the run ended in it.
        const bool last = i + 1 == steps.size();
        out.append(QJsonObject{{"step", Q(steps[i].text)},
                               {"start", RoundedSeconds(steps[i].startSeconds)},
                               {"seconds", RoundedSeconds(steps[i].seconds)},
                               {"outcome", last && runFailed ? "stopped" : "ok"}});
    }
    return out;
}

QJsonArray MessagesJson(const RunRecorder& recorder)
{
    QJsonArray out;
    for (const RunRecorder::Message& m : recorder.Messages()) {
        QJsonObject message{{"kind", Q(m.kind)}, {"title", Q(m.title)}, {"text", Q(m.text)}, {"at", RoundedSeconds(m.atSeconds)}};
        // Boxes carry no answer field at all; only questions do.
        if (!m.answer.empty())
            message["answer"] = Q(m.answer);
        out.append(message);
    }
    return out;
}

QJsonObject UpdateRecord(const Application& application, const RunRecorder& recorder, const std::string& port,
                         int result)
{
    const UpdateOutcome& outcome = application.Outcome();
    const bool failed = result < 0;
    std::string serial = SerialNumberIn(outcome.settingsSaved);
    const AppState& state = application.State();
    QJsonObject record;
    record["port"] = Q(port);
    record["product"] = Q(application.ProductText());
    record["firmware"] = Q(application.ImageTitle());
    record["started"] = Q(recorder.StartedUtc());
    // Measured up to the moment the record is built, not up to the end of the sequence.
    record["seconds"] = RoundedSeconds(recorder.ElapsedSeconds());
    record["status"] = failed ? result : RunStatus(result, outcome);
    record["outcome"] = OutcomeWord(result, outcome);
    // Null when the run stopped before any step was shown.
    record["stoppedAt"] = failed && !recorder.Steps().empty() ? QJsonValue(Q(recorder.Steps().back().text)) : QJsonValue();
    // Null when neither a type code nor a version was read. A device found in its loader gets no
    // serial number from the saved settings here.
    record["deviceBefore"] = outcome.before.typeCode != 0 || outcome.before.versionNumber != 0
                                 ? QJsonValue(IdentityJson(outcome.before, outcome.foundInLoader ? std::string() : serial))
                                 : QJsonValue();
    // A replacement serial takes the place of the settings file's serial only when one was
    // actually given.
    const std::string serialAfter = state.replaceSerial && !state.newSerial.empty() ? state.newSerial : serial;
    // A sensor is not asked its version after the restart: its type and serial number stand, the
    // version stays unknown rather than taken for the image's.
    TypeRecord after = outcome.after;
    if (after.typeCode == 0) {
        after = outcome.before;
        after.versionNumber = 0;
        after.versionText = {};
    }
    // A stopped run has no after identity, and its restore flag below is null too, because the
    // outcome says nothing there.
    record["deviceAfter"] = failed ? QJsonValue() : QJsonValue(IdentityJson(after, serialAfter));
    record["foundInLoader"] = outcome.foundInLoader;
    record["restoredFrom"] = outcome.foundInLoader ? QJsonValue(Q(outcome.restoredFrom)) : QJsonValue();
    record["steps"] = StepsJson(recorder, failed);
    record["messages"] = MessagesJson(recorder);
    record["settingsFile"] = Q(application.SettingsPath());
    record["settingsBefore"] = outcome.settingsSaved.empty() ? QJsonValue() : QJsonValue(SettingsJson(outcome.settingsSaved));
    record["settingsRestored"] = failed ? QJsonValue() : QJsonValue(!outcome.restoreFailed);
    record["settingsVerified"] = outcome.settingsVerified;
    // The read-back settings and the differences appear only when a check was made. Otherwise they
    // are null rather than an empty list, so "no differences" and "not checked" read apart.
    record["settingsAfter"] = outcome.settingsVerified ? QJsonValue(SettingsJson(outcome.settingsAfter)) : QJsonValue();
    record["settingsDifference"] =
        outcome.settingsVerified ? QJsonValue(DifferencesJson(outcome.settingsDifferences)) : QJsonValue();
    record["log"] = Q(application.LogPath());
    return record;
}

QJsonObject ReportDocument(const std::string& tool, const std::string& command, int exitStatus,
                           const QJsonArray& records)
{
    return QJsonObject{{"report", "VexaBSL run report"}, {"format", kReportFormat},
                       {"tool", Q(tool)},                {"toolVersion", Q(ProgramVersion())},
                       {"command", Q(command)},          {"exitStatus", exitStatus},
                       {"records", records}};
}

bool WriteReport(const std::string& path, const QJsonObject& report, std::string& error)
{
    QSaveFile file(Q(path));
    // A failure to open or to commit returns false with the file's error text. A failed write is
    // reported through commit, which then leaves any earlier file in place.
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace vexa::app
