/*
 * Simulates an SDI-12 sensor's text commands and its hand-off to a resident loader. command
 * filters by form and address, then lets the intercept hook or the Behaviour option override, and
 * answer matches the remaining body against the command table, with write storing a value and
 * replying "OK". "B" creates a fresh LoaderDevice, and while it runs no command gets a reply.
 * runningLoader notices when the loader has reached its application and calls comeUpAfterUpdate,
 * which restores factory values if the loader restarted the sensor.
 */
#include "sim/sdi12/Sdi12Sensor.h"

#include <cstdio>

namespace vexa::sim::sdi12 {

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// SDI-12 addresses are a digit or a letter of either case.
bool isAddress(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

Sdi12Sensor::Sdi12Sensor() : Sdi12Sensor(Options{}) {}

Sdi12Sensor::Sdi12Sensor(Options options) : options_(std::move(options)) {}

std::string Sdi12Sensor::reply(const std::string& text) const
{
    // E.g. address '0' and "OK" give "0OK\r\n".
    return std::string(1, options_.address) + text + "\r\n";
}

std::string Sdi12Sensor::identification() const
{
    char version[8];
    // The version is taken modulo 1000 and zero-padded: 356 gives "356", 42 gives "042", 1410
    // gives "410".
    std::snprintf(version, sizeof version, "%03d", options_.version % 1000);
    return "13" + options_.vendor + options_.model + version + options_.idTail;
}

LoaderDevice* Sdi12Sensor::runningLoader()
{
    if (!inLoader_ || loader_ == nullptr)
        return nullptr;
    // A call that only asks still changes state: a loader found in its application ends the loader
    // run, and nullptr is returned.
    if (loader_->state() == LoaderDevice::State::Application) {
        comeUpAfterUpdate();
        return nullptr;
    }
    return loader_.get();
}

void Sdi12Sensor::comeUpAfterUpdate()
{
    inLoader_ = false;
    // Only a restart count differing from restartsSeen_ counts as new code; leaving the loader
    // without a restart keeps address, serial number and calibrations. Storing the count keeps a
    // later call from resetting again.
    if (loader_ == nullptr || loader_->restarts() == restartsSeen_)
        return;
    // New code and an erased information memory: the factory state.
    restartsSeen_ = loader_->restarts();
    options_.address = '0';
    options_.serialNumber.clear();
    options_.x4.clear();
    options_.xa.clear();
    // Xg stays present but empty, so "Xg" then answers with the address and a space, not "ERROR".
    if (options_.xg)
        options_.xg = std::string();
    if (options_.versionAfterUpdate != 0)
        options_.version = options_.versionAfterUpdate;
}

void Sdi12Sensor::reset()
{
    // Only a loader still waiting for a connection gives way; one in any other state keeps
    // running.
    if (inLoader_ && loader_ != nullptr && loader_->state() == LoaderDevice::State::LoaderWaiting)
        inLoader_ = false;
}

void Sdi12Sensor::startLoader()
{
    LoaderDevice::Options o;
    o.loaderVersion = options_.loaderVersion;
    o.startIn = LoaderDevice::State::LoaderWaiting;
    auto next = std::make_unique<LoaderDevice>(o);
    // The previous run's flash is copied from offset 0, so a second "?B!" starts from what the
    // last run wrote.
    if (loader_ != nullptr)
        next->programFlash(0, loader_->flash());  // the flash is the sensor's, not the loader run's
    loader_ = std::move(next);
    // Compared later against this new loader's restart count.
    restartsSeen_ = 0;
    inLoader_ = true;
}

std::optional<std::string> Sdi12Sensor::command(const std::string& text)
{
    commands_.push_back(text);
    // Recorded before any filter, so commands with a wrong address or no reply show up too.
    if (runningLoader() != nullptr)
        return std::nullopt;  // the application does not run
    if (text.size() < 2 || text.back() != '!')
        return std::nullopt;
    if (text[0] != '?' && text[0] != options_.address)
        return std::nullopt;
    // The address and the "!" are stripped: "0X9 z!" gives "X9 z".
    const std::string body = text.substr(1, text.size() - 2);
    if (intercept) {
        if (std::optional<std::string> r = intercept(body)) {
            // An intercept returning nothing leaves the normal handling in place; any other string
            // is returned verbatim, without address or "\r\n" added.
            if (r->empty())
                return std::nullopt;
            return *r;
        }
    }
    switch (options_.behaviour) {
    case Behaviour::Silent:
        return std::nullopt;
    case Behaviour::QueryOnly:
        // Only an empty body, as in "?!" or "0!", gets the address back.
        return body.empty() ? std::optional<std::string>(reply("")) : std::nullopt;
    case Behaviour::X8Silent:
        if (body == "X8")
            return std::nullopt;
        break;
    case Behaviour::Normal:
        break;
    }
    return answer(body);
}

std::optional<std::string> Sdi12Sensor::write(const std::string& value, std::string& field)
{
    field = value;
    return reply("OK");
}

std::optional<std::string> Sdi12Sensor::answer(const std::string& body)
{
    if (body.empty())
        return reply("");
    if (body == "I")
        return reply(identification());
    // options_ changes before reply, so the reply already carries the new address: "0A1!" gives
    // "1\r\n".
    if (body.size() == 2 && body[0] == 'A' && isAddress(body[1])) {
        options_.address = body[1];
        return reply("");
    }
    if (body == "X8")
        return reply(" " + options_.type);
    // "X9 " with nothing after it matches no command and gets no reply.
    if (startsWith(body, "X9 ") && body.size() > 3)
        return write(body.substr(3), options_.type);
    if (body == "X#")
        return reply(options_.serialNumber.empty() ? "" : " " + options_.serialNumber);
    // The exact read is tested first; any text after "X#" is stored as is, a leading space
    // included.
    if (startsWith(body, "X#"))
        return write(body.substr(2), options_.serialNumber);
    if (body == "X4")
        return reply(" " + options_.x4);
    if (startsWith(body, "X5"))
        return write(body.substr(2), options_.x4);
    if (body == "Xa")
        return reply(options_.xa.empty() ? "" : " " + options_.xa);
    if (startsWith(body, "Xb"))
        return write(body.substr(2), options_.xa);
    if (body == "Xg")
        return options_.xg ? reply(" " + *options_.xg) : reply("ERROR");
    if (startsWith(body, "Xg")) {
        // Writing creates an Xg where there was none.
        options_.xg = std::string();
        return write(body.substr(2), *options_.xg);
    }
    if (body == "B") {
        if (!options_.hasLoader)
            return reply("No BSL");
        startLoader();
        return reply("");
    }
    if (body == "post")
        return reply(options_.codeCorrupt ? "Code Corrupt" : "Code Good");
    // Unmatched bodies get no reply, as do "I"-like commands with extra text.
    return std::nullopt;  // not a command of this sensor
}

}  // namespace vexa::sim::sdi12
