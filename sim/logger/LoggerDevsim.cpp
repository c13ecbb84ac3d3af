/*
 * Device factories for the simulator's logger rows. Each ignores the run settings and wraps a
 * profile from LoggerProfiles, sometimes with one fault option switched on or with a
 * RadioLinkDevice in front.
 */
#include "sim/logger/LoggerDevsim.h"

#include "sim/logger/LoggerProfiles.h"
#include "sim/logger/RadioLinkDevice.h"

namespace vexa::sim::loggers {

namespace {

std::unique_ptr<SimDevice> logger(LoggerDevice::Options options)
{
    return std::make_unique<LoggerDevice>(std::move(options));
}

}  // namespace

std::unique_ptr<SimDevice> makeZr30(const DevsimSettings&)
{
    return logger(zr30());
}

std::unique_ptr<SimDevice> makeZr30Early(const DevsimSettings&)
{
    // The same profile as makeZr30, but running an older version.
    return logger(zr30("1.04"));
}

std::unique_ptr<SimDevice> makeZr30Mid(const DevsimSettings&)
{
    return logger(zr30("1.18"));
}

std::unique_ptr<SimDevice> makeQT7(const DevsimSettings&)
{
    return logger(qt7());
}

std::unique_ptr<SimDevice> makeWLX9(const DevsimSettings&)
{
    return logger(wlx9());
}

std::unique_ptr<SimDevice> makeZr3b(const DevsimSettings&)
{
    return logger(zr3b());
}

std::unique_ptr<SimDevice> makeTarnbox(const DevsimSettings&)
{
    return logger(tarnbox());
}

std::unique_ptr<SimDevice> makeOldZr3(const DevsimSettings&)
{
    return logger(oldZr3());
}

std::unique_ptr<SimDevice> makeRadioLogger(const DevsimSettings&)
{
    RadioLinkDevice::Options options;
    options.awake = false;
    // The radio link owns the wrapped ZR30 logger and starts with awake cleared.
    return std::make_unique<RadioLinkDevice>(std::make_unique<LoggerDevice>(zr30()), options);
}

std::unique_ptr<SimDevice> makeRadioModem(const DevsimSettings&)
{
    RadioLinkDevice::Options options;
    options.loggerPresent = false;
    // The same wrapped logger, but with loggerPresent cleared instead.
    return std::make_unique<RadioLinkDevice>(std::make_unique<LoggerDevice>(zr30()), options);
}

std::unique_ptr<SimDevice> makeRelay(const DevsimSettings&)
{
    LoggerDevice::Options options = zr30();
    // Every byte is echoed back, and no command is interpreted.
    options.echoAll = true;
    return logger(options);
}

std::unique_ptr<SimDevice> makeHelpLogger(const DevsimSettings&)
{
    LoggerDevice::Options options = zr30();
    options.helpLines = true;
    return logger(options);
}

std::unique_ptr<SimDevice> makeUninitialisedLogger(const DevsimSettings&)
{
    LoggerDevice::Options options = zr30();
    // The "-i" key stays in the table with an empty value, so "get -i" gets an empty value rather
    // than Unsupported.
    options.settings["-i"] = "";
    return logger(options);
}

std::unique_ptr<SimDevice> makeStallingLogger(const DevsimSettings&)
{
    LoggerDevice::Options options = zr30();
    options.stallAfterLines = 4;
    return logger(options);
}

}  // namespace vexa::sim::loggers
