#pragma once
// The download rate a task shows (its row, the compact window, the bandwidth window): the bytes of the engine's
// reports over the last ten seconds, divided by the time those reports cover. A report's bytes come in whole
// reads, so a rate taken over one report period swings by a read a period (two or three 128 KiB reads a second
// show 262 or 393 KB/s for a steady 307); over ten periods the swing is a tenth of that. The clock is passed in.
// One per running task; main thread only.

#include <chrono>
#include <cstdint>
#include <deque>

class ShownRate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration window = std::chrono::seconds(10);
    // The engine's report period: the span of a report whose start is unknown, as a run's first.
    static constexpr Clock::duration reportPeriod = std::chrono::seconds(1);

    // A report at `at` of the bytes since the one before; answers the rate to show, in bytes per second.
    int64_t add(Clock::time_point at, int64_t bytes);

private:
    struct Report {
        Clock::time_point at;
        int64_t bytes;
    };
    // The first report marks where the window begins; the bytes counted are those of the reports after it.
    std::deque<Report> _reports;
    int64_t _bytesAfterFirst = 0;
};
