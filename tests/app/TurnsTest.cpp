// Leftover work in turns: one step a pass of the main loop, the works in the order they came, each until its step
// answers false; a work added by a step joins behind those waiting. Passes are told by a heartbeat that posts itself
// once a pass, never by the clock.
#include "App/Events/Turns.h"

#include "support/QtEventLoop.h"

#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TurnsTest, OneStepAPassTheWorksInTurnsEachUntilItIsDone)
{
    TestSupport::application();
    std::vector<std::string> steps;
    Turns turns;
    // A work of `count` steps, each noted as its name and number.
    const auto work = [&steps](std::string name, int count) {
        return [&steps, name, count, taken = 0]() mutable {
            steps.push_back(name + std::to_string(++taken));
            return taken < count;
        };
    };
    turns.add(work("a", 3));
    turns.add(work("b", 1));
    turns.add([&, c = work("c", 2), added = false]() mutable {
        if (!added)
            turns.add(work("d", 2));
        added = true;
        return c();
    });

    constexpr size_t allSteps = 8;
    // Beats on for a few passes after the last step: no step comes after a work is done.
    constexpr size_t passesAfter = 3;
    std::vector<size_t> stepsAtEachPass;
    size_t passesAfterLast = 0;
    QObject context;
    std::function<void()> beat = [&] {
        stepsAtEachPass.push_back(steps.size());
        if (steps.size() >= allSteps)
            ++passesAfterLast;
        if (passesAfterLast < passesAfter)
            QTimer::singleShot(0, &context, beat);
    };
    beat();
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return passesAfterLast == passesAfter; }));

    EXPECT_EQ(steps, (std::vector<std::string>{"a1", "b1", "c1", "a2", "d1", "c2", "a3", "d2"}));
    for (size_t pass = 1; pass < stepsAtEachPass.size(); ++pass)
        EXPECT_LE(stepsAtEachPass[pass] - stepsAtEachPass[pass - 1], 1u) << "two steps in pass " << pass;
}

} // namespace
