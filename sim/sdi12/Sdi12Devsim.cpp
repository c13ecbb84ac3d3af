/*
 * Builds the simulated comm device for the devsim tool from a choice text of the form
 * "[nimbo:|readix:]SENSOR". The prefix picks the device kind, the rest is looked up among the
 * sensor profiles, and the profile's options take the requested loader version.
 * makeDevsimCommDevice tries the model setting first, then the environment variable, then the
 * default choice, listing the profiles on stderr when a given name matches none.
 */
#include "sim/sdi12/Sdi12Devsim.h"

#include "sim/sdi12/CommDevice.h"
#include "sim/sdi12/SensorProfiles.h"

#include <cstdio>
#include <cstdlib>

namespace vexa::sim::sdi12 {

namespace {

constexpr const char* kDefaultChoice = "nimbo:q7e-380";

}  // namespace

bool makeCommDeviceFor(const std::string& choice, int loaderVersion, std::unique_ptr<SimDevice>& device)
{
    CommDevice::Options comm;
    std::string sensor = choice;
    // E.g. "readix:rg8" gives the reader kind reporting version "1.23" with profile "rg8"; a text
    // without a prefix is taken whole as the sensor name on the default kind.
    if (sensor.rfind("readix:", 0) == 0) {
        comm.kind = CommDevice::Kind::Readix;
        comm.version = "1.23";
        sensor.erase(0, 7);
    } else if (sensor.rfind("nimbo:", 0) == 0) {
        sensor.erase(0, 6);
    }
    const SensorProfile* profile = findSensorProfile(sensor);
    // An unknown name leaves `device` as it was.
    if (profile == nullptr)
        return false;
    Sdi12Sensor::Options options = profile->make();
    options.loaderVersion = loaderVersion;
    device = std::make_unique<CommDevice>(comm, options);
    return true;
}

std::unique_ptr<SimDevice> makeDevsimCommDevice(const DevsimSettings& settings)
{
    std::unique_ptr<SimDevice> device;
    if (!settings.model.empty()) {
        // Named on the command line: a wrong name is an error, not a quiet default.
        if (makeCommDeviceFor(settings.model, settings.loaderVersion, device))
            return device;
        std::fprintf(stderr, "vexabsl-devsim: no sensor \"%s\". Sensors:\n", settings.model.c_str());
        for (const SensorProfile& p : sensorProfiles())
            std::fprintf(stderr, "  %-12.*s %.*s\n", static_cast<int>(p.name.size()), p.name.data(),
                         static_cast<int>(p.help.size()), p.help.data());
        // A wrong model yields no device at all, unlike a wrong environment value, which falls
        // back to the default.
        return nullptr;
    }
    const char* env = std::getenv(kSensorChoiceVariable);
    if (env != nullptr && env[0] != '\0' && makeCommDeviceFor(env, settings.loaderVersion, device))
        return device;
    if (env != nullptr && env[0] != '\0') {
        std::fprintf(stderr, "vexabsl-devsim: %s=\"%s\" names no sensor; using %s. Sensors:\n", kSensorChoiceVariable,
                     env, kDefaultChoice);
        for (const SensorProfile& p : sensorProfiles())
            std::fprintf(stderr, "  %-12.*s %.*s\n", static_cast<int>(p.name.size()), p.name.data(),
                         static_cast<int>(p.help.size()), p.help.data());
    }
    // The result is not checked: the default names "q7e-380", a row of the profile table.
    makeCommDeviceFor(kDefaultChoice, settings.loaderVersion, device);
    return device;
}

}  // namespace vexa::sim::sdi12
