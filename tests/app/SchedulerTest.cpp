// The hourly scheduler on its own: the number of scheduled tasks it writes into the helper's file. What it does
// to the controller's tasks is in SchedulerControllerTest.
#include "App/Schedule/Scheduler.h"
#include "App/Clock/SystemClock.h"
#include "App/Schedule/ScheduledTaskControl.h"
#include "App/Speed/SpeedScheduleNames.h"
#include "HelperFile.h"
#include "ServiceFixture.h"

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using TestSupport::runLoopFor;

// The scheduled tasks of the fixture's list; starting and stopping are the controller's.
class ListedTasks : public ScheduledTaskControl {
public:
    // The list is kept by reference, so tasks the fixture adds after this object is built are seen
    // too. The vector must outlive it.
    explicit ListedTasks(const std::vector<RVTask::Ptr>& tasks) : _tasks(tasks) {}
    std::vector<RVTask::Ptr> scheduledTasks() override
    {
        std::vector<RVTask::Ptr> scheduled;
        for (const RVTask::Ptr& task : _tasks)
            if (task->isScheduledValue())
                scheduled.push_back(task);
        return scheduled;
    }
    // The count needs no task to start or stop, so both do nothing.
    void startTask(uint32_t) override {}
    void stopTask(uint32_t) override {}
    bool isQuitting() const override { return false; }

private:
    const std::vector<RVTask::Ptr>& _tasks;
};

class SchedulerTest : public ServiceFixture {
protected:
    SchedulerTest()
    {
        makeTask("stopped.bin", 6, true);
        makeTask("waiting.bin", 7, true);
        makeTask("running.bin", 2, true);
        makeTask("finished.bin", 9, true);
        unscheduled = makeTask("other.bin", 6, false);
        // Four of the five tasks are scheduled at this point; the fifth joins in the test.
        scheduler = std::make_unique<Scheduler>(*engine, listed, clock);
    }

    ListedTasks listed{tasks};
    SystemClock clock;
    // Declared after the task list and the clock it is given, so it is destroyed before them.
    std::unique_ptr<Scheduler> scheduler;
    RVUrl::Ptr unscheduled;
};

TEST_F(SchedulerTest, TheTaskCountIsWrittenOncePerBurstAndOnlyIntoAnExistingFile)
{
    // Without the helper's file the burst must leave nothing behind, not even a new file holding
    // only the count.
    for (int call = 0; call < 3; ++call)
        scheduler->checkScheduledTasks();
    runLoopFor(600ms);
    EXPECT_FALSE(std::filesystem::exists(helperFile()));

    writeHelperFile();
    unscheduled->setIsScheduledValue(true);
    // The calls are spread over about 150 ms of running loop, and the count is still absent after
    // them: the write waits beyond the burst.
    for (int call = 0; call < 3; ++call) {
        scheduler->checkScheduledTasks();
        runLoopFor(50ms);
    }
    EXPECT_TRUE(helperValue("ScheduledTasksCount").isAbsent());
    EXPECT_TRUE(runLoopUntil([&] { return !helperValue("ScheduledTasksCount").isAbsent(); }, 2s));
    // Five includes the task scheduled just before the burst, so the tasks are counted afresh.
    EXPECT_EQ(helperValue("ScheduledTasksCount"), Platform::Value(5));
    // Writing the count leaves the file's other values as they were.
    EXPECT_EQ(helperValue("SpeedLimitSchedule"), Platform::Value("kept"));
    EXPECT_EQ(helperValue(std::string(kSchedulerEnabledKey)), Platform::Value(true));
}

} // namespace
} // namespace AppTests
