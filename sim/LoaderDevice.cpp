/*
 * Simulates the resident loader as a byte-driven state machine. onByte routes each byte, by state,
 * to the application line reader, the waiting loader or the connected frame reader. Checked frames
 * are logged and then executed against an in-memory flash image. Per-byte written and rewritten
 * flags track what was programmed since the last erase, which is how write-without-erase
 * violations and flashCorrupt are found. Writing the vectors moves the device to Restarting and
 * schedules a wake, and onWake brings the application back.
 */
#include "sim/LoaderDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vexa::sim {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Accepts one to eight hex digits only, so the value always fits 32 bits and strtoul never sees a
// sign, prefix or space; an empty string fails.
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
    // Each character counts as signed 8-bit, so bytes above 0x7F subtract; the sum can go negative
    // and is lifted back into 0..65534. Example: 'g' with no payload gives 46 + 103 = 149, so the
    // frame is "g.0095\r".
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
    : options_(options), state_(options.startIn), flash_(kFlashSize, 0xFF), written_(kFlashSize, false),
      rewritten_(kFlashSize, false)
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

// Only a wake in Restarting does anything. It clears any half-read line and counts the restart
// before the subclass hook runs, so onApplicationStart already sees restarts() raised.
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
        // Characters past 256 are dropped, yet the carriage return still ends the line, so an
        // overlong command arrives cut short.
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
            // The state changes between the two sends. From here on, bytes go to waitingByte and
            // lineBaud follows the computer's rate.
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

// Only a carriage return and 'P' matter while waiting; every other byte is dropped without a
// reply.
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
        // Bytes past kMaxFrame are dropped, so an overlong frame reaches handleFrame at 540
        // characters and is caught by the size check.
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
    // Line noise (bytes no frame carries, as at a wrong rate) fails the checksum: refused, but no
    // frame the computer sent, so no violation however long it grew.
    const bool noise = std::any_of(line.begin(), line.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u >= 0x7F;
    });
    if (noise) {
        send("-\r");
        return;
    }
    // <cmd><payload>.<4 hex digits>: longer lines were cut at kMaxFrame, still too long.
    if (line.size() > 1 + kMaxPayload + 5) {
        violations_.push_back({Violation::Kind::OversizeFrame, static_cast<uint32_t>(line.size() - 6)});
        send("-\r");
        return;
    }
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
    // The frame is logged after its checksum passes but before the refusal hook and execute, so
    // frames() also holds refused frames and ones that execute rejects.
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
        // Erases inside the loader's own range are refused and recorded. An address past the flash
        // passes this test; eraseSegment ignores it, and it is still answered "+".
        if (value >= kLoaderFlashStart && value <= 0xFFFF) {
            violations_.push_back({Violation::Kind::EraseInLoaderFlash, value});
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
            // Vector i is mirrored into flash at 0xFFE0 + 2i, low byte first, without setting the
            // written flags; vector 15 lands at 0xFFFE..0xFFFF.
            const uint32_t at = 0xFFE0 + static_cast<uint32_t>(i) * 2;
            flash_[at] = static_cast<uint8_t>(word & 0xFF);
            flash_[at + 1] = static_cast<uint8_t>(word >> 8);
        }
        send("+", options_.writeMs);
        // From here, bytes are ignored and lineBaud reports the application rate until restartMs
        // passes and onWake runs.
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
    // Example: 0x10A3 lies in information memory with 128-byte segments, so 0x1080..0x10FF is
    // erased. 0x2345 lies in main memory with 512-byte segments, so 0x2200..0x23FF is erased.
    const uint32_t size = address < kInfoEnd ? kInfoSegment : kMainSegment;
    const uint32_t start = address - address % size;
    for (uint32_t a = start; a < start + size && a < kFlashSize; ++a) {
        flash_[a] = 0xFF;
        written_[a] = false;
        rewritten_[a] = false;
    }
}

