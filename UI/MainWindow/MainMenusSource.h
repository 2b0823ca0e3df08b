#pragma once
// What the application's menus ask of the windows around them when one opens: the selection, the view and the
// windows to tick. The main window's commands answer; tests give fakes. Main thread only.

#include "Model/Records/RVTask.h"

#include <QtCore/QUrl>

#include <cstdint>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

class MainMenusSource {
public:
    virtual ~MainMenusSource() = default;

    // The selected task ids in list order.
    virtual std::vector<uint32_t> selectedTasksUids() const = 0;
    // Null when the task is gone.
    virtual RVTask::Ptr taskWithUID(uint32_t uid) const = 0;
    // 0 the task view, 1 the files view.
    virtual int currentViewMode() const = 0;
    // The state filter the list shows (the filter items' tags); -1 when none.
    virtual int currentFilterMode() const { return -1; }
    // The files the preview would show for the selection.
    virtual std::vector<QUrl> quickLookItems() const = 0;
    // The main window controller's speed-limit menu, copied into Transfers each time it opens; null when none.
    virtual QMenu* menuSpeedLimit() const { return nullptr; }
    // The limit (KB/s) to tick when a per-task download-limit submenu opens: for the task list's menu
    // (`taskList`) or the Transfers menu's. None without a task.
    virtual std::optional<uint32_t> validateDLTaskSpeedLimit(bool taskList) const
    {
        (void)taskList;
        return std::nullopt;
    }
    // The windows whose activity the Window menu ticks; null when not made.
    virtual QWidget* mainWindow() const { return nullptr; }
    virtual QWidget* compactWindow() const { return nullptr; }
    virtual QWidget* bandwidthWindow() const { return nullptr; }
    virtual QWidget* logWindow() const { return nullptr; }
};
