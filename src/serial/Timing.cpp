/*
 * Sleeps and reads time on the process-wide clock, so an installed clock drives every wait here;
 * long sleeps pump window messages in slices until the tick count has moved far enough.
 */
#include "serial/Timing.h"
#include "serial/Portability.h"

#include "serial/Clock.h"

int DSSleep(uint32_t ms)
{
    vexa::Clock& c = vexa::CurrentClock();
    if (ms < kPumpThresholdMs) {
        c.SleepUs(uint64_t{ms} * 1000);
        return 0;
    }
    uint32_t start = DSTickMs();
    for (;;) {
        const uint32_t now = DSTickMs();
        if (now < start)
            start = now;  // the tick count wrapped: measure from here
        const uint32_t elapsed = now - start;
        if (elapsed >= ms)
            return 0;
        c.PumpMessages(ms - elapsed);
    }
}

uint32_t DSTickMs()
{
    return static_cast<uint32_t>(vexa::CurrentClock().NowUs() / 1000);
}

long DSZoneOffsetAt(std::time_t t)
{
    std::tm utc = vexa::UtcCalendarTime(t);
    utc.tm_isdst = 0;  // read the UTC fields as local standard time
    // mktime reads the UTC fields as local standard time, so t minus its result is the standard
    // offset: at UTC+1 the fields give an instant 3600 s earlier, hence 3600.
    const std::time_t g = std::mktime(&utc);
    long offset = static_cast<long>(t - g);
    const std::tm local = vexa::LocalCalendarTime(t);
    if (local.tm_isdst > 0)
        offset += 3600;
    return offset;
}

long DSZoneOffset()
{
    return DSZoneOffsetAt(vexa::CurrentClock().WallTime());
}
