#pragma once
// A controller on the fake engine with a clock the test sets, windows that record what the speed limits and the
// scheduler ask of them, and URL tasks made in its store.

#include "App/Speed/SpeedControl.h"
#include "AppFixture.h"
#include "FakeClock.h"
#include "LocalTime.h"
#include "SpeedWindows.h"

#include <string>

namespace AppTests {

class SpeedFixture : public AppFixture {
protected:
    SpeedFixture()
    {
        windows = speedWindows;
        localClock = std::make_shared<FakeClock>(clock);
        std::filesystem::create_directories(downloads());
    }

    // The live settings; stored (and so seen by a launch to come) by saveSettings().
    static Platform::Dictionary& settings() { return KavoSettingsSingleton::sharedSettingsDictionary(); }
    static void saveSettings() { KavoSettingsSingleton::save(); }

    RVUrl::Ptr makeTask(const std::string& name, int state, bool scheduled)
    {
        const RVUrl::Ptr task = face().tasker()->newEmptyTaskWithType(0);
        EXPECT_TRUE(task);
        task->setUrl("http://127.0.0.1/" + name);
        task->setDecodedTargetFilePath((downloads() / name).string());
        task->setStateValue(state);
        task->setIsScheduledValue(scheduled);
        saveTasks();
        // As the engine's job-added event does: the task lists are read afresh.
        face().tasker()->setAllowCaching(false);
        return task;
    }

    // The engine's (job, number) pairs of one operation.
    std::vector<std::pair<uint32_t, int64_t>> engineCalls(const std::string& op) const
    {
        std::vector<std::pair<uint32_t, int64_t>> found;
        for (const RecordingEngine::Call& call : engine->callsOf(op))
            found.emplace_back(call.job, call.number);
        return found;
    }

    std::shared_ptr<SpeedWindows> speedWindows = std::make_shared<SpeedWindows>();
    Platform::Date clock = localTime(tuesday, 10);
};

} // namespace AppTests
