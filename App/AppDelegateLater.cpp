// Seams of work still to come: each does nothing yet, except the URL event, which adds a URL as the command
// line always did until the URL arrival takes it over.
#include "App/AppDelegate.h"

// -- called by launch, quit and engine set-up --
void AppDelegate::loadBookmarks() {}
void AppDelegate::unLoadBookmarks() {}
void AppDelegate::initSpeedSheduler() {}
void AppDelegate::checkScheduledTasks() {}
void AppDelegate::checkAssertion() {}
void AppDelegate::applyScheduleRulesIfNeed() {}
void AppDelegate::applyFilter(int) {}
void AppDelegate::enableHelperStatic(bool) {}
void AppDelegate::quenloSendAddedNewTag(const std::string&) {}
void AppDelegate::iompAssertionRelease() {}
void AppDelegate::postExitKavoAgentNotification() {}
void AppDelegate::startWithArguments(const std::vector<std::string>&) {}

// -- called by intake --
bool AppDelegate::needSendStatistic()
{
    return false;
}
void AppDelegate::saveSender(const std::string&, int, uint32_t) {}

// -- called by engine events, task log and completion --
int AppDelegate::getCurrentScheduleState()
{
    return 0;
}
void AppDelegate::processScheduledTask(const RVTask::Ptr&, int) {}
void AppDelegate::applyFilterAfterCompleteTask() {}
void AppDelegate::applyTagsAfterDownloadComplete(uint32_t) {}
void AppDelegate::updateSystemTagsForTask(const RVTask::Ptr&) {}
void AppDelegate::taskCompleteNotification(const std::string&) {}
void AppDelegate::OnAllTasksCompleteAction() {}

// -- called by the edit, priorities and folder downloads --
void AppDelegate::setTags(const std::vector<std::string>&, const RVTask::Ptr&) {}
void AppDelegate::quenloSendIfChangeTask(const Platform::Dictionary&) {}
void AppDelegate::quenloSendEvent(const std::string&, const Platform::Dictionary&) {}

// -- called by URL arrival and lists --
void AppDelegate::runScheduledTasksHandler(bool) {}
