/*
 * Builds the instrument devices the simulator serves from profile Options, with make() laying the
 * run's settings over a profile before it constructs the InstrumentDevice.
 */
#include "sim/instrument/InstrumentDevsim.h"

#include "devicetypes/DeviceTypes.h"
#include "sim/instrument/InstrumentProfiles.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vexa::sim::instruments {

namespace {

std::unique_ptr<SimDevice> make(InstrumentDevice::Options options, const DevsimSettings& settings)
{
    // Run settings are applied last: an instrumentSettings entry replaces the profile's value or
    // adds an option the profile lacked, and a baud of 0 or less keeps the loader's own rate.
    options.loader.loaderVersion = settings.loaderVersion;
    if (settings.applicationBaud > 0)
        options.loader.applicationBaud = settings.applicationBaud;
    for (const auto& [option, value] : settings.instrumentSettings)
        options.settings[option] = value;
    return std::make_unique<InstrumentDevice>(std::move(options));
}

}  // namespace

std::unique_ptr<SimDevice> makeHy8lzr(const DevsimSettings& settings)
{
    return make(hy8lzr(), settings);
}

std::unique_ptr<SimDevice> makeHy8lzrInLoader(const DevsimSettings& settings)
{
    InstrumentDevice::Options options = hy8lzr();
    options.loader.startIn = LoaderDevice::State::LoaderConnected;
    // This is the factory state after a rewrite: the serial number is empty and every other
    // setting is "0".
    for (auto& [option, value] : options.settings)
        value = option == "-sn" ? std::string() : std::string("0");
    options.users.clear();
    options.equations.clear();
    return make(std::move(options), settings);
}

std::unique_ptr<SimDevice> makeDevsimInstrument(const DevsimSettings& settings)
{
    const char* env = std::getenv(kInstrumentChoiceVariable);
    const bool named = !settings.model.empty();
    // The model setting wins over the environment variable. "hy8lzr:2.12" gives the word "HY8LZR"
    // and the version "2.12"; with no colon the version is empty, so the profile's default
    // applies.
    std::string choice = named ? settings.model : env != nullptr ? env : "HY8LZR:2.13";
    const std::size_t colon = choice.find(':');
    std::string word = choice.substr(0, colon);
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string version = colon == std::string::npos ? std::string() : choice.substr(colon + 1);
    uint8_t code = vexa::DeviceTypeForModelWord(word);
    // A code of 0 means no match. A model named in the settings fails with nullptr, while a choice
    // taken from the environment or the default falls back to the hy8lzr() profile.
    if (code == 0 && named) {
        std::fprintf(stderr, "vexabsl-devsim: no instrument \"%s\"\n", word.c_str());
        return nullptr;
    }
    if (code == 0) {
        std::fprintf(stderr, "vexabsl-devsim: no instrument \"%s\", serving a Hygrel 8 LZR\n", word.c_str());
        code = vexa::kHygrel8LzrType;
    }
    return make(code == vexa::kHygrel8LzrType ? hy8lzr(version.empty() ? "2.13" : version) : instrumentOf(code, version),
                settings);
}

}  // namespace vexa::sim::instruments
