// Partial downloads brought back as tasks: ".kavo" packages opened or dropped, the older version's store, and
// tasks made from stored attributes.
#include "App/Intake/TaskImports.h"

#include "App/Folders/TargetFolders.h"
#include "App/Intake/IntakeParts.h"
#include "App/Intake/TaskNames.h"
#include "App/Session/TaskSession.h"
#include "App/Tags/TaskTagging.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoImportHelper.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"

#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <chrono>

using Platform::Dictionary;
using namespace std::chrono_literals;

namespace {

// Files opened together arrive one call each; they are opened once, this long after the last.
constexpr auto kOpenFilesBurst = 500ms;

// The suffix is what follows the last dot: "a.tar.GZ" gives "gz", and a name without a dot gives
// "".
std::string lowerExtension(const std::string& name)
{
    return QFileInfo(QString::fromStdString(name)).suffix().toLower().toStdString();
}

// What the tag rules look at.
Dictionary ruleObject(const std::string& url, const std::string& fileName, const std::optional<std::string>& referrer)
{
    Dictionary object{{"url", url},
                      {"targetFileName", fileName},
                      {"extensions", Platform::Array{lowerExtension(fileName)}},
                      {"taskTypeValue", "0"}};
    // With no referrer the key is left out altogether, so the rules see it as absent and not as an
    // empty text.
    if (referrer)
        object["referrer"] = *referrer;
    return object;
}

// A tag without a name still gives an entry, an empty one, so the names stay in step with the
// tags.
std::vector<std::string> namesOf(const std::vector<RVTag::Ptr>& tags)
{
    std::vector<std::string> names;
    for (const RVTag::Ptr& tag : tags)
        names.push_back(tag->name().value_or(""));
    return names;
}

} // namespace

TaskImports::TaskImports(const IntakeParts& parts) : _parts(parts) {}

void TaskImports::openFiles(const std::vector<std::string>& paths)
{
    _openFilesArray.insert(_openFilesArray.end(), paths.begin(), paths.end());
    // Each call arms the wait afresh: calls at 0 and 300 ms open both their files together at 800
    // ms.
    _openFilesDebouncer.arm(kOpenFilesBurst, [this] { openKavoFiles(); });
}

void TaskImports::openKavoFiles()
{
    // The paths are taken out before any is opened, so a path that arrives meanwhile joins the
    // next burst and does not disturb the loop. The clear gives the moved-from vector a known,
    // empty state.
    const std::vector<std::string> paths = std::move(_openFilesArray);
    _openFilesArray.clear();
    for (const std::string& path : paths)
        openKavoFileWithPath(path);
}

void TaskImports::openKavoFileWithPath(const std::string& path)
{
    // The comparison minds case: "a.kavo" passes, "a.KAVO" and any other file are left out without
    // a word.
    if (std::filesystem::path(path).extension() != ".kavo")
        return;
    openKavoFile(path);
    _parts.tasker.setAllowCaching(false);
}

RVUrl::Ptr TaskImports::openKavoFile(const std::filesystem::path& path)
{
    bool isExists = false;
    const RVUrl::Ptr task = _parts.tasker.loadTaskInfoFromFile(path, isExists);
    // Null means nothing was loaded. A task flagged by isExists goes back as it is: it gets no new
    // tags and no second job.
    if (!task || isExists)
        return task;
    // The rules judge a package by its stored URL, file name and referrer, just as they judge a
    // task made from attributes.
    const std::vector<RVTag::Ptr> tags = RVAutoTagHelper::autoTagsForObject(
        ruleObject(task->url().value_or(""), task->targetFileName(), task->referrer()), _parts.tagger.allTags());
    _parts.tagging.setTagsForTask(task, namesOf(tags));
    task->setIsSuportResumeValue(true);
    _parts.session.addJobForTask(task);
    return task;
}

void TaskImports::importTasks()
{
    KavoImportHelper importer;
    importer.setTagger(&_parts.tagger);
    importer.setTasker(&_parts.tasker);
    // An import that gives nothing becomes an empty list. value_or returns a vector of its own,
    // which lives as long as the loop although the optional is gone.
    for (const RVUrl::Ptr& task : importer.importData().value_or(std::vector<RVUrl::Ptr>())) {
        if (task->typeValue() != 0)
            continue;
        task->setIsSuportResumeValue(true);
        _parts.session.addJobForTask(task);
    }
    _parts.tasker.setAllowCaching(false);
}

void TaskImports::createTaskWithDict(const Dictionary& attributes)
{
    // A copy, since the state below may be overwritten and the caller's attributes must stay as
    // they are.
    Dictionary values = attributes;
    const std::string target = Platform::lookup(values, "targetFilePath").toString();
    const std::string name = Platform::lookup(values, "targetFileName").toString();
    // A full path wins over a name: with "/d/a.zip" and "b.zip" the rules see "a.zip".
    const std::string fileName = target.empty() ? name : std::filesystem::path(target).filename().string();
    const std::optional<std::string> referrer =
        Platform::lookup(values, "referrer").isString() ? std::optional(values["referrer"].toString()) : std::nullopt;
    // Must come before the task is made from these values; a "finished" of 1 overrides whatever
    // state was stored.
    if (Platform::lookup(values, "finished").toInt64() == 1)
        values["state"] = TaskState::finished;
    const std::vector<RVTag::Ptr> tags = RVAutoTagHelper::autoTagsForObject(
        ruleObject(Platform::lookup(values, "url").toString(), fileName, referrer), _parts.tagger.allTags());
    const RVUrl::Ptr task = _parts.tasker.createNewTaskWithDict(values);
    if (!task)
        return;
    if (target.empty()) {
        // Named as every new task is, free of the other tasks' names: tasks imported together never share a file.
        const std::string folder = tags.empty() ? _parts.targetFolders.downloadFolder().string()
                                                : RecordPaths::expandTilde(tags.front()->path().value_or(""));
        // The task's uid is needed here, so the name is settled only after the task is made. No
        // fallback is passed: an empty or unusable name gives none.
        const std::optional<std::string> unique =
            TaskNames::storedFileName(_parts.tasker, name, folder, task->uidValue());
        const std::optional<std::filesystem::path> path =
            unique ? TaskNames::pathInFolder(folder, *unique) : std::nullopt;
        if (!path) {
            // The tasker holds the task already, so giving up has to take it out again, before it
            // has tags or a job.
            _parts.tasker.deleteTask(task->uidValue());
            return;
        }
        task->setTargetFilePath(path->string());
    }
    _parts.tagging.setTagsForTask(task, namesOf(tags));
    _parts.session.addJobForTask(task);
}
