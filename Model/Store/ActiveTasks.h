#pragma once
// The tasks whose download is under way or waits its turn: downloading, finishing, queued, or held by an error it
// resumes from. Kept as each task's state is set, so that what follows these tasks every second (the speed graph,
// the compact window) never walks the store: a task enters and leaves as its state changes, and leaves once its
// record is deleted. Main thread only.

#include "Model/Helpers/GradualHashMap.h"
#include "Model/Records/RVTask.h"

#include <memory>
#include <vector>

namespace Platform {
class ObjectContext;
}

class ActiveTasks {
public:
    static bool isActive(int state);

    // Takes the active ones of `tasks` (every task of the store) and follows the store's state changes from then on.
    ActiveTasks(Platform::ObjectContext& context, const std::vector<RVTask::Ptr>& tasks);
    ~ActiveTasks();
    ActiveTasks(const ActiveTasks&) = delete;
    ActiveTasks& operator=(const ActiveTasks&) = delete;

    // Those not marked deleted, in the order of a fetch sorted by priority: ascending, absent first, equal ones in
    // store order.
    std::vector<RVTask::Ptr> byPriority();
    // Those downloading and not marked deleted, in no particular order.
    std::vector<RVTask::Ptr> downloading();

private:
    // Grown gradually: a hundred thousand links queued at once must not stop the adding pass that fills it.
    using Table = GradualHashMap<const RVTask*, RVTask::Ptr>;
    struct Tables {
        Table active;
        Table downloading;
        void take(const RVTask::Ptr& task);
    };
    // Shared with the store's observer, which outlives this when the store does.
    std::shared_ptr<Tables> _tables;
};
