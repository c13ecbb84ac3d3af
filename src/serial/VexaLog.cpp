/*
 * Writes the diagnostic log by reopening the file for each operation: LogMessage appends one line,
 * FileSize measures the file and KeepTail rewrites it through a temporary file. Each opened file
 * sits in a unique_ptr whose deleter calls fclose, so every early return closes it. The level from
 * construction or SetLevel filters messages, and time stamps come from the process-wide clock in
 * local time.
 */
#include "serial/VexaLog.h"
#include "serial/Portability.h"

#include "serial/Clock.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// An invalid level falls back to kFailure, so 5 gives 1 and failures are still logged.
VexaLog::VexaLog(const std::string& path, uint32_t level)
    : path_(path), level_(IsValidLevel(level) ? level : kFailure)
{
}

bool VexaLog::IsValidLevel(uint32_t level)
{
    return level == 0 || level == 1 || level == 10 || level == 30 || level == 40;
}

bool VexaLog::SetLevel(uint32_t level)
{
    if (!IsValidLevel(level))
        return false;
    level_ = level;
    return true;
}

std::string VexaLog::FormatTimeStamp(const std::tm& local)
{
    // An out-of-range month prints as Jan instead of indexing past kMonths.
    const int month = (local.tm_mon >= 0 && local.tm_mon < 12) ? local.tm_mon : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%d %s %d %d:%02d:%02d", local.tm_mday, kMonths[month],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

int VexaLog::LogMessage(uint32_t level, const char* source, const char* format, ...)
{
    // Lower numbers are more important: at log level 10, levels 1 and 10 pass and 30 is dropped;
    // level 0 messages pass at every valid level.
    if (level > level_)
        return 0;
    File file(std::fopen(path_.c_str(), "ab"));
    if (!file)
        return 0;

    const std::time_t now = vexa::CurrentClock().WallTime();
    const std::tm local = vexa::LocalCalendarTime(now);

    int written = std::fprintf(file.get(), "%s - %s: ", FormatTimeStamp(local).c_str(),
                               source != nullptr ? source : "");
    int body = 0;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        body = std::vfprintf(file.get(), format, args);
        va_end(args);
    }
    // The line end is written even after a failed body; a failed header or body still makes the
    // result 0.
    const int end = std::fputs("\r\n", file.get()) >= 0 ? 2 : 0;
    if (written < 0 || body < 0)
        return 0;
    return written + body + end;
}

int VexaLog::FileSize() const
{
    File file(std::fopen(path_.c_str(), "rb"));
    if (!file)
        return -errno;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return -errno;
    const long size = std::ftell(file.get());
    if (size < 0)
        return -errno;
    return static_cast<int>(size);
}

bool VexaLog::KeepTail(uint32_t bytes)
{
    File log(std::fopen(path_.c_str(), "rb"));
    if (!log)
        return false;
    if (std::fseek(log.get(), 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(log.get());
    if (size < 0)
        return false;
    // A file shorter than `bytes` is left alone; one exactly `bytes` long still goes through the
    // rewrite.
    if (static_cast<unsigned long>(size) < bytes)
        return true;

    // Start the kept part at the beginning of a line.
    if (std::fseek(log.get(), size - static_cast<long>(bytes), SEEK_SET) != 0)
        return false;
    // Skips the partial line at the seek point, newline included, so the copy starts on the next
    // line and holds fewer than `bytes` bytes.
    for (int c = std::fgetc(log.get()); c != EOF && c != '\n'; c = std::fgetc(log.get())) {
    }

    const std::string tempPath = path_ + ".temp";
    // Written afresh: a temporary file left by an interrupted run must not end up in the log.
    File temp(std::fopen(tempPath.c_str(), "wb"));
    if (!temp)
        return false;

    std::vector<char> buffer;
    try {
        buffer.resize(bytes);
    } catch (const std::bad_alloc&) {
        temp.reset();
        std::remove(tempPath.c_str());
        return false;
    }
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), log.get());
    const bool copied = std::fwrite(buffer.data(), 1, got, temp.get()) == got;
    log.reset();
    const bool flushed = std::fclose(temp.release()) == 0;
    // Only replace the log once the tail is safely in the temporary file.
    if (!copied || !flushed) {
        std::remove(tempPath.c_str());
        return false;
    }
    std::remove(path_.c_str());
    return std::rename(tempPath.c_str(), path_.c_str()) == 0;
}
