#pragma once
// Windows whose folder chooser answers from a queue (cancelled when it is empty), and which keep the rows the
// session announced as changed.

#include "App/Seams/FolderChooserSide.h"
#include "CommandedWindows.h"
#include "RowRecorder.h"

#include <deque>

namespace AppTests {

class ScriptedWindows : public CommandedWindows, public FolderChooserSide, public RowRecorder {
public:
    std::deque<std::filesystem::path> chosenFolders;

    int deselections = 0;
    std::vector<uint32_t> folderAskedFor;

    void deselectAll() override { ++deselections; }
    std::optional<std::filesystem::path> chooseFolderForTask(const RVTask& task) override
    {
        folderAskedFor.push_back(task.uidValue());
        if (chosenFolders.empty())
            return std::nullopt;
        std::filesystem::path folder = chosenFolders.front();
        chosenFolders.pop_front();
        return folder;
    }
};

} // namespace AppTests
