#include "LoaderDevice.h"

#include <cstdio>
#include <cstdlib>

namespace vexa::sim {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool parseHex(const std::string& text, uint32_t& value)
{
    if (text.empty() || text.size() > 8)
        return false;
    for (char c : text)
        if (!isHex(c))
            return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

}  // namespace

unsigned loaderChecksum(char cmd, const std::string& payload)
{
    long sum = 46 + static_cast<signed char>(cmd);
    for (char c : payload)
        sum += static_cast<signed char>(c);
    sum %= 65535;
    if (sum < 0)
        sum += 65535;
    return static_cast<unsigned>(sum);
}

std::string loaderFrame(char cmd, const std::string& payload)
{
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%04X\r", loaderChecksum(cmd, payload));
    return std::string(1, cmd) + payload + tail;
}

LoaderDevice::LoaderDevice() : LoaderDevice(Options{}) {}

LoaderDevice::LoaderDevice(Options options)
    : options_(options), state_(options.startIn), flash_(kFlashSize, 0xFF)
{
    vectors_.fill(0xFFFF);
}

int LoaderDevice::lineBaud() const
{
    // The application runs at a fixed rate; the loader follows the computer's rate.
    if (state_ == State::Application || state_ == State::Restarting)
        return options_.applicationBaud;
    return 0;
}

void LoaderDevice::onByte(uint8_t byte)
{
    const char c = static_cast<char>(byte);
    switch (state_) {
    case State::Application:
        applicationByte(c);
        break;
    case State::LoaderWaiting:
        waitingByte(c);
        break;
    case State::LoaderConnected:
        connectedByte(c);
        break;
    case State::Restarting:
        break;  // nobody listens while the device restarts
    }
}

void LoaderDevice::onWake()
{
    if (state_ == State::Restarting) {
        state_ = State::Application;
        line_.clear();
        ++restarts_;
        onApplicationStart();
    }
}

void LoaderDevice::applicationByte(char c)
{
    // Line noise (as after a rate mismatch) never makes it into a command line.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || (u < 0x20 && c != '\r') || u >= 0x7F)
        return;
    if (c != '\r') {
        if (line_.size() < 256)
            line_.push_back(c);
        return;
    }
    const std::string line = line_;
    line_.clear();
    if (line == "boot TURV") {
        switch (options_.bootAnswer) {
        case BootAnswer::Ok:
            send("OK\r\n", options_.answerDelayMs);
            state_ = State::LoaderWaiting;
            send("$", options_.bootDelayMs);
            break;
        case BootAnswer::Error:
            send("ERROR\r\n", options_.answerDelayMs);
            break;
        case BootAnswer::Missing:
            send("VexaBSL MISSING\r\n", options_.answerDelayMs);
            break;
        case BootAnswer::Silent:
            break;
        }
        return;
    }
    onApplicationLine(line);
}

bool LoaderDevice::onApplicationLine(const std::string&)
{
    return false;
}

void LoaderDevice::waitingByte(char c)
{
    if (c == '\r') {
        send("$");
    } else if (c == 'P') {
        state_ = State::LoaderConnected;
        line_.clear();
        send("#");
    }
}

void LoaderDevice::connectedByte(char c)
{
    if (c != '\r') {
        if (line_.size() < kMaxFrame)
            line_.push_back(c);
        return;
    }
    const std::string line = line_;
    line_.clear();
    handleFrame(line);
}

void LoaderDevice::handleFrame(const std::string& line)
{
    // <cmd><payload>.<4 hex digits>
    if (line.size() < 6 || line[line.size() - 5] != '.') {
        send("?\r");
        return;
    }
    uint32_t sum = 0;
    if (!parseHex(line.substr(line.size() - 4), sum)) {
        send("?\r");
        return;
    }
    const char cmd = line[0];
    const std::string payload = line.substr(1, line.size() - 6);
    if (sum != loaderChecksum(cmd, payload)) {
        send("-\r");
        return;
    }
    frames_.push_back(line.substr(0, line.size() - 5));
    if (refuseFrame && refuseFrame(frames_.back())) {
        send("-\r");
        return;
    }
    execute(cmd, payload);
}

void LoaderDevice::execute(char cmd, const std::string& payload)
{
    uint32_t value = 0;
    switch (cmd) {
    case 'g':
        send("+" + std::to_string(options_.loaderVersion) + "+\r");
        return;
    case 'X':
        if (!parseHex(payload, value)) {
            send("-\r");
            return;
        }
        eraseSegment(value);
        send("+\r", options_.eraseMs);
        return;
    case '@':
        if (!parseHex(payload, value)) {
            send("-\r");
            return;
        }
        writeAddress_ = value;
        send("+\r");
        return;
    case 'W':
        if (!writeWords(payload)) {
            send("-\r");
            return;
        }
        send("+\r", options_.writeMs);
        return;
    case 'V':
        if (payload.size() != 64) {
            send("-\r");
            return;
        }
        for (std::size_t i = 0; i < 16; ++i) {
            uint32_t word = 0;
            parseHex(payload.substr(i * 4, 4), word);
            vectors_[i] = static_cast<uint16_t>(word);
            const uint32_t at = 0xFFE0 + static_cast<uint32_t>(i) * 2;
            flash_[at] = static_cast<uint8_t>(word & 0xFF);
            flash_[at + 1] = static_cast<uint8_t>(word >> 8);
        }
        send("+", options_.writeMs);
        state_ = State::Restarting;
        wakeAfter(options_.restartMs);
        return;
    default:
        send("?\r");
        return;
    }
}

void LoaderDevice::eraseSegment(uint32_t address)
{
    if (address >= kFlashSize)
        return;
    const uint32_t size = address < kInfoEnd ? kInfoSegment : kMainSegment;
    const uint32_t start = address - address % size;
    for (uint32_t a = start; a < start + size && a < kFlashSize; ++a)
        flash_[a] = 0xFF;
}

bool LoaderDevice::writeWords(const std::string& hex)
{
    if (hex.empty() || hex.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        uint32_t word = 0;
        if (!parseHex(hex.substr(i, 4), word))
            return false;
        if (writeAddress_ + 1 < kFlashSize) {
            // Flash programming only clears bits.
            flash_[writeAddress_] &= static_cast<uint8_t>(word & 0xFF);
            flash_[writeAddress_ + 1] &= static_cast<uint8_t>(word >> 8);
        }
        writeAddress_ += 2;
    }
    return true;
}

}  // namespace vexa::sim
