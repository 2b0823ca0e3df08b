#pragma once
// What the task lifecycle asks of the tags: an edited task's tag names, and a finished file placed in its tags'
// folders with its file tags. The application implements it. Main thread only.

#include "Model/Records/RVTask.h"

#include <cstdint>
#include <string>
#include <vector>

class TaskTags {
public:
    virtual ~TaskTags() = default;

    // An edited task's tag names (missing tags are made); saves.
    virtual void setTags(const std::vector<std::string>& names, const RVTask::Ptr& task) = 0;
    // The task's tags as the file tags of its file, written in the background.
    virtual void updateSystemTagsForTask(const RVTask::Ptr& task) = 0;
    // A finished file: into its first tag's folder, then linked into the others and tagged.
    virtual void applyTagsAfterDownloadComplete(uint32_t uid) = 0;
};
