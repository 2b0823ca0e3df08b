#pragma once
// Names the main loop's long passes in the log, for the benchmarks: with KAVO_LONG_PASS_MS set to a whole number
// of milliseconds, every pass of the main thread's loop (from the end of a turn's wait to the start of the next)
// that runs longer is logged with its start and end on the monotonic clock, so that a profile taken on that clock
// can be cut to the passes. Without the variable nothing is watched. Main thread only.

#include <chrono>
#include <optional>
#include <string_view>

namespace Platform {

class LongPassLog {
public:
    // Watches from now on when the environment asks for it.
    LongPassLog();
    ~LongPassLog();
    LongPassLog(const LongPassLog&) = delete;
    LongPassLog& operator=(const LongPassLog&) = delete;

    struct Source;

private:
    Source* _source = nullptr;
};

// KAVO_LONG_PASS_MS's value: a positive whole number of milliseconds, or nothing.
std::optional<std::chrono::milliseconds> parseLongPassThreshold(std::string_view text);

} // namespace Platform
