/*
 * Tests the sleep, tick and time-zone helpers with a VirtualClock installed through ScopedClock,
 * so no real time passes. DSSleep pumps window messages only for waits of 170 ms or more. DSTickMs
 * follows the clock in whole milliseconds. DSZoneOffsetAt follows TZ, including daylight saving.
 */
#include "serial/Clock.h"
#include "serial/Timing.h"
#include "sim/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DSSleep, ShortWaitsSleepAndLongWaitsDispatchWindowMessages)
{
    vexa::sim::VirtualClock clock;
    vexa::ScopedClock use(clock);
    DSSleep(169);
    EXPECT_EQ(clock.NowMs(), 169u);
    EXPECT_EQ(clock.pumps(), 0);
    DSSleep(170);
    EXPECT_EQ(clock.NowMs(), 339u);
    EXPECT_GE(clock.pumps(), 1);
}

TEST(DSTickMs, FollowsTheClockInMilliseconds)
{
    vexa::sim::VirtualClock clock;
    vexa::ScopedClock use(clock);
    const uint32_t start = DSTickMs();
    // 1500 µs counts as one tick, because ticks are whole milliseconds.
    clock.SleepUs(1500);
    EXPECT_EQ(DSTickMs() - start, 1u);
}

TEST(DSZoneOffset, IncludesDaylightSaving)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    EXPECT_EQ(DSZoneOffsetAt(1768478400), -5 * 3600);  // 15 January 2026
    EXPECT_EQ(DSZoneOffsetAt(1784116800), -4 * 3600);  // 15 July 2026
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(DSZoneOffsetAt(1784116800), 0);
    // Puts TZ back as it was, or removes it if it was not set, so later tests keep the process's
    // own time zone.
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
