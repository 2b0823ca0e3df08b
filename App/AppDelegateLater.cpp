// Seams of work still to come: each does nothing yet.
#include "App/AppDelegate.h"

#include "Model/Helpers/RecordPaths.h"

#include <filesystem>

// -- called by launch, quit and engine set-up --
void AppDelegate::singleTaskStart(uint32_t) {}
void AppDelegate::loadBookmarks() {}
void AppDelegate::unLoadBookmarks() {}
void AppDelegate::initSpeedSheduler() {}
void AppDelegate::checkScheduledTasks() {}
void AppDelegate::checkAssertion() {}
void AppDelegate::applyScheduleRulesIfNeed() {}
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
int AppDelegate::getCurrentScheduleState()
{
    return 0;
}
void AppDelegate::processScheduledTask(const RVTask::Ptr&, int) {}
void AppDelegate::updatePriority() {}
void AppDelegate::taskCompleteNotification(const std::string&) {}
void AppDelegate::OnAllTasksCompleteAction() {}

// -- called by tags, filters and search --
bool AppDelegate::isPathEqualToTags(const RVTask::Ptr& task)
{
    // Compared as folders: "~" expanded, without a trailing separator.
    const auto folderOf = [](const std::string& path) {
        std::filesystem::path folder = std::filesystem::path(RecordPaths::expandTilde(path)).lexically_normal();
        return folder.has_relative_path() && folder.filename().empty() ? folder.parent_path() : folder;
    };
    const std::optional<std::string> file = task->targetFilePath();
    if (!file)
        return false;
    const std::filesystem::path folder = folderOf(RecordPaths::deletingLastPathComponent(*file));
    for (const RVTag::Ptr& tag : task->tags()) {
        if (const std::optional<std::string> path = tag->path(); path && folderOf(*path) == folder)
            return true;
    }
    return false;
}
void AppDelegate::quenloSendEventWithStringValue(const std::string&, const std::string&) {}
void AppDelegate::quenloSendEventWithNumberValue(const std::string&, int64_t) {}
