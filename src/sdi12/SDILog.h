#pragma once
// Log lines of the SDI-12 layer. Sensor text is always an argument of the format, never the format.

#include "serial/VexaLog.h"

#define SDI_NOTE(...)                                                        \
    do {                                                                     \
        if (log_ != nullptr)                                                 \
            log_->LogMessage(VexaLog::kVerbose, "VexaSDI12", __VA_ARGS__);   \
    } while (0)
