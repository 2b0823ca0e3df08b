// The rate a task shows from the engine's reports: steady at a steady rate whose reads do not divide the report
// period, at once at a start, down to nothing once the bytes stop.
#include "App/Speed/ShownRate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using Clock = ShownRate::Clock;

constexpr int64_t readSize = 128 * 1024;
// 300 KiB/s: two or three whole reads a second.
constexpr int64_t steadyRate = 307200;

struct Report {
    Clock::duration at;
    int64_t bytes;
};

// The bytes of whole reads of `readSize` at `rate` that arrived by each of `count` reports `period` apart.
std::vector<Report> wholeReads(int count, Clock::duration period, int64_t rate, Clock::duration from = {})
{
    std::vector<Report> reports;
    int64_t reported = 0;
    for (int i = 1; i <= count; ++i) {
        const double seconds = std::chrono::duration<double>(period * i).count();
        const int64_t arrived = int64_t(double(rate) * seconds) / readSize * readSize;
        reports.push_back({from + period * i, arrived - reported});
        reported = arrived;
    }
    return reports;
}

std::vector<Report> nothing(int count, Clock::duration from)
{
    std::vector<Report> reports;
    for (int i = 1; i <= count; ++i)
        reports.push_back({from + 1s * i, 0});
    return reports;
}

std::vector<Report> operator+(std::vector<Report> a, const std::vector<Report>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ShownRate, ReportPatterns)
{
    struct Case {
        const char* name;
        std::vector<Report> reports;
        // The shown rate after each report, checked from report `from` on.
        size_t from;
        int64_t least;
        int64_t most;
    };
    const Case cases[] = {
        // Reports every second saw 262,144 or 393,216 bytes: shown as 262.14 and 393.22 KB/s.
        {"steady, reports each second", wholeReads(60, 1s, steadyRate), 10, steadyRate * 95 / 100,
         steadyRate * 105 / 100},
        {"steady, a late report timer", wholeReads(60, 1100ms, steadyRate), 10, steadyRate * 95 / 100,
         steadyRate * 105 / 100},
        {"a start shows its first second at once", {{1s, 100000}}, 0, 100000, 100000},
        {"a start, then its second second", {{1s, 100000}, {2s, 300000}}, 1, 300000, 300000},
        {"reports reaching the main thread together", {{1s, 300000}, {1s, 300000}, {1s, 300000}}, 1, 0, 600000},
        {"the bytes stop", wholeReads(20, 1s, steadyRate) + nothing(11, 20s), 30, 0, 0},
        {"a new run after a long pause", {{1s, 900000}, {2s, 900000}, {60s, 100000}, {61s, 100000}}, 2, 100000, 100000},
    };
    const Clock::time_point start{1h};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownRate rate;
        for (size_t i = 0; i < c.reports.size(); ++i) {
            SCOPED_TRACE(i);
            const int64_t shown = rate.add(start + c.reports[i].at, c.reports[i].bytes);
            EXPECT_GE(shown, 0);
            if (i >= c.from) {
                EXPECT_GE(shown, c.least);
                EXPECT_LE(shown, c.most);
            }
        }
    }
}

} // namespace
} // namespace AppTests
