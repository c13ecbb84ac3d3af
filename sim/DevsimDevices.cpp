#include "DevsimDevices.h"

#include "DevsimEchoDevice.h"
#include "LoaderDevice.h"

namespace vexa::sim {

namespace {

using Boot = LoaderDevice::BootAnswer;
using State = LoaderDevice::State;

template <Boot answer, State startIn>
std::unique_ptr<SimDevice> makeLoader(const DevsimSettings& settings)
{
    LoaderDevice::Options options;
    options.loaderVersion = settings.loaderVersion;
    options.bootAnswer = answer;
    options.startIn = startIn;
    return std::make_unique<LoaderDevice>(options);
}

std::unique_ptr<SimDevice> makeEcho(const DevsimSettings&)
{
    return std::make_unique<EchoDevice>();
}

// name               help                                                                   factory
constexpr DevsimDevice kDevices[] = {
    {"loader", "application firmware with a working loader (\"boot TURV\" answered OK)",
     makeLoader<Boot::Ok, State::Application>},
    {"loader-missing", "application firmware without a loader (answers \"VexaBSL MISSING\")",
     makeLoader<Boot::Missing, State::Application>},
    {"loader-error", "application firmware that refuses to start its loader (answers \"ERROR\")",
     makeLoader<Boot::Error, State::Application>},
    {"loader-silent", "application firmware that never answers \"boot TURV\"",
     makeLoader<Boot::Silent, State::Application>},
    {"loader-running", "a device left in its connected loader (an interrupted update)",
     makeLoader<Boot::Ok, State::LoaderConnected>},
    {"loader-waiting", "a device whose loader waits for a connection (shows \"$\")",
     makeLoader<Boot::Ok, State::LoaderWaiting>},
    {"echo", "says back every line it hears, at once, at any rate", makeEcho},
};

}  // namespace

std::span<const DevsimDevice> devsimDevices()
{
    return kDevices;
}

const DevsimDevice* findDevsimDevice(std::string_view name)
{
    for (const DevsimDevice& d : kDevices)
        if (d.name == name)
            return &d;
    return nullptr;
}

}  // namespace vexa::sim
