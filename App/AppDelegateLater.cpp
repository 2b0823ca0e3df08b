// Seams of work still to come: each does nothing yet.
#include "App/AppDelegate.h"

// -- called by launch, quit and engine set-up --
void AppDelegate::singleTaskStart(uint32_t) {}
void AppDelegate::loadBookmarks() {}
void AppDelegate::unLoadBookmarks() {}
void AppDelegate::checkAssertion() {}
void AppDelegate::applyFilter(int) {}
void AppDelegate::enableHelperStatic(bool) {}
void AppDelegate::quenloSendAddedNewTag(const std::string&) {}
void AppDelegate::iompAssertionRelease() {}
void AppDelegate::postExitKavoAgentNotification() {}

// -- called by intake --
void AppDelegate::processUrlStack(const Platform::Value&) {}
bool AppDelegate::needSendStatistic()
{
    return false;
}
void AppDelegate::saveSender(const std::string&, int, uint32_t) {}

// -- called by engine events, task log and completion --
void AppDelegate::singleTaskStop(uint32_t) {}
void AppDelegate::relocateTask(const RVTask::Ptr&) {}
void AppDelegate::updatePriority() {}
void AppDelegate::applyFilterAfterCompleteTask() {}
void AppDelegate::applyTagsAfterDownloadComplete(uint32_t) {}
void AppDelegate::updateSystemTagsForTask(const RVTask::Ptr&) {}
void AppDelegate::taskCompleteNotification(const std::string&) {}
void AppDelegate::OnAllTasksCompleteAction() {}

// -- called by speed limits and scheduler --
void AppDelegate::quenloSendDownLoadSpeedLimit() {}
void AppDelegate::setCompletedAllAction(int) {}
void AppDelegate::completedAll() {}
