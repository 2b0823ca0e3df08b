#pragma once
// The faces the windows are given, one per window family, each over the parts that do what the family asks: the
// parts must outlive the face. What only the application itself does (quitting, bringing its window forward) the
// face asks by the calls it is given. The address field's face is the intake itself.

#include "App/Seams/CompanionFace.h"
#include "App/Seams/MainWindowFace.h"
#include "App/Seams/TagPanelFace.h"
#include "App/Seams/TaskListFace.h"

#include <functional>
#include <memory>

class Companions;
class CredentialSide;
class DesktopSide;
class NewTaskDialogSide;
class TaskStore;
class UsageStatistics;

struct TaskListParts {
    TaskSession& session;
    VisibleTasks& visibleTasks;
    ViewState& viewState;
    Prompt& prompt;
    TaskStore& store;
    std::function<void()> hideSearch;
    std::function<void()> showMainWindow;
};

struct TagPanelParts {
    TaskStore& store;
    ViewState& viewState;
    std::function<void(const std::vector<RVTag::Ptr>&)> selectedTagsChanged;
};

struct MainWindowParts {
    DesktopSide& desktop;
    NewTaskDialogSide& newTaskDialog;
    CredentialSide& credentials;
    SpeedControl& speed;
    UsageStatistics& statistics;
    std::function<bool()> isTerminateApp;
    std::function<void()> terminate;
};

struct CompanionParts {
    Companions& companions;
    DesktopSide& desktop;
    UsageStatistics& statistics;
};

std::unique_ptr<TaskListFace> taskListFaceOver(TaskListParts parts);
std::unique_ptr<TagPanelFace> tagPanelFaceOver(TagPanelParts parts);
std::unique_ptr<MainWindowFace> mainWindowFaceOver(MainWindowParts parts);
std::unique_ptr<CompanionFace> companionFaceOver(CompanionParts parts);
