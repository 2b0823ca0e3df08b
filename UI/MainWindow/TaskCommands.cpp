/*
 * Carries out the menu and tray commands by turning task ids into calls on the task list's face.
 * The selection commands look the ids up afresh, drop those that no longer resolve, sort where the
 * order matters, hand the tasks over one by one and then let the visible list follow the change.
 * Nothing is kept here between calls, as the list, its session and its prompt hold the state.
 * Revealing and opening take a single id instead and end in the file manager or the desktop's
 * opener.
 */
#include "UI/MainWindow/TaskCommands.h"

#include "App/Seams/Prompt.h"
#include "App/Seams/TaskListFace.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/UserDefaults.h"
#include "UI/MainWindow/FileReveal.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace TaskCommands {

namespace {

constexpr int urlTaskType = 0;

// The selection's tasks that still exist, in selection order.
std::vector<RVTask::Ptr> existingTasks(TaskListFace& list, const std::vector<uint32_t>& selection)
{
    // Null entries are erased here, so callers can dereference each pointer without a check and
    // need only test for an empty result.
    std::vector<RVTask::Ptr> found = list.tasksWithUids(selection);
    std::erase(found, nullptr);
    return found;
}

void sortByPriority(std::vector<RVTask::Ptr>& tasks, bool ascending)
{
    // The stable sort keeps selection order among equal priorities: A=4, B=2, C=2 becomes B, C, A
    // ascending and A, B, C descending.
    std::stable_sort(tasks.begin(), tasks.end(), [ascending](const RVTask::Ptr& a, const RVTask::Ptr& b) {
        return ascending ? a->priorityValue() < b->priorityValue() : a->priorityValue() > b->priorityValue();
    });
}

std::filesystem::path expandTilde(const std::string& path)
{
    const char* home = std::getenv("HOME");
    // "~/Movies/a" loses its first two characters and is joined to HOME. The min covers a lone
    // "~", where substr(2) would throw, and "~name/x" passes through unchanged.
    if (home && (path == "~" || path.rfind("~/", 0) == 0))
        return std::filesystem::path(home) / path.substr(std::min<size_t>(path.size(), 2));
    return path;
}

std::string revealedPath(const RVTask& task)
{
    // An absent target path becomes an empty string, which the caller handles like a missing file.
    if (task.typeValue() != urlTaskType)
        return task.targetFilePath().value_or("");
    return task.stateValue() == TaskState::finished ? task.targetFile() : task.wrapperPath();
}

void reprioritized(TaskListFace& list)
{
    // Runs once after the whole batch of moves, so the list reacts to the final priorities and not
    // to each step.
    list.priorityStepped();
    list.visibleTasks().followNewTasks();
}

} // namespace

void menuStartAction(TaskListFace& list, const std::vector<uint32_t>& selection)
{
    std::vector<RVTask::Ptr> tasks = existingTasks(list, selection);
    if (tasks.empty())
        return;
    // One reset for the whole batch, ahead of the first start.
    list.resetRestartQuestion();
    sortByPriority(tasks, true);
    // The controller refreshes the row of each task it starts.
    for (const RVTask::Ptr& task : tasks)
        list.singleTaskStart(task);
    list.priorityChanged();
    list.visibleTasks().followNewTasks();
}

void menuStopAction(TaskListFace& list, const std::vector<uint32_t>& selection)
{
    std::vector<RVTask::Ptr> tasks = existingTasks(list, selection);
    if (tasks.empty())
        return;
    sortByPriority(tasks, false);
    // The controller refreshes the row of each task it stops.
    for (const RVTask::Ptr& task : tasks)
        list.singleTaskStop(task);
    list.visibleTasks().followNewTasks();
}

void menuEditAction(TaskListFace& list, const std::vector<uint32_t>& selection)
{
    // The raw selection is counted, not the surviving tasks: two selected ids of which one is gone
    // still do nothing.
    if (selection.size() != 1 || existingTasks(list, selection).empty())
        return;
    list.showMainWindow();
    list.session().editTask(selection.front());
}

