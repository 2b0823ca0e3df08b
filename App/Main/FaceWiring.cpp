#include "App/Main/FaceWiring.h"

#include "App/AppDelegate.h"

std::unique_ptr<TaskListFace> taskListFaceOf(AppDelegate& app)
{
    return taskListFaceOver({.session = app.session(),
                             .visibleTasks = app.visibleTasks(),
                             .viewState = app.viewState(),
                             .prompt = app.prompt(),
                             .store = app.store(),
                             .hideSearch = [&app] { app.hideSearch(); },
                             .showMainWindow = [&app] { app.showMainWindow(); }});
}

std::unique_ptr<TagPanelFace> tagPanelFaceOf(AppDelegate& app)
{
    return tagPanelFaceOver(
        {.store = app.store(),
         .viewState = app.viewState(),
         .selectedTagsChanged = [&app](const std::vector<RVTag::Ptr>& tags) { app.selectedTagsChanged(tags); }});
}

std::unique_ptr<MainWindowFace> mainWindowFaceOf(AppDelegate& app)
{
    return mainWindowFaceOver({.desktop = app.desktop(),
                               .newTaskDialog = app.newTaskDialog(),
                               .credentials = app.credentials(),
                               .speed = app.speed(),
                               .statistics = app.statistics(),
                               .isTerminateApp = [&app] { return app.isTerminateApp(); },
                               .terminate = [&app] { app.terminate(); }});
}

std::unique_ptr<CompanionFace> companionFaceOf(AppDelegate& app)
{
    return companionFaceOver(
        {.companions = app.companions(), .desktop = app.desktop(), .statistics = app.statistics()});
}
