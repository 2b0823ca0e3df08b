// The tag table's selection and reloads, and deleting tags.
#include "App/AppDelegate.h"

#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/Prompt.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/Store/TaskStore.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/LocalizedStrings.h"

// Selecting every tag is reported as 0: with 5 tags in all, picking 3 sends 3 and picking 5 sends
// 0.
void AppDelegate::selectedTagsChanged(const std::vector<RVTag::Ptr>& tags)
{
    visibleTasks().followNewTasks();
    const bool everyTag = tags.size() == _store.tagger().allTags().size();
    statistics().quenloSendEventWithNumberValue("SelectedTags", everyTag ? 0 : int64_t(tags.size()));
}

void AppDelegate::deleteTag()
{
    // Copied before the question, so the tags removed and counted are those selected when it was
    // asked.
    const std::vector<RVTag::Ptr> selected = _viewState.selectedTags();
    const PromptAnswer answer = prompt().ask({PromptStyle::Warning,
                                              "msgDeleteTag",
                                              Platform::localizedStringForKey("infoDeleteTag"),
                                              {"YesButton", "NoButton"},
                                              std::nullopt});
    if (answer.code != PromptAnswer::firstButton)
        return;
    for (const RVTag::Ptr& tag : selected)
        _store.tagger().removeTag(tag);
    statistics().quenloSendEventWithNumberValue("DeleteTags", int64_t(selected.size()));
    // Has to follow the removals, or _rvTags would keep the list from before them.
    rereadTags();
    _store.tasker().setAllowCaching(false);
    if (!visibleTasks().reloadTagsTable())
        visibleTasks().followNewTasks();
    newTaskDialog().resetTags();
}

void AppDelegate::hideSearch()
{
    _later([this] { hideFilterControlNotificationHandler({}); });
}

void AppDelegate::hideFilterControlNotificationHandler(const Platform::Dictionary&)
{
    // The old text is kept before clearing, because it decides the reload: with no search text the
    // hide request still goes out, but the table is left alone.
    const std::string text = _viewState.searchString();
    _viewState.setSearchString({});
    Q_EMIT searchFieldHideRequested();
    if (!text.empty() && !visibleTasks().reloadTagsTable())
        visibleTasks().followNewTasks();
}

void AppDelegate::rereadTags()
{
    _rvTags = _store.tagger().allTags();
}

void AppDelegate::reloadTags()
{
    // The reset comes first because rereadTags takes its list from the tagger; the other order
    // would leave _rvTags with the list from before the reset.
    _store.tagger().resetTags();
    rereadTags();
    visibleTasks().reloadTagsTable();
}
