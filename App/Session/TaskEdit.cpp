// The new/edit dialog's way back: an edited task takes its new address, credentials, name, connections and start
// type, and its engine job follows.
#include "App/Session/TaskEdit.h"

#include "App/Intake/NewTaskWindow.h"
#include "App/Intake/TaskNames.h"
#include "App/Intake/TaskParams.h"
#include "App/Intake/TaskUrl.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/EngineCalls.h"
#include "App/Seams/ModalWindowSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/TaskTags.h"
#include "App/Session/TaskSession.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/UrlParts.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

using Platform::Dictionary;
using Platform::Value;

namespace {

// The text made into an address as a new task's is: trimmed, escaped as UTF-8. None when it gives none.
std::optional<QUrl> receivedUrl(const Dictionary& params, std::string_view key)
{
    const std::string* given = TaskParams::text(params, key);
    if (!given)
        return std::nullopt;
    const QUrl url = TaskUrl::fromReceivedText(*given);
    return url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
}

// A connection count as the engine takes it (1 to 255); the task's own when the edit gives none.
uint8_t connections(const Dictionary& params, const RVUrl& task)
{
    const Value& count = Platform::lookup(params, "threadsCount");
    if (!count.isNumber())
        return task.threadsCountValue();
    return uint8_t(std::clamp<int64_t>(count.toInt64(), 1, 255));
}

std::vector<std::string> tagNames(const Platform::Array& tags)
{
    std::vector<std::string> names;
    for (const Value& tag : tags)
        if (const std::string* name = tag.asString(); name && !name->empty())
            names.push_back(*name);
    return names;
}

// Whether the edit's user name, password and authorization differ from the task's. An edit that leaves out the
// user name or the password changes nothing only while the task has neither.
bool credentialsChanged(RVUrl& task, const Dictionary& params)
{
    const std::string* user = TaskParams::text(params, "userName");
    const std::string* password = TaskParams::text(params, "userPassword");
    const bool use = Platform::lookup(params, "useAuthorization").toBool();
    const std::string taskUser = task.userName().value_or("");
    const std::string taskPassword = task.getPassword().value_or("");
    if (user && password) {
        if (taskUser.empty() && user->empty() && taskPassword.empty() && password->empty())
            return false;
        return *user != taskUser || *password != taskPassword || use != task.useAuthorizationValue();
    }
    return !taskUser.empty() || !taskPassword.empty() || use != task.useAuthorizationValue();
}

void setCredentials(RVUrl& task, const Dictionary& params)
{
    task.setUseAuthorization(Platform::lookup(params, "useAuthorization"));
    task.setUserName(TaskParams::optionalText(params, "userName"));
    task.setPassword(TaskParams::optionalText(params, "userPassword"));
}

// The name a rename gives the file: the user's, else the address's, else a stand-in; free in the folder and
// safe to write.
std::optional<std::string> renamedFile(KavoTasker& tasker, const RVUrl& task, const Dictionary& params,
                                       const std::string& folder)
{
    const uint32_t uid = task.uidValue();
    if (const std::string* given = TaskParams::text(params, "newName"))
        if (std::optional<std::string> name = TaskNames::storedFileName(tasker, *given, folder, uid))
            return name;
    const QUrl url = UrlParts::URLWithString(task.urlValue());
    const std::string fromUrl = QFileInfo(url.path(QUrl::FullyEncoded)).fileName().toStdString();
    const std::string_view standIn = url.scheme().toLower() == u"ftp" ? "noname" : "index.html";
    return TaskNames::storedFileName(tasker, fromUrl, folder, uid, standIn);
}

// The package keeps the cookie text the record has, so the next launch reads what this run sends.
void keepCookies(const RVUrl& task)
{
    if (task.cookies()) {
        task.writeCookies();
        return;
    }
    std::error_code error;
    if (const std::string path = task.cookiesPath(); !path.empty())
        std::filesystem::remove(path, error);
}

// Address and referrer stored as a new task's are; true when the address is another. Tasks keep their address
// without the password.
bool applyEditedAddress(RVUrl& task, const Dictionary& params)
{
    bool changed = false;
    if (const std::optional<QUrl> url = receivedUrl(params, "URL")) {
        const std::string stored = TaskUrl::absoluteText(*url);
        changed = task.urlValue() != UrlParts::withoutPassword(stored);
        if (changed || !task.url()) {
            task.setUrl(stored);
            task.parseURL(*url);
        }
    }
    if (TaskParams::text(params, "referrer")) {
        const std::optional<QUrl> referrer = receivedUrl(params, "referrer");
        task.setReferrer(referrer ? std::optional<std::string>(TaskUrl::absoluteText(*referrer)) : std::nullopt);
    }
    return changed;
}

// The cookie the edit sends with its stored login cookie's id, else none; true when the login cookie is another,
// which makes the job's stale.
bool applyEditedCookie(RVUrl& task, const Dictionary& params)
{
    bool otherCookie = false;
    const std::string* cookie = TaskParams::text(params, "cookie");
    const Value& cookieUid = Platform::lookup(params, "uidCookie");
    if (cookie && !cookieUid.isAbsent()) {
        const std::string uidCookie = cookieUid.toString();
        if (task.uidCookie() != uidCookie) {
            otherCookie = true;
            task.setneedReloadTask(true);
        }
        task.setUidCookie(uidCookie);
        task.setCookies(*cookie);
    } else {
        task.setUidCookie(std::nullopt);
        task.setCookies(std::nullopt);
    }
    keepCookies(task);
    return otherCookie;
}

// A task that runs, or stopped or failed on its own: a running job only takes the new connection count. True
// when the job is to be rebuilt.
bool applyEditToActiveTask(RVUrl& task, const Dictionary& params, bool urlChanged, EngineOps& engine)
{
    const uint32_t uid = task.uidValue();
    if (task.stateValue() == TaskState::downloading) {
        task.setThreadsCountValue(connections(params, task));
        dropEngineErrors("SetJobThreadLimit", uid, [&] { engine.SetJobThreadLimit(uid, task.threadsCountValue()); });
        return false;
    }
    const bool otherCredentials = credentialsChanged(task, params);
    task.setThreadsCountValue(connections(params, task));
    setCredentials(task, params);
    // The engine's job still holds the old address or credentials: it is rebuilt now, or by the next start when
    // the task is to wait.
    if (!urlChanged && !otherCredentials)
        return false;
    task.setneedReloadTask(true);
    return true;
}

// A task that is held (suspended, scheduled, queued) or failed with a resumable error. True when the job is to be
// rebuilt.
bool applyEditToHeldTask(RVUrl& task, const Dictionary& params, bool urlChanged, KavoTasker& tasker)
{
    // A new address is fetched by a new job, now or at the next start.
    bool reload = false;
    if (urlChanged) {
        task.setneedReloadTask(true);
        reload = true;
    }
    task.setThreadsCountValue(connections(params, task));
    std::string folder = task.targetFolder().value_or("");
    if (const std::string* given = TaskParams::text(params, "folder"); given && !task.targetFilePath()) {
        folder = *given;
        reload = true;
    }
    // A rename is the name the finished file lands under; the free name is sought where it lands.
    if (const std::string* fileName = TaskParams::text(params, "fileName");
        fileName && *fileName != task.targetFileName())
        if (const std::optional<std::string> name = renamedFile(tasker, task, params, folder);
            name && *name != task.targetFileName())
            task.setRedirectFile(*name);
    if (credentialsChanged(task, params)) {
        setCredentials(task, params);
        task.setneedReloadTask(true);
        reload = true;
    }
    return reload;
}

// The start type the user chose; a queued task stays in the queue, held. Answers whether the job is to be rebuilt.
// The state changes through `setState`.
bool applyEditedStartType(RVUrl& task, int startType, bool reload, const std::function<void(int)>& setState)
{
    const int stateBefore = task.stateValue();
    if (startType == TaskParams::kStartManually) {
        task.setIsScheduledValue(false);
        task.setIsSuspendedValue(true);
        setState(TaskState::suspended);
        reload = false;
    } else if (startType == TaskParams::kStartImmediately) {
        task.setIsSuspendedValue(false);
        task.setIsScheduledValue(false);
    } else if (startType == TaskParams::kStartScheduled) {
        task.setIsScheduledValue(true);
        setState(TaskState::scheduled);
        reload = task.needReloadTask();
    }
    if (stateBefore == TaskState::queued && task.stateValue() != TaskState::queued) {
        task.setIsSuspendedValue(true);
        setState(TaskState::queued);
    }
    return reload;
}

} // namespace

