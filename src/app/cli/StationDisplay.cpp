/*
 * Formats what a station run prints: one progress line per device and, at the end, a summary table
 * built from each device's JSON run record. Any field that is missing or not a string shows as an
 * em dash. Widths count UTF-8 characters, not bytes, so the three-byte dash pads as one column.
 * SummaryOf fills a row using SettingsText and OutcomeText, and OutcomeText explains a stopped run
 * from the record's message list.
 */
#include "app/cli/StationDisplay.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cstdio>

namespace vexa::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr std::size_t kStepWidth = 44;
const std::string kNone = "\u2014";  // an em dash: the record does not say

// Numbers, null and missing fields all become the dash; only strings pass through.
std::string Text(const QJsonValue& value) { return value.isString() ? value.toString().toStdString() : kNone; }

// Counts bytes: with width 44, a 50-byte step keeps its first 41 bytes plus "...", 44 bytes in
// all.
std::string Cut(const std::string& text, std::size_t width)
{
    return text.size() > width ? text.substr(0, width - 3) + "..." : text;
}

// Columns count characters, not bytes (the em dash is three bytes).
std::size_t Width(const std::string& text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "—" counts as 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, std::size_t width)
{
    const std::size_t w = Width(text);
    // Text as wide as the column or wider comes back unchanged, never cut.
    return w >= width ? text : text + std::string(width - w, ' ');
}

std::string SettingsText(const QJsonObject& record)
{
    const QJsonValue restored = record["settingsRestored"];
    // settingsRestored true: just "restored" unless verified, else the number of differing
    // entries.
    if (restored.isBool() && restored.toBool()) {
        if (!record["settingsVerified"].toBool())
            return "restored";
        const int differ = static_cast<int>(record["settingsDifference"].toArray().size());
        // Two entries in settingsDifference give "restored, 2 differ".
        return differ == 0 ? "restored, verified" : "restored, " + std::to_string(differ) + " differ";
    }
    // Present but false means the restore failed.
    if (restored.isBool())
        return "NOT restored (file kept)";
    // With no settingsRestored, a settingsBefore array means the settings were only captured.
    return record["settingsBefore"].isArray() ? "kept in file" : kNone;
}

}  // namespace

std::string DeviceLineText(const DeviceLine& line, std::size_t portWidth)
{
    const int bar = std::clamp(line.bar, 0, 100);
    // Bar clamped to 0..100, then scaled to 30 cells: 45% fills 13 '#' and leaves 17 '.'.
    const int filled = bar * kBarWidth / 100;
    // Once the device has ended, its outcome replaces the last step.
    const std::string what = line.ending.empty() ? line.step : line.ending;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", bar);
    return Padded(line.port, portWidth) + "  [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " + percent + "  " +
           Cut(what, kStepWidth);
}

// Only the exact outcome "updated" counts; any other text or a missing outcome is a failure.
bool RecordSucceeded(const QJsonObject& record) { return record["outcome"].toString() == "updated"; }

std::string OutcomeText(const QJsonObject& record)
{
    const std::string outcome = Text(record["outcome"]);
    // Outcomes other than "stopped" (including the dash) are shown as they are.
    if (outcome != "stopped")
        return outcome;
    const QJsonValue status = record["status"];
    // A numeric status is appended: -121 gives "stopped (-121)".
    std::string text = status.isDouble() ? "stopped (" + std::to_string(status.toInt()) + ")" : std::string("stopped");
    // A question answered Cancel is what stopped a run that asked one; else the last box says why.
    const QJsonArray messages = record["messages"].toArray();
    // Walks the messages from the last back, so the latest question answered Cancel is named.
    for (auto it = messages.end(); it != messages.begin();) {
        const QJsonObject m = (*--it).toObject();
        if (m["kind"].toString() == "Question" && m["answer"].toString() == "Cancel")
            return text + " at the question \"" + m["title"].toString().toStdString() + "\" (Cancel)";
    }
    if (!messages.isEmpty())
        return text + ": " + messages.last().toObject()["title"].toString().toStdString();
    return text;
}

SummaryRow SummaryOf(const QJsonObject& record)
{
    const QJsonObject before = record["deviceBefore"].toObject();
    const QJsonObject after = record["deviceAfter"].toObject();
    SummaryRow row;
    row.port = Text(record["port"]);
    // The device type and serial number after the update are preferred when they are strings;
    // otherwise the ones from before are used.
    row.device = after["type"].isString() ? Text(after["type"]) : Text(before["type"]);
    row.serial = after["serialNumber"].isString() ? Text(after["serialNumber"]) : Text(before["serialNumber"]);
    row.before = Text(before["version"]);
    row.after = Text(after["version"]);
    row.settings = SettingsText(record);
    // Rounded to whole seconds: 12.5 gives "13 s".
    row.time = record["seconds"].isDouble() ? std::to_string(static_cast<int>(record["seconds"].toDouble() + 0.5)) + " s"
                                            : kNone;
    row.outcome = OutcomeText(record);
    return row;
}

std::string SummaryTable(const std::vector<SummaryRow>& rows)
{
    using Cells = std::array<std::string, 8>;
    // The heading is the first row, so its cells count toward the column widths.
    std::vector<Cells> table{{"Port", "Device", "Serial", "Before", "After", "Settings", "Time", "Outcome"}};
    for (const SummaryRow& r : rows)
        table.push_back({r.port, r.device, r.serial, r.before, r.after, r.settings, r.time, r.outcome});
    std::array<std::size_t, 8> widths{};
    for (const Cells& cells : table)
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], Width(cells[i]));
    std::string out;
    for (const Cells& cells : table) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i)
            line += i + 1 == cells.size() ? cells[i] : Padded(cells[i], widths[i]) + "  ";
        out += line + "\n";
    }
    return out;
}

}  // namespace vexa::cli
