#pragma once
// The one diagnostic log of the updater: one time-stamped line per notable event, appended to a
// plain text file that the user attaches to feedback.

#include "serial/Portability.h"

#include <cstdint>
#include <ctime>
#include <string>

class VexaLog {
public:
    // Message levels.
    static constexpr uint32_t kFailure = 1;    // failures, what the user was told, start and end of an update
    static constexpr uint32_t kProgress = 10;  // progress of an update and of a connection
    static constexpr uint32_t kVerbose = 30;   // each exchange, values read and written
    static constexpr uint32_t kTrace = 40;     // bytes of the serial layer

    // Copies the path; takes `level` when it is valid and otherwise 1. Does not touch the file:
    // lines of earlier runs stay and new ones are appended.
    VexaLog(const std::string& path, uint32_t level);

    // True and takes the level when it is one of 0, 1, 10, 30, 40; otherwise false, level unchanged.
    bool SetLevel(uint32_t level);
    uint32_t Level() const { return level_; }
    const std::string& Path() const { return path_; }

    // Appends "<time stamp> - <source>: <message>\r\n" when level <= the log's level.
    // Returns the characters written; 0 when suppressed or the file cannot be opened.
    // Device, file and network text goes in as an argument, never as the format.
    int LogMessage(uint32_t level, const char* source, const char* format, ...)
        VEXA_PRINTF_FORMAT(4, 5);

    // Size of the file in bytes, or the negated error number when it cannot be opened or sized.
    int FileSize() const;
    // Shortens the file to about its last `bytes` bytes, starting at a line boundary.
    // True when already short enough or shortened; false (file unchanged) on failure.
    bool KeepTail(uint32_t bytes);

    // "5 Mar 2026 9:07:03" for 5 March 2026, 09:07:03.
    static std::string FormatTimeStamp(const std::tm& local);

private:
    static bool IsValidLevel(uint32_t level);

    std::string path_;
    uint32_t level_ = kFailure;
};
