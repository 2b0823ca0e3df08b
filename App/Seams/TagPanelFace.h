#pragma once
// What the tag panel asks of the controller: the tags it shows, the selection it asks for, and the tasks dropped on
// its rows. The panel never sets the store's selection itself. Main thread only.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <cstdint>
#include <vector>

class TagPanelFace {
public:
    virtual ~TagPanelFace() = default;

    virtual std::vector<RVTag::Ptr> allTags() const = 0;
    virtual std::vector<RVTag::Ptr> selectedTags() const = 0;
    // The panel's rows chose these tags: they become the store's selected tags.
    virtual void selectTags(const std::vector<RVTag::Ptr>& tags) = 0;
    // The selection settled: the task list is filtered anew.
    virtual void selectedTagsChanged(const std::vector<RVTag::Ptr>& tags) = 0;

    // Null for a task that is gone.
    virtual RVTask::Ptr taskWithUid(uint32_t uid) const = 0;
    virtual std::vector<uint32_t> selectedTaskUids() const = 0;
};
