#pragma once
// A device that answers each line the computer sends (ended by a carriage return, or by any of
// the given characters) with the next scripted reply. For exchange-level tests where the reply
// itself is the subject: odd acknowledgements, truncated answers, silence.

#include "sim/SimDevice.h"

#include <deque>
#include <string>
#include <vector>

namespace vexa::sim {

class ScriptedDevice final : public SimDevice {
public:
    struct Reply {
        std::string bytes;
        uint32_t delayMs = 0;
    };

    explicit ScriptedDevice(std::string terminators = "\r", int baud = 0)
        : terminators_(std::move(terminators)), baud_(baud)
    {
    }

    // Queues the answer to the next line. A line with no reply queued gets silence.
    void reply(std::string bytes, uint32_t delayMs = 0) { replies_.push_back({std::move(bytes), delayMs}); }
    // The lines heard so far, each with its terminator.
    const std::vector<std::string>& lines() const { return lines_; }

    std::string name() const override { return "scripted"; }
    int lineBaud() const override { return baud_; }
    void onByte(uint8_t byte) override
    {
        line_.push_back(static_cast<char>(byte));
        if (terminators_.find(static_cast<char>(byte)) == std::string::npos)
            return;
        lines_.push_back(line_);
        line_.clear();
        if (replies_.empty())
            return;
        const Reply r = replies_.front();
        replies_.pop_front();
        if (!r.bytes.empty())
            send(r.bytes, r.delayMs);
    }

private:
    std::string terminators_;
    int baud_;
    std::string line_;
    std::deque<Reply> replies_;
    std::vector<std::string> lines_;
};

}  // namespace vexa::sim
