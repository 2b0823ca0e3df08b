#pragma once
// Names the main loop's long passes in the log, for the benchmarks: with KAVO_LONG_PASS_MS set to a whole number
// of milliseconds, every pass of the main thread's loop (from the end of a turn's wait to the start of the next)
// that runs longer is logged with its start and end on the monotonic clock, so that a profile taken on that clock
// can be cut to the passes. A short timer runs beside them, and each of its shots later than the threshold is logged
// too: how late a timer in the loop comes is what the program's answers to a person wait for. Without the variable
// nothing is watched. Main thread only.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

class QTimer;

namespace Platform {

class LongPassLog {
public:
    // Watches from now on when the environment asks for it.
    LongPassLog();
    ~LongPassLog();
    LongPassLog(const LongPassLog&) = delete;
    LongPassLog& operator=(const LongPassLog&) = delete;

    struct Pass;

private:
    void watchTimer(std::chrono::milliseconds threshold);

    std::unique_ptr<Pass> _pass;
    std::unique_ptr<QTimer> _timer;
};

// KAVO_LONG_PASS_MS's value: a positive whole number of milliseconds, or nothing.
std::optional<std::chrono::milliseconds> parseLongPassThreshold(std::string_view text);

} // namespace Platform
