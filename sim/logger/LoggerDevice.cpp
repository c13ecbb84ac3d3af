/*
 * Simulates a logger's serial command interpreter. onByte collects printable bytes into a line
 * until a carriage return arrives. onLine records the line and handles the stall and help faults
 * first, then handleSpecial's fixed commands, then a generic get or set on the settings table.
 * Answers go out through send with the configured delay, and a baud change takes effect only after
 * its OK has been sent.
 */
#include "sim/logger/LoggerDevice.h"

#include <array>
#include <cstdlib>

namespace vexa::sim {

namespace {

// Characters beyond this many are dropped, but the line still ends at its carriage return.
constexpr std::size_t kMaxLine = 256;
// "set -baud CODE": the code is the index.
constexpr std::array<int, 7> kBaudCodes{9600, 19200, 38400, 57600, 115200, 230400, 460800};

std::string valueOr(const std::map<std::string, std::string>& table, const std::string& key, const std::string& dflt)
{
    auto it = table.find(key);
    return it != table.end() ? it->second : dflt;
}

}  // namespace

LoggerDevice::LoggerDevice() : LoggerDevice(Options{}) {}

// baud_ is declared after options_, so it reads the options that were moved in.
LoggerDevice::LoggerDevice(Options options) : options_(std::move(options)), baud_(options_.baud) {}

void LoggerDevice::onByte(uint8_t byte)
{
    const char c = static_cast<char>(byte);
    if (options_.echoAll) {
        send(std::string(1, c));  // a relay repeats every byte as it hears it
        return;
    }
    if (c == '\r') {
        const std::string line = line_;
        line_.clear();
        onLine(line);
        return;
    }
    // Line noise (as after a rate mismatch) never makes it into a command.
    if (c == '\n' || byte < 0x20 || byte >= 0x7F)
        return;
    if (line_.size() < kMaxLine)
        line_.push_back(c);
}

void LoggerDevice::answer(const std::string& text)
{
    send(text, options_.answerDelayMs);
}

void LoggerDevice::onLine(const std::string& line)
{
    if (line.empty())
        return;  // a bare carriage return wakes the port, nothing more
    lines_.push_back(line);
    if (options_.helpLines) {
        answer("\r? commands: get -ver, get -i, set -i NAME\r? help\r>");
        return;
    }
    if (stalled_) {
        if (line != "get -ver")
            return;
        stalled_ = false;  // a fresh login wakes it up again
    } else if (options_.stallAfterLines > 0 && static_cast<int>(lines_.size()) == options_.stallAfterLines) {
        stalled_ = true;
        return;
    }
    if (handleSpecial(line))
        return;

    // Only a lowercase "get " or "set " prefix counts; any other line not handled above is
    // answered "ERROR".
    const bool isGet = line.rfind("get ", 0) == 0;
    const bool isSet = line.rfind("set ", 0) == 0;
    if (!isGet && !isSet) {
        answer("\rERROR\r>");
        return;
    }
    const std::string rest = line.substr(4);
    const std::size_t blank = rest.find(' ');
    const std::string key = rest.substr(0, blank);
    auto it = options_.settings.find(key);
    if (it == options_.settings.end()) {
        answer("\rUnsupported\r>");
        return;
    }
    if (isGet) {
        answerValue(it->second);
        return;
    }
    // A set with no value, such as "set -i", stores an empty string; otherwise everything after
    // the first blank, spaces included, becomes the value.
    it->second = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    answer(options_.newFirmware ? "\rOK\r>" : "\r>");
}

bool LoggerDevice::handleSpecial(const std::string& line)
{
    if (line == "get -ver") {
        if (!options_.newFirmware)
            answer("\rERROR\r>");
        else
            answerValue(options_.model + " " + options_.version);
        return true;
    }
    if (line == "show") {
        if (options_.newFirmware)
            answer("\rERROR\r>");
        else
            answer(showAnswer());
        return true;
    }
    if (line == "time") {
        answerValue("Date\\Time: " + valueOr(options_.settings, "-t", "2026-3-5 9:07:03"));
        return true;
    }
    if (line == "hertz") {
        answerValue(valueOr(options_.settings, "-padc", "60"));
        return true;
    }
    // On old firmware, "set -p" writes the "-padc" entry that "hertz" reads back.
    if (line.rfind("set -p ", 0) == 0 && !options_.newFirmware) {
        options_.settings["-padc"] = line.substr(7);
        answer("\r>");
        return true;
    }
    if (line.rfind("set -baud ", 0) == 0 && options_.newFirmware) {
        // The code indexes kBaudCodes, so "set -baud 4" selects 115200; a code out of range is
        // answered ERROR and keeps the rate.
        const int code = std::atoi(line.c_str() + 10);
        if (code < 0 || code >= static_cast<int>(kBaudCodes.size())) {
            answer("\rERROR\r>");
            return true;
        }
        answer("\rOK\r>");  // still at the old rate
        baud_ = kBaudCodes[static_cast<std::size_t>(code)];
        return true;
    }
    if (line == "yes") {
        if (options_.brokenDataFlash) {
            answer("\rDataFlash FAIL\r>");
            return true;
        }
        dataErased_ = true;
        answer(options_.newFirmware ? "\rOK\r>" : "\rOK, data erased!\r>");
        return true;
    }
    if (line == "term") {
        answer("\r>");
        return true;
    }
    return false;
}

std::string LoggerDevice::showAnswer() const
{
    // Missing keys show defaults: an empty ID, radio 0 and wake 60.
    return "\rID: " + valueOr(options_.settings, "-i", "") + "\rVersion: " + options_.version +
           "\rRadio: " + valueOr(options_.settings, "-r", "0") + "\rWake: " + valueOr(options_.settings, "-w", "60") +
           "\rResets: " + std::to_string(options_.resets) + "\r>";
}

}  // namespace vexa::sim
