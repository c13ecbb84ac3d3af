/*
 * Simulates a comm device standing between the computer and an Sdi12Sensor it owns. While bridged_
 * is set, onByte hands every byte to bridgeByte and on to the sensor's running loader. Otherwise
 * the control characters act only at the start of the text, text up to "!" goes to the sensor as
 * an SDI-12 command, and text up to a carriage return is one of the device's own command lines.
 * The device is also the DeviceHost of the sensor's loader, so the loader's output and wake
 * requests pass through transmit and scheduleWake.
 */
#include "sim/sdi12/CommDevice.h"

namespace vexa::sim::sdi12 {

namespace {

constexpr char kBreak = '|';
constexpr char kBridgeOpen = ']';
constexpr char kBridgeClose = '[';
constexpr char kReset = '`';

// Whole milliseconds until atUs, rounded up so nothing is sent early: 1 µs or 1000 µs ahead gives
// 1 ms, 1001 µs gives 2 ms, and now or the past gives 0.
uint32_t msUntil(uint64_t atUs, uint64_t nowUs)
{
    return atUs > nowUs ? static_cast<uint32_t>((atUs - nowUs + 999) / 1000) : 0;
}

}  // namespace

CommDevice::CommDevice(Options options, Sdi12Sensor::Options sensor)
    : options_(std::move(options)), sensor_(std::move(sensor))
{
}

std::string CommDevice::name() const
{
    return options_.kind == Kind::Readix ? "readix" : "nimbo-commdev";
}

void CommDevice::transmit(std::string_view bytes, uint64_t atUs)
{
    // Loader output while the bridge is closed is dropped and never reaches the computer.
    if (bridged_)
        send(bytes, msUntil(atUs, SimDevice::nowUs()));
}

void CommDevice::scheduleWake(uint64_t atUs)
{
    // A time of zero withdraws the loader's wake request.
    if (atUs == 0)
        cancelWake();
    else
        wakeAfter(msUntil(atUs, SimDevice::nowUs()));
}

void CommDevice::onWake()
{
    // runningLoader can also end a loader run that has reached its application, in which case
    // nothing is forwarded.
    if (LoaderDevice* loader = sensor_.runningLoader())
        loader->onWake();
}

void CommDevice::onDtr(bool on)
{
    // Only raising DTR acts: an open bridge closes and half-typed text is lost, while the sensor
    // and its loader are left as they are.
    if (on) {
        bridged_ = false;
        text_.clear();
    }
}

void CommDevice::onByte(uint8_t byte)
{
    const char c = static_cast<char>(byte);
    if (bridged_) {
        bridgeByte(c);
        return;
    }
    // These characters are printable, so once text is buffered they count as ordinary text.
    if (text_.empty() && (c == kBreak || c == kBridgeOpen || c == kBridgeClose || c == kReset)) {
        if (c == kBreak) {
            // A break goes to the sensor but is not recorded among the out-of-band bytes.
            sensor_.onBreak();
            return;
        }
        outOfBand_.push_back(c);
        // A "[" while not bridged is recorded and changes nothing; a "`" also resets the sensor.
        bridged_ = c == kBridgeOpen;
        if (c == kReset)
            sensor_.reset();
        return;
    }
    if (c == '\r') {
        const std::string line = text_;
        text_.clear();
        // Empty lines are neither recorded nor answered.
        if (!line.empty())
            commandLine(line);
        return;
    }
    if (byte < 0x20 || byte >= 0x7F)
        return;  // line noise
    if (text_.size() < kMaxCommand)
        text_.push_back(c);
    if (c != '!')
        return;
    // A "!" ends the command at once, without a carriage return.
    const std::string command = text_;
    text_.clear();
    const std::optional<std::string> reply = sensor_.command(command);
    // Attaching after each command makes this device the host of a loader that the command has
    // just started, as "?B!" does.
    if (LoaderDevice* loader = sensor_.runningLoader())
        loader->attach(this);
    if (reply)
        send(*reply, sensor_.options().answerDelayMs);
}

void CommDevice::bridgeByte(char c)
{
    outOfBand_.push_back(c);
    // "[" and "`" close the bridge and are recorded but not forwarded; every other byte, "]"
    // included, goes to the loader, or is only recorded when no loader runs.
    if (c == kBridgeClose || c == kReset) {
        bridged_ = false;
        if (c == kReset)
            sensor_.reset();
        return;
    }
    if (LoaderDevice* loader = sensor_.runningLoader())
        loader->onByte(static_cast<uint8_t>(c));
}

void CommDevice::answerValue(const std::string& value)
{
    // E.g. battery 85 goes out as "\r85\r>".
    send("\r" + value + "\r>", options_.answerDelayMs);
}

void CommDevice::commandLine(const std::string& line)
{
    lines_.push_back(line);
    const bool readix = options_.kind == Kind::Readix;
    // "get -hver" is answered only by the Kind::Readix device; for the other kind it falls through
    // to "Unsupported" like any other get or set line, and anything else gets "ERROR".
    if (line == "get -ver")
        answerValue(std::string(readix ? "RD " : "NCD ") + options_.version);
    else if (line == "get -batt")
        answerValue(std::to_string(options_.battery));
    else if (line == "get -hver" && readix && options_.hardwareRevision == '\0')
        return;  // a Readix too old to know the question
    else if (line == "get -hver" && readix)
        answerValue(std::string(1, options_.hardwareRevision));
    else if (line.rfind("get ", 0) == 0 || line.rfind("set ", 0) == 0)
        send("\rUnsupported\r>", options_.answerDelayMs);
    else
        send("\rERROR\r>", options_.answerDelayMs);
}

}  // namespace vexa::sim::sdi12