TaskEdit::TaskEdit(TaskSession& session, KavoTasker& tasker, KavoTagger& tagger, DeferredJobs& engine,
                   Scheduler& scheduler, UsageStatistics& statistics, TaskTags& tags, VisibleTasks& visibleTasks,
                   ModalWindowSide& modalWindows, NewTaskDialogSide& newTaskDialog, CredentialSide& credentials)
    : _session(session),
      _tasker(tasker),
      _tagger(tagger),
      _engine(engine),
      _scheduler(scheduler),
      _statistics(statistics),
      _tags(tags),
      _visibleTasks(visibleTasks),
      _modalWindows(modalWindows),
      _newTaskDialog(newTaskDialog),
      _credentials(credentials)
{
}

void TaskEdit::editTask(uint32_t uid)
{
    _later([this, uid] { editTaskHandler(uid); });
}

void TaskEdit::editTaskHandler(uint32_t uid)
{
    if (_newTaskDialog.isOpenNewTaskWindow() || !_tasker.managedObjectContext())
        return;
    const RVTask::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    NewTaskWindow::reset(_newTaskDialog);
    _newTaskDialog.editTask(task);
    NewTaskWindow::show(_newTaskDialog, _modalWindows, _credentials);
}

void TaskEdit::editTaskComplited(std::optional<Dictionary> params)
{
    _later([this, params = std::move(params)] { editTaskComplitedHandler(params); });
}

