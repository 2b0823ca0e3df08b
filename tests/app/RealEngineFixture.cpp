/*
 * Builds the delegate around the fixture's own engine object, starts it, and only then edits that
 * engine's settings, so that tests retry at once and give up on a silent peer within seconds.
 */
#include "RealEngineFixture.h"

#include "RavlinCore/EngineFacade.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/ThreadManager.h"

namespace AppTests {

AppEnvironment RealEngineFixture::onTheEngine() const
{
    AppEnvironment world = environment();
    world.engine = realEngine;
    return world;
}

void RealEngineFixture::launchOnTheEngine(int retries)
{
    makeDelegate(onTheEngine());
    ASSERT_TRUE(startDelegate());
    shortenEngineWaits(retries);
}

// Without a count the engine keeps its present retry count; the delay and both time-outs change
// either way.
void RealEngineFixture::shortenEngineWaits(std::optional<int> retries)
{
    realEngine->Settings().Update([retries](EngineSettingsValues& values) {
        values.retryDelaySeconds = 0;
        if (retries)
            values.errorRetryCount = *retries;
        values.connectTimeout = ACE_Time_Value(5);
        values.receiveTimeout = ACE_Time_Value(5);
    });
}

RVUrl::Ptr RealEngineFixture::add(const std::string& url)
{
    // A refused add fails the test without ending it, so callers still have to check for null.
    const std::optional<uint32_t> uid = addTask({{"url", url}});
    EXPECT_TRUE(uid);
    return uid ? taskWithUid(*uid) : nullptr;
}

int32_t RealEngineFixture::enginePriority(uint32_t uid)
{
    return EngineFacade::Instance()->manager->GetJobPriority(uid);
}

} // namespace AppTests
