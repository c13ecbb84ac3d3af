#pragma once
// `--json FILE` on the commands that talk to a device or to the maker's server: the command's
// record in the run report format of app/core/RunReport.h, written when the command ends.

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <string>

class QCommandLineParser;

namespace vexa::cli {

void AddJsonOption(QCommandLineParser& parser);

// Writes the report of `records`; a failure is told on stderr (the command's own outcome stands).
void WriteCliReport(const std::string& path, const std::string& command, int exitStatus, const QJsonArray& records);

// One record for a command that does one thing: started now, its duration and exit status added
// at the end.
class CliReport {
public:
    CliReport(const QCommandLineParser& parser, std::string command);

    QJsonObject& Record() { return record_; }
    // Writes the report when --json was given; returns `exitStatus` for the command to return.
    int Finish(int exitStatus);

private:
    std::string path_;
    std::string command_;
    std::chrono::steady_clock::time_point start_;
    QJsonObject record_;
};

}  // namespace vexa::cli
