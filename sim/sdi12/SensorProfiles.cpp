/*
 * Defines the table of named sensor profiles the simulators offer; each row pairs a name and a
 * help text with a factory returning Sdi12Sensor::Options. Every factory starts from sensorOf,
 * which sets type, model word and version over the defaults together with the standard X4
 * calibration, then changes the few fields that set that kind apart. findSensorProfile searches
 * the same table that sensorProfiles exposes, exact name by name.
 */
#include "sim/sdi12/SensorProfiles.h"

namespace vexa::sim::sdi12 {

namespace {

using Options = Sdi12Sensor::Options;
using Behaviour = Sdi12Sensor::Behaviour;

// Calibrations as sensors report them.
constexpr const char* kX4 = "1.25 -1 0.5 -1";
constexpr const char* kX4Old = "2.5 100.0 900.0 0 12.0 14.0 0 0 7.5";  // nine numbers
constexpr const char* kXa = "1 1.41002 2.02007 2.55310 2.9911";
constexpr const char* kXaOldDefault = "1 1.44832 1.91683 2.35961 2.991";

Options mx7200()
{
    // The type is "]", so "?X8!" answers with the address followed by " ]".
    Options o = sensorOf("]", "MX7200", 410);
    o.x4 = "0.998 1.002 0.01";
    o.xg = "4 0.25 0.5 0.75";
    o.versionAfterUpdate = 420;  // the image the sensor updater carries
    return o;
}

Options rg8()
{
    Options o = sensorOf("^", "RG-8  ", 212);
    // With X4 cleared, "X4" answers only the address and a space.
    o.x4.clear();
    return o;
}

// Q7E and Q7M: below 356 without an Xa of their own, 356..399 with the old default, from 400 their own.
template <char type, int version>
Options q7()
{
    Options o = sensorOf(std::string(1, type), type == 'z' ? "Q7E   " : "Q7M   ", version);
    // E.g. q7<'z', 380> gives model "Q7E   " with the old default Xa, 350 gives an empty Xa (so
    // "Xa" answers the address alone), and 420 gives kXa. Any type but 'z' takes the model word
    // "Q7M   ".
    o.xa = version < 356 ? "" : version < 400 ? kXaOldDefault : kXa;
    return o;
}

Options hx3()
{
    Options o = sensorOf("w", "HX3   ", 380);
    o.xa = kXa;
    return o;
}

Options wpt4()
{
    Options o = sensorOf("y", "WPT-4 ", 362);
    o.xa = kXa;
    return o;
}

Options wpt8()
{
    Options o = sensorOf("l", "WPT-8 ", 362);
    o.xa = kXa;
    return o;
}

template <char type, int version>
Options oldX4()
{
    // Type 'u' is the DL9, any other the LVC; versions below 340 report the old nine-number X4.
    Options o = sensorOf(std::string(1, type), type == 'u' ? "DL9   " : "LVC   ", version);
    o.x4 = version < 340 ? kX4Old : "2.500 -1.250000e+02 1.250000e+00 0.000000e+00 13.0 7.5";
    return o;
}

Options numeric()
{
    // A type of several characters: "X8" answers with the address followed by " 108".
    return sensorOf("108", "WPT-8 ", 362);
}

Options x8Fails()
{
    Options o = sensorOf("}", "NB-QM ", 301);
    // Every command but "X8" is answered normally.
    o.behaviour = Behaviour::X8Silent;
    return o;
}

Options queryOnly()
{
    // The model and version are those of the default Q7E; only the behaviour differs, as in the
    // next two factories.
    Options o = sensorOf("z", "Q7E   ", 356);
    o.behaviour = Behaviour::QueryOnly;
    return o;
}

Options silent()
{
    Options o = sensorOf("z", "Q7E   ", 356);
    o.behaviour = Behaviour::Silent;
    return o;
}

Options noLoader()
{
    Options o = sensorOf("z", "Q7E   ", 356);
    // "B" then answers "No BSL" and starts no loader.
    o.hasLoader = false;
    return o;
}

// name          help                                                            factory
constexpr SensorProfile kProfiles[] = {
    {"mx7200", "MX-7200 Sensor Suite (type ']') with an Xg calibration", mx7200},
    {"rg8", "RG-8 Rain Gauge (type '^'), no calibration", rg8},
    {"q7e-350", "Q7E (type 'z') 3.50: no Xa of its own", q7<'z', 350>},
    {"q7e-380", "Q7E (type 'z') 3.80: the old Xa default", q7<'z', 380>},
    {"q7e-420", "Q7E (type 'z') 4.20: its own Xa", q7<'z', 420>},
    {"q7m-350", "Q7M (type 'x') 3.50: no Xa of its own", q7<'x', 350>},
    {"q7m-380", "Q7M (type 'x') 3.80: the old Xa default", q7<'x', 380>},
    {"q7m-420", "Q7M (type 'x') 4.20: its own Xa", q7<'x', 420>},
    {"hx3", "HX3 (type 'w') 3.80", hx3},
    {"wpt4", "WPT-4 (type 'y') 3.62, Xa must be read", wpt4},
    {"wpt8", "WPT-8 (type 'l') 3.62, reads Xa, writes no Xb", wpt8},
    {"dl9-330", "DL9 Drain Gauge (type 'u') 3.30: old X4 form", oldX4<'u', 330>},
    {"dl9-350", "DL9 Drain Gauge (type 'u') 3.50", oldX4<'u', 350>},
    {"lvc-330", "LVC (type 't') 3.30: old X4 form", oldX4<'t', 330>},
    {"numeric", "a WPT-8 that reports its type as the number 108", numeric},
    {"nbqm", "NB-QM whose \"?X8!\" fails: typed by its identification", x8Fails},
    {"query-only", "a sensor that answers only \"?!\"", queryOnly},
    {"silent", "a sensor that answers nothing", silent},
    {"no-bsl", "a Q7E without a loader (\"No BSL\")", noLoader},
};

}  // namespace

Sdi12Sensor::Options sensorOf(std::string type, std::string model, int version)
{
    Options o;
    o.type = std::move(type);
    o.model = std::move(model);
    o.version = version;
    o.x4 = kX4;
    return o;
}

std::span<const SensorProfile> sensorProfiles()
{
    // The span views the static table, so it stays valid for the whole program.
    return kProfiles;
}

const SensorProfile* findSensorProfile(std::string_view name)
{
    // Exact, case-sensitive match; the first row of that name wins.
    for (const SensorProfile& p : kProfiles)
        if (p.name == name)
            return &p;
    return nullptr;
}

}  // namespace vexa::sim::sdi12
