/*
 * Simulates a radio modem with a logger at its far end. onByte gathers printable bytes into a line
 * up to a carriage return and routes it to onModemLine while AT command mode is on, else to
 * onLine. onLine keeps the sleep, wake and login state and, once logged in, hands each line to the
 * owned logger. The constructor attaches this object as the logger's host, so the logger's own
 * output comes back through transmit. Replies from both paths carry the configured answer delay.
 */
#include "sim/logger/RadioLinkDevice.h"

#include <cstdio>
#include <cstdlib>

namespace vexa::sim {

namespace {

// Longest line kept: characters beyond 256 are dropped, but the line still ends at the next
// carriage return.
constexpr std::size_t kMaxLine = 256;

// Upper-case hexadecimal with no prefix or padding, e.g. 2 gives "2" and 0x3332 gives "3332".
std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

}  // namespace

RadioLinkDevice::RadioLinkDevice(std::unique_ptr<LoggerDevice> logger, Options options)
    : logger_(std::move(logger)), options_(std::move(options)), awake_(options_.awake)
{
    logger_->attach(this);
}

void RadioLinkDevice::transmit(std::string_view bytes, uint64_t atUs)
{
    const uint64_t now = SimDevice::nowUs();
    // Turns the logger's absolute send time into whole milliseconds from now, rounding down, with
    // a time already past giving 0, then adds the radio's delay: 5,500 µs ahead with the default
    // delay gives 5 + 30 = 35 ms.
    send(bytes, static_cast<uint32_t>((atUs > now ? atUs - now : 0) / 1000) + options_.answerDelayMs);
}

void RadioLinkDevice::onByte(uint8_t byte)
{
    const char c = static_cast<char>(byte);
    if (c == '\r') {
        // Copied and cleared before dispatch, so the buffer is already empty for the next line
        // while the handler works on the finished one.
        const std::string line = line_;
        line_.clear();
        if (atMode_)
            onModemLine(line);
        else
            onLine(line);
        return;
    }
    // Control bytes, line feeds included, and bytes above 0x7E never enter the line.
    if (byte < 0x20 || byte >= 0x7F)
        return;
    if (line_.size() < kMaxLine)
        line_.push_back(c);
    // Checked after every byte, so "+++" switches modes without a carriage return, but only when
    // it is the whole line so far; in AT mode "+++" is ordinary text.
    if (line_ == "+++" && !atMode_) {
        line_.clear();
        atMode_ = true;
        reply("OK\r");
    }
}

void RadioLinkDevice::onModemLine(const std::string& line)
{
    // Every line is recorded, empty and unknown ones too.
    modemLines_.push_back(line);
    if (line == "ATCN") {
        atMode_ = false;
        reply("OK\r");
    } else if (line == "ATHP") {
        reply(hex(options_.modemChannel) + "\r");
    } else if (line == "ATDT") {
        reply(hex(options_.modemSubChannel) + "\r");
    } else if (line == "ATVR") {
        reply(options_.modemVersion + "\r");
    } else if (line == "ATWR") {
        ++saves_;
        reply("OK\r");
    } else if (line.rfind("ATHP", 0) == 0) {
        options_.modemChannel = static_cast<uint32_t>(std::strtoul(line.c_str() + 4, nullptr, 16));
        reply("OK\r");
    } else if (line.rfind("ATDT", 0) == 0) {
        options_.modemSubChannel = static_cast<uint32_t>(std::strtoul(line.c_str() + 4, nullptr, 16));
        reply("OK\r");
    } else if (!line.empty()) {
        reply("ERROR\r");
    }
}

void RadioLinkDevice::onLine(const std::string& line)
{
    // With no logger at the far end, every line vanishes without a reply.
    if (!options_.loggerPresent)
        return;
    if (!awake_) {
        // Only bare carriage returns count, and other lines do not reset the count; with 200
        // needed, the 200th one wakes the logger and gets no answer itself.
        if (line.empty() && ++carriageReturns_ >= options_.wakeCarriageReturns)
            awake_ = true;
        return;
    }
    if (loggedIn_) {
        if (line == "logout") {
            loggedIn_ = false;
            awake_ = false;  // back to sleep: nothing answers until the next wake sequence
            carriageReturns_ = 0;
            return;
        }
        // The logger answers through transmit, not here.
        logger_->onLine(line);
        return;
    }
    // The name is the logger's "-i" setting, or empty when it has none.
    const std::string name = logger_->settings().count("-i") != 0 ? logger_->settings().at("-i") : "";
    if (line == "query") {
        reply(name + "\r");
    } else if (line == "login " + name || line == "login") {
        loggedIn_ = true;
        reply("\r>");
    }
}

}  // namespace vexa::sim
