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
    struct Entry {
        const RVTask* task;
        std::weak_ptr<RVTask> record;
    };
    using ByText = std::multimap<std::string, Entry, std::less<>>;

    Platform::ObjectContext* context;
    std::string attribute;
    TextOf textOf;
    bool built = false;
    ByText byText;
    // Each entered record's entry, to find it again when the attribute changes.
    std::unordered_map<const RVTask*, ByText::iterator> entered;
    // Records whose attribute changed since the last question.
    std::vector<std::weak_ptr<RVTask>> changed;

    static bool isInStore(const RVTask& task) { return task.managedObjectContext() && !task.isDeleted(); }

    void erase(ByText::iterator entry)
    {
        if (const auto found = entered.find(entry->second.task); found != entered.end() && found->second == entry)
            entered.erase(found);
        byText.erase(entry);
    }

    // Also the entry of a record that is gone and left its address to this one.
    void drop(const RVTask* task)
    {
        if (const auto found = entered.find(task); found != entered.end()) {
            byText.erase(found->second);
            entered.erase(found);
        }
    }

    void enter(const std::shared_ptr<RVTask>& task)
    {
        drop(task.get());
        if (!isInStore(*task))
            return;
        if (std::optional<std::string> text = textOf(*task))
            entered.emplace(task.get(), byText.emplace(std::move(*text), Entry{task.get(), task}));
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

void TaskTextIndex::build()
{
    _state->update();
}

bool TaskTextIndex::any(std::string_view text, bool wholeText, const Accepts& accepts)
{
    State& state = *_state;
    state.update();
    for (auto it = state.byText.lower_bound(text);
         it != state.byText.end() && (wholeText ? it->first == text : it->first.starts_with(text));) {
        const std::shared_ptr<RVTask> task = it->second.record.lock();
        if (!task || !State::isInStore(*task)) {
            state.erase(it++);
            continue;
        }
        if (accepts(*task))
            return true;
        ++it;
    }
    return false;
}
