#pragma once
// A service's outside world without the controller: a scratch home, the fake engine, and URL tasks in a store of
// their own that the service reaches by uid or through a task manager over that store.

#include "FakeEngine.h"
#include "HomeFixture.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "support/TaskStoreFile.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace AppTests {

class ServiceFixture : public HomeFixture {
protected:
    ServiceFixture() { tasker->setManagedObjectContext(store.get()); }

    // The live settings; stored (and so seen by a launch to come) by saveSettings().
    static Platform::Dictionary& settings() { return KavoSettingsSingleton::sharedSettingsDictionary(); }
    static void saveSettings() { KavoSettingsSingleton::save(); }

    // A URL task in the Downloads folder, with the next free uid; the task manager reads its lists afresh.
    RVUrl::Ptr makeTask(const std::string& name, int state, bool scheduled = false)
    {
        const RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setTypeValue(0);
        task->setUid(++lastUid);
        task->setUrl("http://127.0.0.1/" + name);
        task->setDecodedTargetFilePath((downloads() / name).string());
        task->setStateValue(state);
        task->setIsScheduledValue(scheduled);
        tasks.push_back(task);
        tasker->setAllowCaching(false);
        return task;
    }
    RVTask::Ptr taskWithUID(uint32_t uid) const
    {
        for (const RVTask::Ptr& task : tasks)
            if (task->uidValue() == uid)
                return task;
        return nullptr;
    }

    // The engine's (job, number) pairs of one operation.
    std::vector<std::pair<uint32_t, int64_t>> engineCalls(const std::string& op) const
    {
        std::vector<std::pair<uint32_t, int64_t>> found;
        for (const FakeEngine::Call& call : engine->callsOf(op))
            found.emplace_back(call.job, call.number);
        return found;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    TestSupport::TempDir storeDir{"service-store"};
    std::unique_ptr<Platform::ObjectContext> store = TestSupport::openTaskStore(storeDir);
    // The task manager over the store; no test makes a task through it.
    const std::unique_ptr<KavoTasker> tasker = std::make_unique<KavoTasker>(
        []() -> uint32_t { throw std::logic_error("no new tasks here"); }, [](const KavoTasker::Alert&) {},
        [](const Platform::Dictionary& params) { return params; });
    std::vector<RVTask::Ptr> tasks;
    uint32_t lastUid = 0;
};

} // namespace AppTests
