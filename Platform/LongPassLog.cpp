#include "Platform/LongPassLog.h"

#include "Platform/LoopTurns.h"
#include "Platform/PlatformLog.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>

#include <sys/resource.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace Platform {

// The pass under way: it began when the loop's wait ended.
struct LongPassLog::Pass {
    std::chrono::steady_clock::duration threshold;
    std::chrono::steady_clock::time_point waitEnded;
    // The main thread's use when the pass began: a pass is long for its work or for the thread's waits (for a
    // lock, a disk) or for its turns lost to other threads; the log says which.
    rusage usage;
    bool waited = false;
};

namespace {

// Seconds on CLOCK_MONOTONIC, the clock `perf record -k CLOCK_MONOTONIC` stamps its samples with.
double monotonicSeconds(std::chrono::steady_clock::time_point point)
{
    return std::chrono::duration<double>(point.time_since_epoch()).count();
}

double milliseconds(const timeval& time)
{
    return double(time.tv_sec) * 1000.0 + double(time.tv_usec) / 1000.0;
}

rusage threadUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

void passBegan(LongPassLog::Pass& pass)
{
    pass.waitEnded = std::chrono::steady_clock::now();
    pass.usage = threadUsage();
    pass.waited = true;
}

void passEnding(LongPassLog::Pass& pass)
{
    if (pass.waited) {
        const auto now = std::chrono::steady_clock::now();
        if (now - pass.waitEnded > pass.threshold) {
            const rusage usage = threadUsage();
            const rusage& before = pass.usage;
            qCInfo(kavoPlatform).nospace()
                << "long pass: "
                << std::chrono::duration_cast<std::chrono::microseconds>(now - pass.waitEnded).count() / 1000.0
                << " ms, monotonic " << qSetRealNumberPrecision(17) << monotonicSeconds(pass.waitEnded) << "-"
                << monotonicSeconds(now) << " s, " << qSetRealNumberPrecision(6)
                << milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime) - milliseconds(before.ru_utime) -
                       milliseconds(before.ru_stime)
                << " ms on the CPU, " << usage.ru_nvcsw - before.ru_nvcsw << " waits, "
                << usage.ru_nivcsw - before.ru_nivcsw << " turns lost";
        }
    }
    pass.waited = false;
}

} // namespace

std::optional<std::chrono::milliseconds> parseLongPassThreshold(std::string_view text)
{
    int64_t milliseconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, milliseconds);
    if (text.empty() || error != std::errc() || stop != end || milliseconds <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

LongPassLog::LongPassLog()
{
    const char* text = std::getenv("KAVO_LONG_PASS_MS");
    if (!text)
        return;
    const std::optional<std::chrono::milliseconds> threshold = parseLongPassThreshold(text);
    if (!threshold) {
        qCWarning(kavoPlatform) << "KAVO_LONG_PASS_MS" << text
                                << "is no positive whole number of milliseconds; ignored";
        return;
    }
    _pass = std::make_unique<Pass>();
    _pass->threshold = *threshold;
    LoopTurns::watch({[pass = _pass.get()] { passBegan(*pass); }, [pass = _pass.get()] { passEnding(*pass); }});
    watchTimer(*threshold);
    qCInfo(kavoPlatform) << "logging the main loop's passes over" << threshold->count() << "ms";
}

void LongPassLog::watchTimer(std::chrono::milliseconds threshold)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto interval = std::chrono::milliseconds(10);
    _timer = std::make_unique<QTimer>();
    _timer->setTimerType(Qt::PreciseTimer);
    _timer->setInterval(interval);
    // The first shot waited for what ran before the loop began (the launch), not in a pass: it only sets the clock.
    QObject::connect(_timer.get(), &QTimer::timeout, [threshold, interval, due = Clock::time_point()]() mutable {
        const auto now = Clock::now();
        if (due != Clock::time_point() && now - due > threshold)
            qCInfo(kavoPlatform).nospace()
                << "late timer: " << std::chrono::duration_cast<std::chrono::microseconds>(now - due).count() / 1000.0
                << " ms, monotonic " << qSetRealNumberPrecision(17) << monotonicSeconds(due) << "-"
                << monotonicSeconds(now) << " s";
        due = now + interval;
    });
    _timer->start();
}

LongPassLog::~LongPassLog()
{
    if (_pass)
        LoopTurns::watch({});
}

} // namespace Platform
