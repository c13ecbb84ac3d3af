/*
 * Adds the --json option and writes run reports. A CliReport takes the --json path and a start
 * time when it is built; the command then fills Record(), and Finish adds the elapsed seconds and
 * writes a one-record report through app::WriteReport. Nothing is written when --json was not
 * given.
 */
#include "app/cli/CliReport.h"

#include "app/core/RunReport.h"

#include <QCommandLineParser>
#include <QDateTime>

#include <cstdio>

namespace vexa::cli {

void AddJsonOption(QCommandLineParser& parser)
{
    parser.addOption({"json", "Write a machine-readable record of the run to FILE.", "FILE"});
}

void WriteCliReport(const std::string& path, const std::string& command, int exitStatus, const QJsonArray& records)
{
    std::string error;
    if (!app::WriteReport(path, app::ReportDocument("vexabsl-cli", command, exitStatus, records), error))
        std::fprintf(stderr, "vexabsl-cli: the run report could not be written to %s: %s\n", path.c_str(),
                     error.c_str());
}

CliReport::CliReport(const QCommandLineParser& parser, std::string command)
    : path_(parser.value("json").toStdString()), command_(std::move(command)), start_(std::chrono::steady_clock::now())
{
    record_["started"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

int CliReport::Finish(int exitStatus)
{
    if (path_.empty())
        return exitStatus;
    // The duration comes from steady_clock, so a change to the system clock during the run cannot
    // skew it. Wall-clock time appears only in "started".
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    record_["seconds"] = app::RoundedSeconds(seconds);
    WriteCliReport(path_, command_, exitStatus, QJsonArray{record_});
    return exitStatus;
}

}  // namespace vexa::cli
