#pragma once
// The automatic limit's slider, stepper and text kept in step. The slider holds KB/s (thousands of bytes); the
// stepper and its text hold bytes per second, stepping by 1,000 below 1,000,000 and by 10,000 from there, so a
// step across that boundary lands on the other side's grid (down from 1,000,000 gives 999,000, not 990,000).

#include <cstdint>

namespace SpeedStepper {

enum class Source { slider, stepper };

struct Shown {
    int64_t value = 0; // bytes per second: the stepper's value and the text's
    int64_t increment = 0; // the stepper's step
    bool showDecimal = false;
    int64_t slider = 0; // KB/s
    int64_t previous = 0; // what the next stepper press is compared with
};

// `value` is the slider's KB/s or the stepper's bytes per second after the press; `increment` the stepper's
// step before it; `previous` the last value shown (0 before the first).
Shown speedStep(Source source, int64_t value, int64_t increment, int64_t previous);

} // namespace SpeedStepper
