#pragma once
// The folder chooser the application asks where a task's file should move to. Until one is given every choice
// is cancelled.

#include "Model/Records/RVTask.h"

#include <filesystem>
#include <optional>

// Main thread only: the call waits for the user.
class FolderChooserSide {
public:
    virtual ~FolderChooserSide() = default;

    // The folder the user chooses for the task (a chooser over the main window, starting in the task's folder,
    // which may create folders); none when the user cancels.
    virtual std::optional<std::filesystem::path> chooseFolderForTask(const RVTask& task)
    {
        (void)task;
        return std::nullopt;
    }
};
