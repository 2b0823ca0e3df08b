/*
 * Answers now() from the platform's wall clock, keeping no state.
 */
#include "App/Clock/SystemClock.h"

#include "Platform/WallClock.h"

Platform::Date SystemClock::now() const
{
    return Platform::wallClockNow();
}
