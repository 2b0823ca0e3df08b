#pragma once
// A task store with a task store manager whose engine ids, alerts and new-task defaults the test scripts.

#include "Model/Store/KavoTasker.h"
#include "RavlinCore/Exceptions.h"
#include "RecordsFixture.h"
#include "support/QtEventLoop.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace RecordsTest {

class TaskerFixture : public RecordsFixture {
protected:
    TaskerFixture()
        : tasker(
              [this] {
                  ++draws;
                  if (ids.empty())
                      KAVO_THROW_CORE(Exceptions::ERR_NO_FREE_JOB_ID);
                  const uint32_t id = ids.front();
                  ids.pop_front();
                  return id;
              },
              [this](const KavoTasker::Alert& alert) { alerts.push_back(alert); },
              [](const Platform::Dictionary& params) {
                  Platform::Dictionary completed = params;
                  completed["savePath"] = "/defaults";
                  return completed;
              })
    {
        // taskWithUID answers on the main thread, which needs the application object.
        TestSupport::application();
        openStore();
        tasker.setManagedObjectContext(context.get());
    }

    RVUrl::Ptr addTask(uint32_t uid, int state = 0, uint32_t order = 0, std::string_view url = {})
    {
        RVUrl::Ptr task = insert<RVUrl>();
        task->setUid(uid);
        task->setTypeValue(0);
        task->setStateValue(state);
        task->setOrderValue(order);
        if (!url.empty())
            task->setUrl(url);
        return task;
    }

    // A segment map as plain pairs, for comparing.
    static std::vector<std::pair<int64_t, int64_t>> ranges(const std::optional<std::vector<DownloadNode>>& map)
    {
        std::vector<std::pair<int64_t, int64_t>> pairs;
        for (const DownloadNode& node : map.value_or(std::vector<DownloadNode>{}))
            pairs.emplace_back(node.start, node.length);
        return pairs;
    }

    // The engine's ids, handed out in turn; an empty list means it has none left.
    std::deque<uint32_t> ids;
    int draws = 0;
    std::vector<KavoTasker::Alert> alerts;
    KavoTasker tasker;
};

} // namespace RecordsTest
