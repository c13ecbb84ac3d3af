#pragma once
// A logger of the maker on its serial port: text commands ended by a carriage return, answers of
// the form "\r<value>\r>" and a prompt. Its settings are a table of "-key" to value text: "get -key"
// reads one, "set -key value" writes it. A key the table lacks is answered "Unsupported".
//
// Current firmware answers "get -ver" with its model word and version; old first-generation
// firmware refuses it with "ERROR" and tells itself through the labelled lines of "show".
// Options add the faults worth testing: an echoing relay, help lines to everything, an
// uninitialised name, a logger that stops answering until it is logged in afresh.

#include "sim/SimDevice.h"

#include <map>
#include <string>
#include <vector>

namespace vexa::sim {

class LoggerDevice : public SimDevice {
public:
    struct Options {
        std::string model = "ZR30";  // the model word of "get -ver"
        std::string version = "2.14";
        bool newFirmware = true;  // false: no "get -ver", identified by "show"
        std::map<std::string, std::string> settings;  // "-i" -> "ZR30A" ...
        int resets = 0;                               // shown by old firmware
        uint32_t answerDelayMs = 20;                  // think time before an answer
        int baud = 9600;                              // the rate it starts at
        bool echoAll = false;                         // a relay that repeats every byte
        bool helpLines = false;                       // answers every line with "?" help
        int stallAfterLines = 0;  // > 0: silent after that many lines until "get -ver" is heard
        bool brokenDataFlash = false;                 // "yes" answers "DataFlash FAIL"
    };

    LoggerDevice();
    explicit LoggerDevice(Options options);

    std::string name() const override { return "logger " + options_.model; }
    void onByte(uint8_t byte) override;
    int lineBaud() const override { return baud_; }

    // Every line heard, without its carriage return.
    const std::vector<std::string>& lines() const { return lines_; }
    const std::map<std::string, std::string>& settings() const { return options_.settings; }
    std::map<std::string, std::string>& settings() { return options_.settings; }
    bool dataErased() const { return dataErased_; }
    bool stalled() const { return stalled_; }

    // A complete command line (also used by a radio link in front of the logger).
    void onLine(const std::string& line);

private:
    void answer(const std::string& text);
    void answerValue(const std::string& value) { answer("\r" + value + "\r>"); }
    std::string showAnswer() const;
    bool handleSpecial(const std::string& line);

    Options options_;
    int baud_;
    std::string line_;
    std::vector<std::string> lines_;
    bool stalled_ = false;
    bool dataErased_ = false;
};

}  // namespace vexa::sim
