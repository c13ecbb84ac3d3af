/*
 * Updates several devices at once. For each port, the station starts a child of this same
 * executable with --station-device, the port, the shared data folder and a fixed set of the
 * station's own options, then reads the child's JSON event lines into that device's line and
 * record. A Qt event loop runs until every child that started has finished. On a terminal, the
 * device lines are redrawn in place on a timer with ANSI escapes; otherwise each step, tenth of
 * progress and ending is printed as a port-tagged line. When a child ends, its log is appended to
 * the main diagnostic log as a section. The run ends with a summary table and the optional JSON
 * report, and exits OK only if every record says updated.
 */
#include "app/cli/StationRun.h"

#include "app/cli/CliCommand.h"
#include "app/cli/CliReport.h"
#include "app/cli/StationDisplay.h"
#include "app/cli/TerminalUi.h"
#include "app/core/Application.h"
#include "app/core/DataFolder.h"
#include "app/core/RunReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace vexa::cli {

namespace {

// What a device process takes over from the station's own command line.
constexpr const char* kPassedFlags[] = {"factory", "rep", "yes", "keep-data", "verify-settings"};
// These options are passed on with their values; the flags above are passed on alone.
constexpr const char* kPassedValues[] = {"firmware", "sensor-type"};
constexpr int kRedrawMs = 100;  // a terminal's device lines are redrawn at most this often

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Held through unique_ptr so that its address stays fixed while devices_ grows, because the
// process's signal handlers capture it by reference.
struct Device {
    std::string port;
    std::unique_ptr<QProcess> process;
    DeviceLine line;
    QJsonObject record;
    // Set only by an "end" event; Ended writes a record of its own when no such event came.
    bool hasRecord = false;
    // The highest tenth of the bar already printed as a plain line.
    int lastTenth = 0;
    QByteArray errors;  // the process's standard error, shown when it ended without a record
};

class Station {
public:
    Station(const UpdateRequest& request, const QCommandLineParser& parser)
        : request_(request), dataFolder_(DataFolder(request.dataDir)), terminal_(StdoutIsTerminal())
    {
        for (const std::string& port : request.ports) {
            auto device = std::make_unique<Device>();
            device->port = port;
            device->line.port = port;
            device->line.step = "Starting...";
            // The widest port name, in bytes, with a minimum of 4, so that every device line's bar
            // starts in the same column.
            portWidth_ = std::max(portWidth_, port.size());
            devices_.push_back(std::move(device));
        }
        // optionNames lists an option again each time it is given, so the set forwards each name
        // only once.
        std::set<QString> seen;
        for (const QString& name : parser.optionNames()) {
            if (!seen.insert(name).second)
                continue;
            for (const char* flag : kPassedFlags)
                if (name == QLatin1String(flag))
                    passed_ << "--" + name;
            for (const char* option : kPassedValues)
                if (name == QLatin1String(option))
                    passed_ << "--" + name << parser.value(name);
        }
    }

    int Run()
    {
        std::printf("Updating %zu devices at once: %s\n", devices_.size(),
                    request_.questions == TerminalUi::Questions::AnswerOk
                        ? "every question is answered OK (--yes)."
                        : "every question is answered Cancel (--yes answers OK).");
        std::printf("Do NOT disconnect any device until finished.\n\n");
        if (terminal_)
            DrawLines(false);
        std::fflush(stdout);

        // Quit by the finished handler when running_ reaches zero.
        QEventLoop loop;
        QTimer redraw;
        QObject::connect(&redraw, &QTimer::timeout, [this] {
            if (dirty_)
                DrawLines(true);
        });
        if (terminal_)
            redraw.start(kRedrawMs);
        for (auto& device : devices_)
            Start(*device, loop);
        // If no child started, running_ is already 0 and nothing would ever quit the loop, so it
        // is not entered.
        if (running_ > 0)
            loop.exec();
        redraw.stop();
        // A last redraw so that every line shows its ending.
        if (terminal_)
            DrawLines(true);

        QJsonArray records;
        std::vector<SummaryRow> rows;
        bool allUpdated = true;
        for (const auto& device : devices_) {
            records.append(device->record);
            rows.push_back(SummaryOf(device->record));
            // A single device without "updated" makes the whole run exit kExitFailed.
            allUpdated = allUpdated && RecordSucceeded(device->record);
        }
        std::printf("\n%s", SummaryTable(rows).c_str());
        std::printf("\nDiagnostic log: %s\n", MainLogPath().c_str());
        const int exitStatus = allUpdated ? kExitOk : kExitFailed;
        if (!request_.jsonPath.empty())
            WriteCliReport(request_.jsonPath, request_.command, exitStatus, records);
        std::fflush(stdout);
        return exitStatus;
    }

private:
    void Start(Device& device, QEventLoop& loop)
    {
        device.process = std::make_unique<QProcess>();
        QProcess& process = *device.process;
        QStringList args{Q(request_.command), "--station-device", "--port", Q(device.port), "--data-dir",
                         Q(dataFolder_)};
        args << passed_;
        // Both handlers and finished capture the heap-held Device, which lives as long as the
        // Station that runs the loop.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this, &device] { ReadEvents(device); });
        QObject::connect(&process, &QProcess::readyReadStandardError, [&device] {
            // Only the end matters when a process dies: what it said last.
            device.errors = (device.errors + device.process->readAllStandardError()).right(4096);
        });
        QObject::connect(&process, &QProcess::finished, [this, &device, &loop](int code, QProcess::ExitStatus status) {
            Ended(device, code, status);
            if (--running_ == 0)
                loop.quit();
        });
        // Counted before the start; a failed start takes the count back and ends the device
        // directly, without the finished handler.
        ++running_;
        process.start(QCoreApplication::applicationFilePath(), args);
        if (!process.waitForStarted()) {
            --running_;
            // CrashExit makes Ended show the process's error text.
            Ended(device, -1, QProcess::CrashExit);
        }
    }

