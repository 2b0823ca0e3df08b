#include "Model/Store/TaskTextIndex.h"

#include "Platform/ObjectStore/ObjectContext.h"

#include <map>
#include <unordered_map>
#include <vector>

struct TaskTextIndex::State {
    State(Platform::ObjectContext& context, std::string attribute, TextOf textOf)
        : context(&context), attribute(std::move(attribute)), textOf(std::move(textOf))
    {
    }
    Platform::ObjectContext* context;
    std::string attribute;
    TextOf textOf;
    bool built = false;
    std::multimap<std::string, std::weak_ptr<RVTask>, std::less<>> byText;
    // Each entered record's text, to find its entry again when the attribute changes.
    std::unordered_map<const RVTask*, std::pair<std::string, std::weak_ptr<RVTask>>> entered;
    // Records whose attribute changed since the last question.
    std::vector<std::weak_ptr<RVTask>> changed;

    static bool isInStore(const RVTask& task) { return task.managedObjectContext() && !task.isDeleted(); }

    void drop(const RVTask* task)
    {
        const auto found = entered.find(task);
        if (found == entered.end())
            return;
        const auto [from, to] = byText.equal_range(found->second.first);
        const bool gone = found->second.second.expired();
        for (auto it = from; it != to; ++it) {
            // A record that is gone left its entry with an empty pointer; one at the same address is another.
            if (gone ? it->second.expired() : it->second.lock().get() == task) {
                byText.erase(it);
                break;
            }
        }
        entered.erase(found);
    }

    void enter(const std::shared_ptr<RVTask>& task)
    {
        drop(task.get());
        if (!isInStore(*task))
            return;
        if (std::optional<std::string> text = textOf(*task)) {
            byText.emplace(*text, task);
            entered.emplace(task.get(), std::pair{std::move(*text), std::weak_ptr<RVTask>(task)});
        }
    }

    void update()
    {
        if (!built) {
            for (const RVTask::Ptr& task : context->fetch<RVTask>(RVTask::entityName))
                enter(task);
            built = true;
            changed.clear();
            return;
        }
        std::vector<std::weak_ptr<RVTask>> pending;
        pending.swap(changed);
        for (const std::weak_ptr<RVTask>& weak : pending)
            if (const std::shared_ptr<RVTask> task = weak.lock())
                enter(task);
    }
};

TaskTextIndex::TaskTextIndex(Platform::ObjectContext& context, std::string attribute, TextOf textOf)
    : _state(std::make_shared<State>(context, std::move(attribute), std::move(textOf)))
{
    context.addObserver(nullptr, _state->attribute,
                        [weak = std::weak_ptr<State>(_state)](Platform::ManagedObject& object, std::string_view) {
                            const std::shared_ptr<State> state = weak.lock();
                            if (!state || !state->built)
                                return;
                            if (auto* task = dynamic_cast<RVTask*>(&object))
                                state->changed.push_back(std::static_pointer_cast<RVTask>(task->shared_from_this()));
                        });
}

// The observer stays with the context, which may be gone by now; it only holds the state weakly.
TaskTextIndex::~TaskTextIndex() = default;

bool TaskTextIndex::anyBeginningWith(std::string_view prefix, const Accepts& accepts)
{
    return any(prefix, false, accepts);
}

bool TaskTextIndex::anyEqualTo(std::string_view text, const Accepts& accepts)
{
    return any(text, true, accepts);
}

bool TaskTextIndex::any(std::string_view text, bool wholeText, const Accepts& accepts)
{
    State& state = *_state;
    state.update();
    for (auto it = state.byText.lower_bound(text);
         it != state.byText.end() && (wholeText ? it->first == text : it->first.starts_with(text));) {
        const std::shared_ptr<RVTask> task = it->second.lock();
        if (!task || !State::isInStore(*task)) {
            const auto next = std::next(it);
            if (task)
                state.drop(task.get());
            else
                state.byText.erase(it);
            it = next;
            continue;
        }
        if (accepts(*task))
            return true;
        ++it;
    }
    return false;
}
