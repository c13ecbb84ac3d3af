#pragma once
// Log lines of the SDI-12 layer. Sensor text is always an argument of the format, never the format.
// The texts keep the maker's spelling "recieved" (and "detirmine") on purpose: logs are compared
// with the maker's own; do not correct them.

#include "serial/VexaLog.h"

#define SDI_NOTE(...)                                                        \
    do {                                                                     \
        if (log_ != nullptr)                                                 \
            log_->LogMessage(VexaLog::kVerbose, "VexaSDI12", __VA_ARGS__);   \
    } while (0)