    void ReadEvents(Device& device)
    {
        // Only complete lines are taken; a partial line stays buffered until more output arrives.
        while (device.process->canReadLine()) {
            // A line that is not a JSON object gives an empty object, which matches no kind and is
            // skipped.
            const QJsonObject event = QJsonDocument::fromJson(device.process->readLine()).object();
            const QString kind = event["event"].toString();
            if (kind == "step") {
                device.line.step = event["text"].toString().toStdString();
                Plain(device, device.line.step);
            } else if (kind == "progress") {
                device.line.bar = event["position"].toInt();
                const int tenth = device.line.bar / 10;
                // Plain lines only when the bar reaches a new tenth: positions 5, 12 and 23 print
                // "12%" and "23%".
                if (tenth > device.lastTenth)
                    Plain(device, std::to_string(device.line.bar) + "%");
                // A bar back at 0 starts a new pass, so its tenths print again; otherwise
                // lastTenth never drops.
                device.lastTenth = device.line.bar == 0 ? 0 : std::max(tenth, device.lastTenth);
            } else if (kind == "message" || kind == "question") {
                // Headed by the message's kind (or "Question") and title, and for a question
                // followed by " -> " and its answer.
                std::string text = (kind == "question" ? std::string("Question") : event["kind"].toString().toStdString()) +
                                   ": " + event["title"].toString().toStdString();
                if (kind == "question")
                    text += " -> " + event["answer"].toString().toStdString();
                // The box's text indented under its heading, without its blank lines.
                for (const QString& line : event["text"].toString().split('\n', Qt::SkipEmptyParts))
                    text += "\n    " + line.toStdString();
                Above(device, text);
            } else if (kind == "end") {
                device.record = event["record"].toObject();
                device.hasRecord = true;
                if (device.record["foundInLoader"].toBool())
                    Above(device, "Found in its firmware loader; its settings were taken from the file holding " +
                                      device.record["restoredFrom"].toString().toStdString() + ".");
            }
            // Any line, even one that matched no kind, marks the device lines for the next timer
            // redraw.
            dirty_ = true;
        }
    }

    void Ended(Device& device, int code, QProcess::ExitStatus status)
    {
        // Reads any output that is still buffered first, so an "end" line that came just before
        // the exit is not lost.
        ReadEvents(device);
        if (!device.hasRecord) {
            // The process died or could not start: nothing of its run can be trusted but its
            // settings file, which stays in the data folder for the next run on this port.
            const std::string why = status == QProcess::CrashExit
                                        ? "ended without a record (" + device.process->errorString().toStdString() + ")"
                                        : "ended without a record (exit " + std::to_string(code) + ")";
            // The outcome is the explanation itself, so RecordSucceeded is false, and the null
            // status gives OutcomeText no number.
            device.record = QJsonObject{{"port", Q(device.port)}, {"outcome", Q(why)}, {"status", QJsonValue()}};
            const std::string errors = device.errors.trimmed().toStdString();
            Above(device, why + (errors.empty() ? std::string() : ":\n    " + errors));
        }
        device.line.ending = OutcomeText(device.record);
        Plain(device, device.line.ending);
        // Done after the ending is set, because the section's closing marker uses OutcomeText.
        MoveLogIntoSection(device);
        dirty_ = true;
    }

