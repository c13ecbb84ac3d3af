#pragma once
// The diagnostic log of a command-line run, and what it wrote during this run: on failure the
// command shows the user the failure line the layers logged.

#include "serial/VexaLog.h"

#include <string>

namespace vexa::cli {

class CliLog {
public:
    // The log file "<caption>.errors.txt" in `dataDir` (the user's data folder when empty), at the verbose level.
    explicit CliLog(const std::string& dataDir = {});

    VexaLog& Log() { return log_; }
    const std::string& Path() const { return log_.Path(); }
    // The last line this run logged that reports a failure, without its time stamp; empty when none.
    std::string LastFailureLine() const;
    // Prints that line ("Log: ...") and where the log is; returns 1, the failed command's exit status.
    int ReportFailure() const;

private:
    VexaLog log_;
    long startOffset_ = 0;
};

}  // namespace vexa::cli