bool LoaderDevice::writeWords(const std::string& hex)
{
    if (hex.empty() || hex.size() % 4 != 0)
        return false;
    bool rewrite = false;
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        uint32_t word = 0;
        if (!parseHex(hex.substr(i, 4), word))
            return false;
        // A word whose two bytes do not both fit in flash is skipped, but the address still
        // advances by two.
        if (writeAddress_ + 1 < kFlashSize) {
            if (written_[writeAddress_] || written_[writeAddress_ + 1]) {
                // Only the first overlapping word of a frame is recorded, at its address; later
                // ones in the same frame still mark their bytes rewritten.
                if (!rewrite)
                    violations_.push_back({Violation::Kind::WriteWithoutErase, writeAddress_});
                rewrite = true;  // one record per frame
                rewritten_[writeAddress_] = true;
                rewritten_[writeAddress_ + 1] = true;
            }
            // Flash programming only clears bits.
            flash_[writeAddress_] &= static_cast<uint8_t>(word & 0xFF);
            flash_[writeAddress_ + 1] &= static_cast<uint8_t>(word >> 8);
            written_[writeAddress_] = true;
            written_[writeAddress_ + 1] = true;
        }
        writeAddress_ += 2;
    }
    return true;
}

bool LoaderDevice::flashCorrupt() const
{
    for (const Violation& v : violations_)
        if (v.kind == Violation::Kind::EraseInLoaderFlash)
            return true;
    // An erase violation counts for good; rewritten bytes count only until their segment is erased
    // again.
    return std::find(rewritten_.begin(), rewritten_.end(), true) != rewritten_.end();
}

void LoaderDevice::programFlash(uint32_t address, const std::vector<uint8_t>& bytes)
{
    // Unlike writeWords, this stores the bytes as given rather than ANDing them, and sets only the
    // written flags. A later write over these bytes is then a violation until their segment is
    // erased.
    for (std::size_t i = 0; i < bytes.size() && address + i < kFlashSize; ++i) {
        flash_[address + i] = bytes[i];
        written_[address + i] = true;
    }
}

std::string LoaderDevice::differencesFrom(const std::string& compactText, const std::array<uint32_t, 16>& vectors) const
{
    char what[128];
    uint32_t address = 0;
    for (std::size_t p = 0; p < compactText.size();) {
        // An address record is "@" plus five hex digits; a short or bad record ends the comparison
        // with a message.
        if (compactText[p] == '@') {
            if (!parseHex(compactText.substr(p + 1, 5), address))
                return "the image text has a bad record at " + std::to_string(p);
            p += 6;
            continue;
        }
        uint32_t word = 0;
        if (p + 4 > compactText.size() || !parseHex(compactText.substr(p, 4), word))
            return "the image text has a bad word at " + std::to_string(p);
        // Example: after "@0FA00", the word "3412" expects 0x12 at 0xFA00 and 0x34 at 0xFA01.
        const uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t at = address + i;
            // An address past the flash reads as 0x100, which no byte equals, so it is reported as
            // a difference.
            const unsigned held = at < kFlashSize ? flash_[at] : 0x100u;
            if (held != bytes[i]) {
                std::snprintf(what, sizeof what, "flash at 0x%05X holds 0x%02X, the image 0x%02X", at, held,
                              static_cast<unsigned>(bytes[i]));
                return what;
            }
        }
        address += 2;
        p += 4;
    }
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        if (vectors_[i] != vectors[i]) {
            std::snprintf(what, sizeof what, "vector %zu is 0x%04X, the image's 0x%04X", i,
                          static_cast<unsigned>(vectors_[i]), static_cast<unsigned>(vectors[i]));
            return what;
        }
    }
    return {};
}

const char* loaderStateName(LoaderDevice::State state)
{
    switch (state) {
    case LoaderDevice::State::Application:
        return "application";
    case LoaderDevice::State::LoaderWaiting:
        return "loader-waiting";
    case LoaderDevice::State::LoaderConnected:
        return "loader-connected";
    case LoaderDevice::State::Restarting:
        return "restarting";
    }
    return "unknown";
}

}  // namespace vexa::sim