void TaskEdit::editTaskComplitedHandler(const std::optional<Dictionary>& params)
{
    _statistics.quenloSendIfChangeTask(params.value_or(Dictionary()));
    if (params) {
        if (Platform::lookup(*params, "type").toInt64() == 0)
            editTaskURLComplitedWithDictionary(*params);
        _scheduler.checkScheduledTasks();
        _visibleTasks.reloadTagsTable();
    }
    // The URLs that waited for the dialog.
    Q_EMIT editDialogClosed();
}

void TaskEdit::editTaskURLComplitedWithDictionary(const Dictionary& params)
{
    const RVUrl::Ptr task = _tasker.managedObjectContext()
                                ? _session.taskWithEventUid(uint32_t(Platform::lookup(params, "uid").toUInt64()))
                                : nullptr;
    if (!task)
        return;
    const uint32_t uid = task->uidValue();
    const int startType = int(Platform::lookup(params, "startType").toInt64());
    const int stateOnArrival = task->stateValue();
    // Its job as launch would have added it, before the edit changes the task.
    _engine.addNow(uid);

    task->setComment(TaskParams::optionalText(params, "comment"));
    if (const Platform::Array* tags = Platform::lookup(params, "tags").asArray())
        _tags.setTags(tagNames(*tags), task);
    const bool urlChanged = applyEditedAddress(*task, params);
    bool reload = applyEditedCookie(*task, params);

    const int state = task->stateValue();
    if (state == TaskState::finished) {
        task->setThreadsCountValue(connections(params, *task));
    } else {
        if (!task->isSuspendedValue() && !task->isScheduledValue() && state != TaskState::resumableError &&
            state != TaskState::queued)
            reload = applyEditToActiveTask(*task, params, urlChanged, _engine) || reload;
        else
            reload = applyEditToHeldTask(*task, params, urlChanged, _tasker) || reload;
        reload = applyEditedStartType(*task, startType, reload,
                                      [&](int state) { _session.setTaskState(*task, state, StateFollowUp::none); });
        _session.SaveTasks();
        if (task->stateValue() != TaskState::downloading) {
            if (reload)
                reloadJob(task);
            else
                dropEngineErrors("SetJobThreadLimit", uid,
                                 [&] { _engine.SetJobThreadLimit(uid, task->threadsCountValue()); });
        }
    }

    if ((startType == TaskParams::kStartManually || startType == TaskParams::kStartScheduled) &&
        stateOnArrival == TaskState::downloading)
        dropEngineErrors("StopJob", uid, [&] { _engine.StopJob(uid); });
    else if (startType == TaskParams::kStartImmediately &&
             (stateOnArrival == TaskState::suspending || stateOnArrival == TaskState::suspended ||
              stateOnArrival == TaskState::scheduled))
        dropEngineErrors("StartJob", uid, [&] { _engine.StartJob(uid); });
    _tagger.save();
    _session.SaveTasks();
    _visibleTasks.reloadTagsTable();
    Q_EMIT editFinished(uid);
    task->updateSpotliteComment();
    _tags.updateSystemTagsForTask(task);
    _scheduler.checkScheduledTasks();
}

void TaskEdit::reloadJob(const RVUrl::Ptr& task)
{
    const uint32_t uid = task->uidValue();
    DownloadEntity entity;
    _session.buildEntity(entity, task);
    task->getDownloadMapValue(entity.downloadMap);
    entity.downloadLimit = int32_t(task->speedLimitValue());
    entity.validator = task->validator();
    dropEngineErrors("RemoveJob", uid, [&] { _engine.RemoveJob(uid); });
    dropEngineErrors("AddJob", uid, [&] { _engine.AddJob(uid, entity); });
    if (!task->isSuspendedValue())
        dropEngineErrors("StartJob", uid, [&] { _engine.StartJob(uid); });
}
