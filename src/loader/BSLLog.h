#pragma once
// Log lines of the loader host's own source files: every message carries the source "VexaBSL".
// File names and device text go in as arguments, never as the format.

#include "serial/VexaLog.h"

namespace vexa::bsl {
inline constexpr const char kLogSource[] = "VexaBSL";
}

#define BSL_LOG(level, ...)                                              \
    do {                                                                 \
        if (log_ != nullptr)                                             \
            log_->LogMessage((level), vexa::bsl::kLogSource, __VA_ARGS__); \
    } while (0)
