#pragma once
// Failures after which nothing more can be exchanged on the line: it heard nothing at all on any
// try, or the port is gone (-21), it hears its own commands back (-32), or a relay stands between
// (-33, writing only). Going on would only wait out every remaining command's time-out and tries.

#include "serial/StatusCodes.h"

namespace vexa::instrument {

constexpr bool StopsReading(int rc)
{
    return rc == vexa::status::kEcho || rc == vexa::status::kNoAnswer;
}

constexpr bool StopsWriting(int rc)
{
    return StopsReading(rc) || rc == vexa::status::kRelayActive;
}

}  // namespace vexa::instrument
