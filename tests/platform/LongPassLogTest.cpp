// The benchmarks' log of the main loop's long passes: asked for by KAVO_LONG_PASS_MS, each pass over it logged with
// its bounds on the monotonic clock and what the thread did in it, and each shot of a short timer later than it; a
// value that is no positive whole number is refused.
#include "Platform/LongPassLog.h"
#include "Platform/MainThread.h"
#include "support/QtEventLoop.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(LongPassLog, ReadsTheThresholdAsPositiveWholeMilliseconds)
{
    const struct {
        std::string text;
        std::optional<std::chrono::milliseconds> threshold;
    } cases[] = {
        {"50", 50ms},           {"1", 1ms},
        {"0", std::nullopt},    {"-5", std::nullopt},
        {"", std::nullopt},     {"2.5", std::nullopt},
        {"50ms", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Platform::parseLongPassThreshold(c.text), c.threshold);
    }
}

QStringList logged(const char* threshold, std::chrono::milliseconds work)
{
    static QStringList lines;
    lines.clear();
    TestSupport::application();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines.append(text); });
    if (threshold)
        setenv("KAVO_LONG_PASS_MS", threshold, 1);
    {
        const Platform::LongPassLog passes;
        // The timer's first shot only sets its clock: the work comes after it (a later timer fires after it).
        bool shot = false;
        QTimer::singleShot(25ms, [&] { shot = true; });
        TestSupport::runLoopUntil([&] { return shot; });
        bool done = false;
        Platform::MainThread::dispatch([&] {
            std::this_thread::sleep_for(work);
            done = true;
        });
        // The pass after the long one closes it.
        bool after = false;
        TestSupport::runLoopUntil([&] { return done; });
        Platform::MainThread::dispatch([&] { after = true; });
        TestSupport::runLoopUntil([&] { return after; });
    }
    unsetenv("KAVO_LONG_PASS_MS");
    qInstallMessageHandler(previous);
    return lines.filter(QRegularExpression("^(long pass|late timer): "));
}

TEST(LongPassLog, LogsAPassOverTheThresholdWithItsBoundsOnlyWhenAsked)
{
    const QStringList asked = logged("5", 30ms);
    const QStringList passes = asked.filter(QRegularExpression("^long pass: "));
    ASSERT_FALSE(passes.isEmpty()) << asked.join('\n').toStdString();
    // The longest: on a busy machine a pass around the work may run over the threshold too.
    const QRegularExpression pass(
        R"(long pass: ([0-9.]+) ms, monotonic ([0-9.]+)-([0-9.]+) s, [0-9.]+ ms on the CPU, [0-9]+ waits, [0-9]+ turns lost)");
    QRegularExpressionMatch bounds;
    for (const QString& line : passes) {
        const QRegularExpressionMatch match = pass.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        if (!bounds.hasMatch() || match.captured(1).toDouble() > bounds.captured(1).toDouble())
            bounds = match;
    }
    EXPECT_GE(bounds.captured(1).toDouble(), 30.0);
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_LE(bounds.captured(2).toDouble() + 0.030, bounds.captured(3).toDouble());
    EXPECT_LE(bounds.captured(3).toDouble(), now);

    // The timer due in the long pass came late by more than the threshold, its lateness the span of its bounds.
    const QStringList late = asked.filter(QRegularExpression("^late timer: "));
    ASSERT_FALSE(late.isEmpty()) << asked.join('\n').toStdString();
    const QRegularExpressionMatch shot =
        QRegularExpression(R"(late timer: ([0-9.]+) ms, monotonic ([0-9.]+)-([0-9.]+) s)").match(late.front());
    ASSERT_TRUE(shot.hasMatch()) << late.front().toStdString();
    EXPECT_GT(shot.captured(1).toDouble(), 5.0);
    EXPECT_NEAR(shot.captured(3).toDouble() - shot.captured(2).toDouble(), shot.captured(1).toDouble() / 1000, 0.001);

    for (const char* threshold : {static_cast<const char*>(nullptr), "0", "soon"}) {
        SCOPED_TRACE(threshold ? threshold : "unset");
        EXPECT_TRUE(logged(threshold, 30ms).isEmpty());
    }
}

} // namespace
