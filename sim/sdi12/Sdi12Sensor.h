#pragma once
// An SDI-12 digital sensor of the maker, as a comm device in front of it sees it: SDI-12 text
// commands ("?X8!", "0A1!") in, replies ended by a carriage return and line feed out, and a
// resident VexaBSL loader that "?B!" starts on the sensor's own serial line.
//
// Commands (the address is the sensor's or the wildcard "?"; others are not for this sensor):
//   a!         address                         aI!     "a13" vendor(8) model(6) version(3) tail
//   aAb!       new address b                   aX8!    type (a letter, or a number)
//   aX9 t!     set the type                    aX#!    serial number; aX#sn! sets it
//   aX4!       X4 calibration; aX5cal! sets it aXa!    Xa; aXbcal! sets it
//   aXg!       Xg ("ERROR" without one); aXgcal! sets it
//   aB!        starts the loader ("No BSL" without one)
//   apost!     code check: "Code Good" or "Code Corrupt"
// Writes are answered "aOK". After its loader has written new code and restarted it, the sensor
// comes up as new: address "0", no serial number, no calibration, and the new code's version when
// the options name it.

#include "sim/LoaderDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa::sim::sdi12 {

class Sdi12Sensor {
public:
    enum class Behaviour {
        Normal,
        X8Silent,   // never answers "?X8!" (firmware without the type command)
        QueryOnly,  // answers only "?!"
        Silent,     // answers nothing
    };

    struct Options {
        char address = '0';
        std::string vendor = "HALVERN ";  // 8 characters
        std::string model = "Q7E   ";     // 6 characters
        int version = 356;                // three digits
        int versionAfterUpdate = 0;       // what it reports once new code ran; 0: keeps `version`
        std::string idTail = "A01";       // after the version
        std::string type = "z";           // what "?X8!" reports
        std::string serialNumber = "SN40117";  // empty: none
        std::string x4 = "1.25 -1 0.5 -1";
        std::string xa;                   // empty: "?Xa!" gets the address alone
        std::optional<std::string> xg;    // none: "?Xg!" gets "ERROR"
        Behaviour behaviour = Behaviour::Normal;
        bool hasLoader = true;
        bool codeCorrupt = false;
        uint32_t answerDelayMs = 40;  // from the command's "!" to the reply on the comm device's line
        int loaderVersion = 110;
    };

    Sdi12Sensor();
    explicit Sdi12Sensor(Options options);

    // One command, "!" included. The reply (with its "\r\n"), or nothing.
    std::optional<std::string> command(const std::string& text);
    // An SDI-12 break.
    void onBreak() { ++breaks_; }

    // The loader while it runs (started, not yet back in the application), else nullptr.
    LoaderDevice* runningLoader();
    // The last loader started, also after it ended (its flash, frames and restarts).
    const LoaderDevice* lastLoader() const { return loader_.get(); }
    // A power cycle: a loader waiting for a connection gives way to the application.
    void reset();

    const Options& options() const { return options_; }
    Options& options() { return options_; }
    // Every command heard, in order.
    const std::vector<std::string>& commands() const { return commands_; }
    int breaks() const { return breaks_; }

    // Fault: returns a reply for a command (without address and "!") in place of the sensor's own;
    // an empty string is silence.
    std::function<std::optional<std::string>(const std::string& body)> intercept;

private:
    std::optional<std::string> answer(const std::string& body);
    std::optional<std::string> write(const std::string& value, std::string& field);
    std::string reply(const std::string& text) const;
    std::string identification() const;
    void startLoader();
    void comeUpAfterUpdate();

    Options options_;
    std::vector<std::string> commands_;
    int breaks_ = 0;
    std::unique_ptr<LoaderDevice> loader_;
    bool inLoader_ = false;
    int restartsSeen_ = 0;
};

}  // namespace vexa::sim::sdi12
