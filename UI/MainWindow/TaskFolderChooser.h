#pragma once
// The folder chooser a task's move asks: over the main window as `mainWindow` finds it at the time, starting in
// the task's folder. Main thread only.

#include "App/Seams/FolderChooserSide.h"

#include <functional>

class QWidget;

class TaskFolderChooser : public FolderChooserSide {
public:
    explicit TaskFolderChooser(std::function<QWidget*()> mainWindow);

    // Waits for the chooser's answer.
    std::optional<std::filesystem::path> chooseFolderForTask(const RVTask& task) override;

private:
    std::function<QWidget*()> _mainWindow;
};
