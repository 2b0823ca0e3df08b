// Seams of work still to come: each does nothing yet.
#include "App/AppDelegate.h"

// -- called by launch, quit and engine set-up --
void AppDelegate::singleTaskStart(uint32_t) {}
void AppDelegate::loadBookmarks() {}
void AppDelegate::unLoadBookmarks() {}
void AppDelegate::initSpeedSheduler() {}
void AppDelegate::checkScheduledTasks() {}
void AppDelegate::applyScheduleRulesIfNeed() {}
void AppDelegate::applyFilter(int) {}
void AppDelegate::enableHelperStatic(bool) {}

// -- called by intake --
void AppDelegate::processUrlStack(const Platform::Value&) {}

// -- called by engine events, task log and completion --
void AppDelegate::singleTaskStop(uint32_t) {}
void AppDelegate::relocateTask(const RVTask::Ptr&) {}
int AppDelegate::getCurrentScheduleState()
{
    return 0;
}
void AppDelegate::processScheduledTask(const RVTask::Ptr&, int) {}
void AppDelegate::updatePriority() {}
void AppDelegate::applyFilterAfterCompleteTask() {}
void AppDelegate::applyTagsAfterDownloadComplete(uint32_t) {}
void AppDelegate::updateSystemTagsForTask(const RVTask::Ptr&) {}

// -- called by completion actions and companions --
void AppDelegate::showAddEditFrame() {}
void AppDelegate::startAllTasks() {}
void AppDelegate::stopAllTasks() {}
void AppDelegate::runScheduledTasksHandler(bool) {}
