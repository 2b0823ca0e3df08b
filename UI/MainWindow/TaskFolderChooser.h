#pragma once
// The folder chooser a task's move asks: over the main window, starting in the task's folder. Main thread only.

#include "App/Seams/FolderChooserSide.h"

class QWidget;

class TaskFolderChooser : public FolderChooserSide {
public:
    explicit TaskFolderChooser(QWidget& mainWindow);

    // Waits for the chooser's answer.
    std::optional<std::filesystem::path> chooseFolderForTask(const RVTask& task) override;

private:
    QWidget& _mainWindow;
};
