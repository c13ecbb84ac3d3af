#pragma once
// Log lines of the device command layer go out under the port's name. Device text is always an
// argument of the format, never the format.

#include "serial/VexaLog.h"

#define NIMBO_LOG(level, ...)                                       \
    do {                                                            \
        if (log_ != nullptr)                                        \
            log_->LogMessage((level), Source(), __VA_ARGS__);       \
    } while (0)

#define NIMBO_FAIL(...) NIMBO_LOG(VexaLog::kFailure, __VA_ARGS__)
#define NIMBO_NOTE(...) NIMBO_LOG(VexaLog::kVerbose, __VA_ARGS__)
