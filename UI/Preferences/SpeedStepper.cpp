#include "UI/Preferences/SpeedStepper.h"

namespace SpeedStepper {

namespace {

constexpr int64_t boundary = 1000000;
constexpr int64_t fineStep = 1000;
constexpr int64_t coarseStep = 10000;

Shown fromSlider(int64_t kilobytes)
{
    const int64_t bytes = kilobytes * 1000;
    if (bytes < boundary)
        return {bytes, fineStep, false, kilobytes, bytes};
    // Above the boundary the value keeps the coarse grid, and the next press starts from what is shown: from
    // the slider's own 1,005,000 a step down would come back to 1,000,000 and the press would be lost.
    const int64_t value = bytes == boundary ? bytes : kilobytes / 10 * coarseStep;
    return {value, coarseStep, bytes != boundary, kilobytes, value};
}

Shown fromStepper(int64_t value, int64_t increment, int64_t previous)
{
    if (previous == 0)
        previous = value;
    if (value < boundary && increment != fineStep && previous > value)
        // A coarse step down across the boundary: one fine step below where it started instead.
        value = previous - fineStep;
    if (value < boundary)
        return {value, fineStep, false, value / 1000, value};
    value = value / coarseStep * coarseStep;
    return {value, coarseStep, true, value / 1000, value};
}

} // namespace

Shown speedStep(Source source, int64_t value, int64_t increment, int64_t previous)
{
    return source == Source::slider ? fromSlider(value) : fromStepper(value, increment, previous);
}

} // namespace SpeedStepper
