#pragma once
// Windows whose folder chooser answers from a queue (cancelled when it is empty), and which keep the rows the
// session announced as changed.

#include "App/Seams/WindowSide.h"
#include "CommandedWindows.h"
#include "RowRecorder.h"

#include <deque>

namespace AppTests {

class ScriptedWindows : public WindowSide, public CommandedWindows, public RowRecorder {
public:
    std::deque<std::filesystem::path> chosenFolders;

    int deselections = 0;
    std::vector<uint32_t> folderAskedFor;

    void deselectAll() override { ++deselections; }
    std::optional<std::filesystem::path> chooseFolderForTask(uint32_t uid) override
    {
        folderAskedFor.push_back(uid);
        if (chosenFolders.empty())
            return std::nullopt;
        std::filesystem::path folder = chosenFolders.front();
        chosenFolders.pop_front();
        return folder;
    }
};

} // namespace AppTests
