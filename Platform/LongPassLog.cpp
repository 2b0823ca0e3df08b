#include "Platform/LongPassLog.h"

#include "Platform/PlatformLog.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>

#include <glib.h>
#include <sys/resource.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace Platform {

// A source that is never ready: GLib calls its check after every turn's wait and its prepare at the start of the
// next turn, which bound a pass.
struct LongPassLog::Source {
    GSource source;
    std::chrono::steady_clock::duration threshold;
    std::chrono::steady_clock::time_point waitEnded;
    // The main thread's use when the pass began: a pass is long for its work or for the thread's waits (for a
    // lock, a disk) or for its turns lost to other threads; the log says which.
    rusage usage;
    bool waited;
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

gboolean prepare(GSource* source, gint* timeout)
{
    auto* passes = reinterpret_cast<LongPassLog::Source*>(source);
    if (passes->waited) {
        const auto now = std::chrono::steady_clock::now();
        if (now - passes->waitEnded > passes->threshold) {
            const rusage usage = threadUsage();
            const rusage& before = passes->usage;
            qCInfo(kavoPlatform).nospace()
                << "long pass: "
                << std::chrono::duration_cast<std::chrono::microseconds>(now - passes->waitEnded).count() / 1000.0
                << " ms, monotonic " << qSetRealNumberPrecision(17) << monotonicSeconds(passes->waitEnded) << "-"
                << monotonicSeconds(now) << " s, " << qSetRealNumberPrecision(6)
                << milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime) - milliseconds(before.ru_utime) -
                       milliseconds(before.ru_stime)
                << " ms on the CPU, " << usage.ru_nvcsw - before.ru_nvcsw << " waits, "
                << usage.ru_nivcsw - before.ru_nivcsw << " turns lost";
        }
    }
    passes->waited = false;
    *timeout = -1;
    return FALSE;
}

gboolean check(GSource* source)
{
    auto* passes = reinterpret_cast<LongPassLog::Source*>(source);
    passes->waitEnded = std::chrono::steady_clock::now();
    passes->usage = threadUsage();
    passes->waited = true;
    return FALSE;
}

gboolean dispatch(GSource*, GSourceFunc, gpointer)
{
    return G_SOURCE_CONTINUE;
}

GSourceFuncs functions{prepare, check, dispatch, nullptr, nullptr, nullptr};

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
    _source = reinterpret_cast<Source*>(g_source_new(&functions, sizeof(Source)));
    _source->threshold = *threshold;
    _source->waited = false;
    // Qt's loop on the main thread is GLib's default context.
    g_source_attach(&_source->source, g_main_context_default());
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
    if (!_source)
        return;
    g_source_destroy(&_source->source);
    g_source_unref(&_source->source);
}

} // namespace Platform
