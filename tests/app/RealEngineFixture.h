#pragma once
// The controller on the real engine, started the one way the program starts, in a scratch home; tests download
// from loopback peers.

#include "AppFixture.h"

#include "App/Seams/FacadeEngineOps.h"
#include "RavlinCore/EngineSettings.h"

namespace AppTests {

class RealEngineFixture : public AppFixture {
protected:
    ~RealEngineFixture() override { quit(); }

    // Launches on the real engine, with retries that do not wait and short network time-outs.
    void launchOnTheEngine(int retries = 5)
    {
        app = std::make_unique<AppDelegate>(
            AppEnvironment{realEngine, prompt, windows, dialogs, keyring, arguments, desktop, ticks, preferences});
        ASSERT_TRUE(app->launch());
        realEngine->Settings().Update([retries](EngineSettingsValues& values) {
            values.retryDelaySeconds = 0;
            values.errorRetryCount = retries;
            values.connectTimeout = ACE_Time_Value(5);
            values.receiveTimeout = ACE_Time_Value(5);
        });
    }

    RVUrl::Ptr add(const std::string& url)
    {
        const std::optional<uint32_t> uid = app->addTaskNOWindows({{"url", url}});
        EXPECT_TRUE(uid);
        return uid ? app->taskWithEventUid(*uid) : nullptr;
    }

    static std::vector<int> logTypes(const RVTask& task)
    {
        std::vector<int> types;
        for (const KavoLogItem& item : task.downloadLog())
            types.push_back(item.type());
        return types;
    }

    static std::vector<const KavoLogItem*> itemsOfType(const RVTask& task, int type)
    {
        std::vector<const KavoLogItem*> items;
        for (const KavoLogItem& item : task.downloadLog()) {
            if (item.type() == type)
                items.push_back(&item);
        }
        return items;
    }

    // The task's log, one item a line, for failure messages.
    static std::string allMessages(const RVTask& task)
    {
        std::string text;
        for (const KavoLogItem& item : task.downloadLog())
            text += std::to_string(item.type()) + " " + item.message() + "\n";
        return text;
    }

    std::shared_ptr<FacadeEngineOps> realEngine = std::make_shared<FacadeEngineOps>();
};

} // namespace AppTests
