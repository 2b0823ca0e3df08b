// Seams of work still to come: each does nothing yet.
#include "App/AppDelegate.h"

// -- called by launch, quit and engine set-up --
void AppDelegate::loadBookmarks() {}
void AppDelegate::unLoadBookmarks() {}
void AppDelegate::applyFilter(int) {}
void AppDelegate::enableHelperStatic(bool) {}

// -- called by engine events, task log and completion --
void AppDelegate::applyFilterAfterCompleteTask() {}
void AppDelegate::applyTagsAfterDownloadComplete(uint32_t) {}
void AppDelegate::updateSystemTagsForTask(const RVTask::Ptr&) {}

// -- called by the edit, priorities and folder downloads --
void AppDelegate::setTags(const std::vector<std::string>&, const RVTask::Ptr&) {}
