#pragma once
// Log lines of the instrument protocol go out under "Vexa_protocol". Device and file text is always
// an argument of the format, never the format.

#include "serial/VexaLog.h"

inline constexpr const char* kInstrumentSource = "Vexa_protocol";

#define VP_LOG(level, ...)                                                   \
    do {                                                                     \
        if (log_ != nullptr)                                                 \
            log_->LogMessage((level), kInstrumentSource, __VA_ARGS__);       \
    } while (0)

#define VP_FAIL(...) VP_LOG(VexaLog::kFailure, __VA_ARGS__)
#define VP_PROGRESS(...) VP_LOG(VexaLog::kProgress, __VA_ARGS__)
#define VP_VERBOSE(...) VP_LOG(VexaLog::kVerbose, __VA_ARGS__)
