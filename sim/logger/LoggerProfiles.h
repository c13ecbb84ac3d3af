#pragma once
// The loggers the simulators offer: the answers of each model and firmware generation.

#include "sim/logger/LoggerDevice.h"

#include <string>

namespace vexa::sim::loggers {

// The settings every logger with current firmware answers, with plausible values.
std::map<std::string, std::string> currentSettings(const std::string& name);

LoggerDevice::Options zr30(const std::string& version = "2.14");
LoggerDevice::Options qt7();
LoggerDevice::Options wlx9();
LoggerDevice::Options zr3b();
LoggerDevice::Options tarnbox();
// A first-generation Zr3 with firmware from before "get -ver".
LoggerDevice::Options oldZr3();

}  // namespace vexa::sim::loggers
