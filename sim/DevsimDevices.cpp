/*
 * Holds the fixed table of device kinds vexabsl-devsim can serve and looks rows up by name. Each
 * row pairs a name and a help line with a factory that takes the command-line settings and returns
 * a fresh device. The loader rows share one template whose arguments fix the boot answer and the
 * starting state. The logger, instrument and comm-device rows call factories from their own
 * modules. devsimDevices hands out the whole table, and findDevsimDevice picks one row from it.
 */
#include "sim/DevsimDevices.h"

#include "sim/DevsimEchoDevice.h"
#include "sim/DevsimNoiseDevice.h"
#include "sim/instrument/InstrumentDevsim.h"
#include "sim/LoaderDevice.h"
#include "sim/logger/LoggerDevsim.h"
#include "sim/sdi12/Sdi12Devsim.h"

namespace vexa::sim {

namespace {

using Boot = LoaderDevice::BootAnswer;
using State = LoaderDevice::State;

// Each instantiation is a distinct plain function, so it fits the table's function-pointer column.
// The boot answer and start state come from the template arguments. Of the settings only
// loaderVersion is used, so the application rate and the delays keep their Options defaults.
template <Boot answer, State startIn>
std::unique_ptr<SimDevice> makeLoader(const DevsimSettings& settings)
{
    LoaderDevice::Options options;
    options.loaderVersion = settings.loaderVersion;
    options.bootAnswer = answer;
    options.startIn = startIn;
    return std::make_unique<LoaderDevice>(options);
}

// Settings are ignored: the echo device is built with baud 0, so it follows the computer's rate.
std::unique_ptr<SimDevice> makeEcho(const DevsimSettings&)
{
    return std::make_unique<EchoDevice>();
}

// Settings are ignored, and every noise device starts from the same seed, so the same lines give
// the same noise.
std::unique_ptr<SimDevice> makeNoise(const DevsimSettings&)
{
    return std::make_unique<NoiseDevice>();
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
    {"noise", "answers every line with noise: binary and printable bytes, stray prompts", makeNoise},
    {"logger-zr30", "a Zr30 logger, firmware 2.14 (\"set -baud\" changes its rate, as every current logger)",
     loggers::makeZr30},
    {"logger-zr30-104", "a Zr30 logger, firmware 1.04 (below every capability threshold)", loggers::makeZr30Early},
    {"logger-zr30-118", "a Zr30 logger, firmware 1.18 (between the thresholds)", loggers::makeZr30Mid},
    {"logger-qt7", "a qT7 logger", loggers::makeQT7},
    {"logger-wlx9", "a WLX9 logger", loggers::makeWLX9},
    {"logger-zr3b", "a Zr3b logger", loggers::makeZr3b},
    {"logger-tarnbox", "a Tarnbox logger", loggers::makeTarnbox},
    {"logger-zr3-old", "a first-generation Zr3 with old firmware (no \"get -ver\", answers \"show\")",
     loggers::makeOldZr3},
    {"logger-radio", "a Zr30 asleep behind a radio link (wake sequence, \"query\", \"login NAME\", \"logout\")",
     loggers::makeRadioLogger},
    {"radio-modem", "the radio modem alone, in AT command mode after \"+++\"", loggers::makeRadioModem},
    {"logger-relay", "a relay that echoes every command", loggers::makeRelay},
    {"logger-help", "a device that answers every command with \"?\" help lines", loggers::makeHelpLogger},
    {"logger-blank", "an uninitialised logger: its name read gets carriage return, carriage return, \">\"",
     loggers::makeUninitialisedLogger},
    {"logger-stalls", "a logger that stops answering mid-read until it is logged in afresh",
     loggers::makeStallingLogger},
    {"hy8lzr", "a Hygrel 8 LZR, firmware 2.13, with its settings, records and resident loader",
     instruments::makeHy8lzr},
    {"hy8lzr-in-loader", "a Hygrel 8 LZR an interrupted update left in its loader, its settings erased",
     instruments::makeHy8lzrInLoader},
    {"instrument", "any instrument type by model word: --model WORD[:VERSION] (default HY8LZR:2.13)",
     instruments::makeDevsimInstrument},
    {"commdev", "a NIMBO comm device or Readix with an SDI-12 sensor: --model [nimbo:|readix:]SENSOR",
     sdi12::makeDevsimCommDevice},
};

}  // namespace

// The span covers the whole table in declaration order and points at static storage, so it stays
// valid for the program's life.
std::span<const DevsimDevice> devsimDevices()
{
    return kDevices;
}

// Compares exactly, row by row, so if two rows shared a name the earlier one would win. The result
// points into the static table.
const DevsimDevice* findDevsimDevice(std::string_view name)
{
    for (const DevsimDevice& d : kDevices)
        if (d.name == name)
            return &d;
    return nullptr;
}

}  // namespace vexa::sim
