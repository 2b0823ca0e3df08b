#pragma once
// The task records of a store by a text made from one of their attributes (the address folded for comparison,
// the file name), sorted, so that asking for a text costs a logarithmic time instead of a walk
// through every task. The context's change announcements keep it current: a record whose attribute changed is
// entered again before the next question, and a record that left the store drops out when met. Which records
// count (type, marked deleted, uid) is the asker's test, made on the record as it is now. Main thread only.

#include "Model/Records/RVTask.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {
class ObjectContext;
}

class TaskTextIndex {
public:
    // The text of a record, none when it has none to be found by.
    using TextOf = std::function<std::optional<std::string>(const RVTask&)>;
    using Accepts = std::function<bool(const RVTask&)>;
    static constexpr size_t defaultMergeSlice = 256;
    static constexpr std::chrono::microseconds defaultMergeTime{1000};

    // Made from the store's tasks at the first question, or by `build`; `attribute` is the stored attribute the
    // text comes from. The changes are merged into the sorted entries a slice at a time: `mergeSlice` entries
    // a question, and more for each change since the one before, ending early once the question has spent
    // `mergeTime` on them (a slice reads a record per entry, which a busy machine makes many times slower).
    TaskTextIndex(Platform::ObjectContext& context, std::string attribute, TextOf textOf,
                  size_t mergeSlice = defaultMergeSlice, std::chrono::microseconds mergeTime = defaultMergeTime);
    ~TaskTextIndex();
    TaskTextIndex(const TaskTextIndex&) = delete;
    TaskTextIndex& operator=(const TaskTextIndex&) = delete;

    // Makes the index now, not at the first question: a slice of the walk through every task (or of their sort)
    // until the deadline, then the rest at later calls; true once it is made. A question meanwhile makes the rest
    // at once.
    bool build(std::chrono::steady_clock::time_point deadline);
    // Whether a task the test accepts has exactly this text.
    bool anyEqualTo(std::string_view text, const Accepts& accepts);

private:
    struct State;
    // Shared with the context's observer, which may outlive the index.
    std::shared_ptr<State> _state;
};
