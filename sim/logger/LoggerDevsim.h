#pragma once
// The loggers vexabsl-devsim can serve: one factory per row of its device table.

#include "sim/DevsimDevices.h"

#include <memory>

namespace vexa::sim::loggers {

std::unique_ptr<SimDevice> makeZr30(const DevsimSettings&);        // 2.14: every capability up to 2.02
std::unique_ptr<SimDevice> makeZr30Early(const DevsimSettings&);   // 1.04: below the first threshold
std::unique_ptr<SimDevice> makeZr30Mid(const DevsimSettings&);     // 1.18: between the thresholds
std::unique_ptr<SimDevice> makeQT7(const DevsimSettings&);
std::unique_ptr<SimDevice> makeWLX9(const DevsimSettings&);
std::unique_ptr<SimDevice> makeZr3b(const DevsimSettings&);
std::unique_ptr<SimDevice> makeTarnbox(const DevsimSettings&);
std::unique_ptr<SimDevice> makeOldZr3(const DevsimSettings&);
std::unique_ptr<SimDevice> makeRadioLogger(const DevsimSettings&);  // asleep behind a radio link
std::unique_ptr<SimDevice> makeRadioModem(const DevsimSettings&);   // the modem, nobody at the far end
std::unique_ptr<SimDevice> makeRelay(const DevsimSettings&);
std::unique_ptr<SimDevice> makeHelpLogger(const DevsimSettings&);
std::unique_ptr<SimDevice> makeUninitialisedLogger(const DevsimSettings&);
std::unique_ptr<SimDevice> makeStallingLogger(const DevsimSettings&);

}  // namespace vexa::sim::loggers
