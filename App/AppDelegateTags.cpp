// A task's tags as the user edits them, the tag table's selection and notifications, and deleting tags.
#include "App/AppDelegate.h"

#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/Prompt.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/Tags/TagNotificationNames.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Helpers/TagFolders.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <set>

namespace {

std::set<std::string, std::less<>> namesOf(const std::vector<RVTag::Ptr>& tags)
{
    std::set<std::string, std::less<>> names;
    for (const RVTag::Ptr& tag : tags)
        names.insert(tag->name().value_or(""));
    return names;
}

bool holds(const std::vector<RVTag::Ptr>& tags, const RVTag::Ptr& tag)
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

} // namespace

void AppDelegate::setTags(const std::vector<std::string>& names, const RVTask::Ptr& task)
{
    for (const std::string& name : names)
        _tagger->tagWithNameFromSender(name, "NewTask");
    const std::set<std::string, std::less<>> wanted(names.begin(), names.end());
    const std::vector<RVTag::Ptr> carried = task->tags();
    const std::set<std::string, std::less<>> carriedNames = namesOf(carried);

    std::vector<RVTag::Ptr> added;
    for (const RVTag::Ptr& tag : _tagger->allTags()) {
        const std::string name = tag->name().value_or("");
        if (wanted.contains(name) && !carriedNames.contains(name))
            added.push_back(tag);
    }
    std::vector<RVTag::Ptr> removed;
    for (const RVTag::Ptr& tag : carried)
        if (!wanted.contains(tag->name().value_or("")))
            removed.push_back(tag);

    // A task never ends without a tag: taking all of them away leaves the default tag, which stays on the task
    // without being taken off first when it was there.
    const RVTag::Ptr defaultTag = _tagger->defaultTag();
    const bool removesAll = removed.size() == carried.size();
    const bool keepDefault = removesAll && added.empty() && defaultTag && holds(removed, defaultTag);
    if (added.empty() && removesAll && defaultTag)
        added = {defaultTag};
    const auto leaves = [&](const RVTag::Ptr& tag) { return !(keepDefault && tag == defaultTag); };

    if (task->stateValue() == TaskState::finished) {
        for (const RVTag::Ptr& tag : added)
            tag->addCompletedTask(task);
        for (const RVTag::Ptr& tag : removed)
            if (leaves(tag))
                tag->removeCompletedTask(task);
    } else {
        if (!added.empty()) {
            std::vector<std::string> addedNames;
            for (const RVTag::Ptr& tag : added)
                addedNames.push_back(tag->name().value_or(""));
            setTagsForTask(task, addedNames);
        }
        for (const RVTag::Ptr& tag : removed) {
            if (!leaves(tag))
                continue;
            task->removeTagsObject(tag);
            _tagger->decRatingForTag(tag);
        }
    }
    _tagger->save();

    if (!removed.empty() && (!added.empty() || !task->tags().empty())) {
        // A tag the task still carries (the default one kept, or one whose folder could not give up the file)
        // keeps its entry.
        const std::vector<RVTag::Ptr> now = task->tags();
        std::erase_if(removed, [&](const RVTag::Ptr& tag) { return holds(now, tag); });
        clearLinksForTask(task, removed);
    }
}

void AppDelegate::clearLinksForTask(const RVTask::Ptr& task, const std::vector<RVTag::Ptr>& removedTags)
{
    const std::string file = task->targetFile();
    const std::string name = task->targetFileName();
    for (const RVTag::Ptr& tag : removedTags) {
        // Neither the file's own name nor anything that is not a link to it goes.
        if (const std::optional<std::filesystem::path> entry = TagFolders::entryPath(tag->path().value_or(""), name))
            TagFolders::removeLink(*entry, file);
    }
}

std::vector<RVTag::Ptr> AppDelegate::getSelectegTags()
{
    return _viewState.selectedTags();
}

bool AppDelegate::reloadTagsTable()
{
    return visibleTasks().reloadTagsTable();
}

void AppDelegate::selectedTagsChanged(const std::vector<RVTag::Ptr>& tags)
{
    visibleTasks().followNewTasks();
    const bool everyTag = _tagger && tags.size() == _tagger->allTags().size();
    statistics().quenloSendEventWithNumberValue("SelectedTags", everyTag ? 0 : int64_t(tags.size()));
}

void AppDelegate::deleteTag()
{
    const std::vector<RVTag::Ptr> selected = getSelectegTags();
    const PromptAnswer answer = prompt().ask({PromptStyle::Warning,
                                              "msgDeleteTag",
                                              Platform::localizedStringForKey("infoDeleteTag"),
                                              {"YesButton", "NoButton"},
                                              std::nullopt});
    if (answer.code != PromptAnswer::firstButton)
        return;
    for (const RVTag::Ptr& tag : selected)
        _tagger->removeTag(tag);
    statistics().quenloSendEventWithNumberValue("DeleteTags", int64_t(selected.size()));
    rereadTags();
    _tasker->setAllowCaching(false);
    if (!reloadTagsTable())
        visibleTasks().followNewTasks();
    newTaskDialog().resetTags();
}

// The tag table and the search field post these on the main thread. The controller's end removes the
// registrations, quitting or not.
void AppDelegate::addTagObservers()
{
    using Handler = void (AppDelegate::*)(const Platform::Notification&);
    const std::pair<std::string_view, Handler> rows[] = {
        {TagNotifications::HideFilterControl, &AppDelegate::hideFilterControlNotification},
        {TagNotifications::UpdateTagsNotification, &AppDelegate::reloadTagsNotification},
        {TagNotifications::DeselectAllTagsNotification, &AppDelegate::deselectAllTags},
    };
    for (const auto& [name, handler] : rows) {
        Platform::NotificationCenter::defaultCenter().addObserver(
            this,
            [this, method = handler](const Platform::Notification& notification) { (this->*method)(notification); },
            name);
    }
}

void AppDelegate::hideFilterControlNotification(const Platform::Notification& notification)
{
    later([this, userInfo = notification.userInfo] { hideFilterControlNotificationHandler(userInfo); });
}

void AppDelegate::hideFilterControlNotificationHandler(const Platform::Dictionary&)
{
    const std::string text = _viewState.searchString();
    _viewState.setSearchString({});
    Q_EMIT searchFieldHideRequested();
    if (!text.empty() && !reloadTagsTable())
        visibleTasks().followNewTasks();
}

void AppDelegate::rereadTags()
{
    _rvTags = _tagger->allTags();
}

void AppDelegate::reloadTagsNotification(const Platform::Notification&)
{
    _tagger->resetTags();
    rereadTags();
    reloadTagsTable();
}

void AppDelegate::deselectAllTags(const Platform::Notification& notification)
{
    visibleTasks().deselectTags(notification.object);
}

void AppDelegate::setTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names)
{
    if (names.empty()) {
        if (const RVTag::Ptr tag = _tagger->defaultTag()) {
            task->addTagsObject(tag);
            _tagger->incRatingForTag(tag);
        }
        return;
    }
    for (const std::string& name : names) {
        const RVTag::Ptr tag = _tagger->tagWithNameFromSender(name, "NewTask");
        if (!tag)
            continue;
        tag->setIsChecked(true);
        task->addTagsObject(tag);
        _tagger->incRatingForTag(tag);
    }
}