    // Plain output (not a terminal): one line per step, tenth of the bar and end, with the port.
    void Plain(const Device& device, const std::string& text)
    {
        // On a terminal, the device lines already show this.
        if (terminal_)
            return;
        std::printf("[%s] %s\n", device.port.c_str(), text.c_str());
        std::fflush(stdout);
    }

    // A box or a question: printed above the device lines on a terminal, a plain line otherwise.
    void Above(const Device& device, const std::string& text)
    {
        if (!terminal_) {
            Plain(device, text);
            return;
        }
        // The live block is erased, the message printed where it was and the block redrawn below,
        // so messages pile up above the lines.
        ClearLines();
        std::printf("[%s] %s\n", device.port.c_str(), text.c_str());
        DrawLines(false);
    }

    void ClearLines()
    {
        // ESC[nA moves up n lines, \r goes to column 0 and ESC[J erases to the end of the screen.
        std::printf("\x1b[%zuA\r\x1b[J", devices_.size());
    }

    void DrawLines(bool over)
    {
        // Redraws move up over the previous drawing; the first drawing writes the lines fresh.
        // Each line is cleared with ESC[K before it is written.
        if (over)
            std::printf("\x1b[%zuA", devices_.size());
        for (const auto& device : devices_)
            std::printf("\r\x1b[K%s\n", DeviceLineText(device->line, portWidth_).c_str());
        std::fflush(stdout);
        // The timer skips redraws until the next event marks the lines again.
        dirty_ = false;
    }

    std::string MainLogPath() const
    {
        return QDir(Q(dataFolder_)).filePath(Q(app::ErrorLogName(*request_.build))).toStdString();
    }

    // The device process's log becomes the device's section of the diagnostic log, named by its
    // port and, where known, its serial number.
    void MoveLogIntoSection(Device& device)
    {
        // The file StationLogName gives for this port in the data folder; if it cannot be opened,
        // nothing is moved.
        const QString own = QDir(Q(dataFolder_)).filePath(Q(StationLogName(*request_.build, device.port)));
        QFile part(own);
        if (!part.open(QIODevice::ReadOnly))
            return;
        const QByteArray lines = part.readAll();
        part.close();
        const QJsonObject before = device.record["deviceBefore"].toObject();
        const QJsonObject after = device.record["deviceAfter"].toObject();
        const QString serial = after["serialNumber"].isString() ? after["serialNumber"].toString()
                                                                 : before["serialNumber"].toString();
        QFile log(Q(MainLogPath()));
        // If the main log cannot be opened, the device's own file stays where it is.
        if (!log.open(QIODevice::Append))
            return;  // the device's own log stays where it is
        const QString stamp = QDateTime::currentDateTime().toString("d MMM yyyy H:mm:ss");
        const QString name = "device on " + Q(device.port) + (serial.isEmpty() ? QString() : ", serial number " + serial);
        log.write(("===== " + stamp + " - station run: " + name + " =====\r\n").toUtf8());
        log.write(lines);
        // Keeps the closing marker on its own line; the markers end with CRLF.
        if (!lines.endsWith('\n'))
            log.write("\r\n");
        log.write(("===== end of the " + name + ": " + Q(OutcomeText(device.record)) + " =====\r\n").toUtf8());
        // The device's file is removed, and the record pointed at the main log, only after the
        // write flushed without error; otherwise both copies stay.
        if (log.flush() && log.error() == QFileDevice::NoError && part.remove())
            device.record["log"] = Q(MainLogPath());
    }

    // A reference, so the request must outlive the Station, as it does inside RunStation.
    const UpdateRequest& request_;
    std::string dataFolder_;
    bool terminal_;
    QStringList passed_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::size_t portWidth_ = 4;
    // Children started and not yet finished; the loop quits when it reaches zero.
    int running_ = 0;
    bool dirty_ = false;
};

}  // namespace

std::string StationLogName(const app::BuildConfig& build, const std::string& port)
{
    // One file per port: the window caption, the port's tag and ".errors.txt", joined with dots.
    return app::WindowCaption(build) + "." + app::PortTag(port) + ".errors.txt";
}

int RunStation(const UpdateRequest& request, const QCommandLineParser& parser)
{
    Station station(request, parser);
    return station.Run();
}

}  // namespace vexa::cli
