#pragma once
// The controller on the real engine, started the one way the program starts, in a scratch home; tests download
// from loopback peers.

#include "AppFixture.h"

#include "App/Engine/FacadeEngineOps.h"

#include <optional>

namespace AppTests {

class RealEngineFixture : public AppFixture {
protected:
    ~RealEngineFixture() override { quit(); }

    // The fixture's world on the real engine.
    AppEnvironment onTheEngine() const;
    // Launches on the real engine, with retries that do not wait and short network time-outs.
    void launchOnTheEngine(int retries = 5);
    // Retries that do not wait and short network time-outs; the retry count too when given.
    void shortenEngineWaits(std::optional<int> retries);

    // Adds `url` as the browsers' silent adds do; the task, null when none was added.
    RVUrl::Ptr add(const std::string& url);
    // The engine's own priority of the job.
    static int32_t enginePriority(uint32_t uid);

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