bool menuDeleteAction(TaskListFace& list, const std::vector<uint32_t>& selection, bool withFiles, bool taskViewShown)
{
    if (!taskViewShown || selection.empty() || !list.isStoreOpen())
        return false;
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    const char* suppressionKey = withFiles ? "dontShowAgainDeleteWFMess" : "dontShowAgainDeleteMess";
    if (!defaults.boolForKey(suppressionKey)) {
        list.showMainWindow();
        const PromptRequest request{
            PromptStyle::Warning,
            "msgDeleteTask",
            Platform::localizedStringForKey(withFiles ? "infoDeleteTaskWFiles" : "infoDeleteTask"),
            {"YesButton", "NoButton"},
            "DontShowAgain"};
        const PromptAnswer answer = list.prompt().ask(request);
        if (answer.code != PromptAnswer::firstButton)
            return false;
        // Written after each confirmed question, so an unticked box stores false and the question
        // returns next time.
        defaults.setObject(Platform::Value(answer.checked), suppressionKey);
    }
    std::vector<uint32_t> uids;
    // The ids are resolved only now, after the question, because a task may have vanished while it
    // was open.
    for (const RVTask::Ptr& task : existingTasks(list, selection))
        uids.push_back(task->uidValue());
    list.deleteTasks(uids, withFiles);
    if (!list.visibleTasks().reloadTagsTable())
        list.visibleTasks().followNewTasks();
    return true;
}

bool menuCopyFile(TaskListFace& list, const std::vector<uint32_t>& selection, QClipboard& clipboard)
{
    QStringList addresses;
    for (const RVTask::Ptr& task : existingTasks(list, selection)) {
        // Both tests count: the cast gives access to the address, and the type value keeps out any
        // RVUrl object of another type. An address such as "a%20b" is copied as "a b".
        const auto urlTask = std::dynamic_pointer_cast<RVUrl>(task);
        if (urlTask && urlTask->typeValue() == urlTaskType)
            addresses << QUrl::fromPercentEncoding(QByteArray::fromStdString(urlTask->urlValue()));
    }
    if (addresses.isEmpty())
        return false;
    clipboard.setText(addresses.join(u'\n'));
    return true;
}

void menuPriorUp(TaskListFace& list, const std::vector<uint32_t>& selection)
{
    const std::vector<RVTask::Ptr> tasks = existingTasks(list, selection);
    if (tasks.empty())
        return;
    for (const RVTask::Ptr& task : tasks)
        list.setTaskPriority(1, task->uidValue());
    reprioritized(list);
}

void menuPriorDown(TaskListFace& list, const std::vector<uint32_t>& selection)
{
    std::vector<RVTask::Ptr> tasks = existingTasks(list, selection);
    if (tasks.empty())
        return;
    // Larger numbers sit lower in the list and must move first. With tasks at 3 and 4, the one at
    // 4 makes room before the one at 3 follows; the reverse order would move 3 onto a place whose
    // task is still waiting.
    sortByPriority(tasks, false);
    for (const RVTask::Ptr& task : tasks)
        list.setTaskPriority(-1, task->uidValue());
    reprioritized(list);
}

bool showInFinderByUID(TaskListFace& list, uint32_t uid, const FileReveal& reveal)
{
    const RVTask::Ptr task = list.taskWithUid(uid);
    if (!task)
        return false;
    const std::string path = revealedPath(*task);
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be examined counts as not
    // existing and leads to the alert below.
    if (!path.empty() && std::filesystem::exists(expandTilde(path), error))
        return reveal.reveal(expandTilde(path));
    list.prompt().ask({PromptStyle::Warning,
                       "msgFileNotFound",
                       Platform::localizedStringForKey("infoFileNotFound"),
                       {"OKButton"},
                       std::nullopt});
    return false;
}

bool openTask(TaskListFace& list, uint32_t uid, const std::function<bool(const QUrl&)>& open)
{
    const RVTask::Ptr task = list.taskWithUid(uid);
    // A vanished task and a task without a target path both end as an empty path, so one test
    // covers them. Unlike revealing, this fails without an alert.
    const std::string path = task ? task->targetFilePath().value_or("") : std::string();
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    return open ? open(url) : QDesktopServices::openUrl(url);
}

} // namespace TaskCommands
