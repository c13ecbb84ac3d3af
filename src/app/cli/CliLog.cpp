/*
 * Opens the diagnostic log in the data folder at the verbose level and records how long the file
 * was at that moment. LastFailureLine reads only what this run appended after that point, and
 * ReportFailure prints the last failure line found there together with the log's path.
 */
#include "app/cli/CliLog.h"

#include "app/core/BuildConfig.h"
#include "app/core/DataFolder.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vexa::cli {

namespace {

// The line is taken by value, so lowercasing it leaves the caller's text alone. The match ignores
// case: "Connect FAILED" and "I/O Error" both count, and so does any word that merely contains
// "fail" or "error".
bool ReportsFailure(std::string line)
{
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    return line.find("fail") != std::string::npos || line.find("error") != std::string::npos;
}
}  // namespace

CliLog::CliLog(const std::string& dataDir)
    : log_(QDir(QString::fromStdString(DataFolder(dataDir))).filePath(QString::fromStdString(app::ErrorLogName())).toStdString(), VexaLog::kVerbose)
{
    const int size = log_.FileSize();
    // A size of zero or below counts as an empty log, so reading starts at the beginning of the
    // file.
    startOffset_ = size > 0 ? size : 0;
}

std::string CliLog::LastFailureLine() const
{
    std::ifstream in(log_.Path(), std::ios::binary);
    in.seekg(startOffset_);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (ReportsFailure(line))
            found = line;
    }
    // Drop the time stamp: "<stamp> - <source>: <message>".
    const std::size_t dash = found.find(" - ");
    // Example: "12:00:01 - port: open failed" becomes "port: open failed". A line without " - " is
    // returned whole, and an empty string is returned when nothing matched.
    return dash == std::string::npos ? found : found.substr(dash + 3);
}

int CliLog::ReportFailure() const
{
    const std::string line = LastFailureLine();
    if (!line.empty())
        std::printf("Log: %s\n", line.c_str());
    std::printf("Diagnostic log: %s\n", Path().c_str());
    return 1;
}

}  // namespace vexa::cli
