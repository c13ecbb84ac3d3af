#pragma once
// Timing helpers of every layer, on the process-wide clock.

#include <cstdint>
#include <ctime>

// Waits `ms` milliseconds. From 170 ms on, window messages are dispatched while waiting so the
// window stays alive during long device waits; shorter waits are plain sleeps. Returns 0.
int DSSleep(uint32_t ms);

// Milliseconds of a monotonic clock; wraps. Only differences of two readings are meaningful.
uint32_t DSTickMs();

// Seconds by which local time is ahead of UTC, daylight saving included.
long DSZoneOffset();
// The same for a given calendar time (tests).
long DSZoneOffsetAt(std::time_t t);

// Waits of this length or more dispatch window messages.
constexpr uint32_t kPumpThresholdMs = 170;
