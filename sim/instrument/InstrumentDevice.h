#pragma once
// An instrument of the maker: application firmware that speaks the device command protocol, beside
// the resident loader of every such device (so the same model goes through a whole update).
//
// Its settings are a table of option to value: "get -x" answers "\r<value>\r>", "set -x VALUE"
// stores it and answers "\rOK\r>"; an option the table lacks is "Unsupported". Numbered options
// keep their number ("get -cal 3", "set -cal 3 TEXT"). Record lists ("user", "eqn"): "get -user"
// tells the count, "get -user N" one record, "set -user N TEXT" writes one, "reset -users" and
// "reset -eqn" empty them. Also: "get -ver", "get -batt", "post" and "post -init" (the self-test),
// "set -sec N" (the clock in device seconds), "yes" (confirms the data erase), "set -sensor 0".
//
// When its loader has written new code and restarted it, the device comes up as new: every setting
// at its factory value ("0", no serial number), no records, logged out, running the new version;
// its self-test reports corrupt code when the loader was made to write what flash cannot hold.
//
// A type with the access-code flag answers settings commands only after "login *5970", with "OK"
// or, as older firmware does, with the code's digits; "logout" closes them again.

#include "sim/LoaderDevice.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexa::sim {

class InstrumentDevice : public LoaderDevice {
public:
    enum class SelfTest { Good, Corrupt, Garbled };
    enum class LoginAnswer { Ok, CodeDigits, Silent };

    struct Options {
        uint8_t typeCode = 22;
        std::string version = "2.14";
        std::map<std::string, std::string> settings;  // "-sn" -> "LZR10234"
        std::vector<std::string> users;
        std::vector<std::string> equations;
        int battery = 85;  // percent
        bool accessCode = false;
        LoginAnswer loginAnswer = LoginAnswer::Ok;
        SelfTest selfTest = SelfTest::Good;
        bool brokenDataFlash = false;
        bool recordCountFails = false;  // "get -user" / "get -eqn" answered "ERROR"
        // Firmware that drops a setting: "set" of this option answers "OK" but keeps the old value.
        std::string ignoredSet;
        // The version the device runs once its loader has written new code; empty: unchanged.
        std::string versionAfterUpdate;
        LoaderDevice::Options loader{};
    };

    explicit InstrumentDevice(Options options);

    std::string name() const override;

    const Options& options() const { return options_; }
    std::map<std::string, std::string>& settings() { return options_.settings; }
    const std::map<std::string, std::string>& settings() const { return options_.settings; }
    std::vector<std::string>& users() { return options_.users; }
    std::vector<std::string>& equations() { return options_.equations; }
    const std::vector<std::string>& users() const { return options_.users; }
    const std::vector<std::string>& equations() const { return options_.equations; }
    void setSelfTest(SelfTest s) { options_.selfTest = s; }
    bool loggedIn() const { return loggedIn_; }
    bool dataErased() const { return dataErased_; }
    // The clock as last set with "set -sec"; -1 before.
    long long seconds() const { return seconds_; }
    // Every application line heard, without its carriage return.
    const std::vector<std::string>& lines() const { return lines_; }

    // What the user's settings amount to: options, records and equations (tests compare it before
    // and after an update).
    struct Snapshot {
        std::map<std::string, std::string> settings;
        std::vector<std::string> users;
        std::vector<std::string> equations;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const { return {options_.settings, options_.users, options_.equations}; }

protected:
    bool onApplicationLine(const std::string& line) override;
    void onApplicationStart() override;

private:
    void answer(const std::string& text);
    void answerValue(const std::string& value) { answer("\r" + value + "\r>"); }
    bool recordCommand(const std::string& line);
    bool settingCommand(const std::string& line);
    bool open() const { return !options_.accessCode || loggedIn_; }

    Options options_;
    bool loggedIn_ = false;
    bool dataErased_ = false;
    long long seconds_ = -1;
    std::vector<std::string> lines_;
};

}  // namespace vexa::sim
