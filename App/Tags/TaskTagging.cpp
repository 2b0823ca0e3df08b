/*
 * Keeps a task's tag relations, the links to its file in the tags' folders and its file tags in
 * step. setTags changes the records at once and saves them before it clears links. The calls that
 * finish a download or refresh file tags queue a pass through _later instead, where the task is
 * looked up again by its uid and skipped when it has gone. That pass copies names and paths out of
 * the records and hands the slow disk work to the global thread pool.
 */
#include "App/Tags/TaskTagging.h"

#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/TagFolders.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/SystemTags.h"

#include <QtCore/QThreadPool>

#include <algorithm>
#include <set>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The task as the store still holds it; null when it is gone.
RVTask::Ptr storedTask(KavoTasker& tasker, uint32_t uid)
{
    // With no open store the lookup is not tried; a task that is found but deleted, or out of its
    // context, counts as gone too.
    RVTask::Ptr task = tasker.managedObjectContext() ? tasker.taskWithUID(uid) : nullptr;
    if (!task || !task->managedObjectContext() || task->isDeleted())
        return nullptr;
    return task;
}

void inBackground(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

// Another name of the file in a tag's folder. A symbolic link has no attributes of its own to write, and an item
// of the same name that is not the file (a user's own) is not ours to tag.
bool isOtherNameOf(const fs::path& entry, const fs::path& file)
{
    // lstat looks at the entry itself, so a symbolic link fails S_ISREG; stat would report the
    // file behind it.
    struct stat st {};
    return ::lstat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode) && TagFolders::isLinkTo(entry, {file});
}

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

TaskTagging::TaskTagging(KavoTasker& tasker, KavoTagger& tagger) : _tasker(tasker), _tagger(tagger) {}

// Works out the difference between the names wanted and the tags carried. With A and B on the task
// and the names B and C, C is added, A is removed and B is not touched, so its rating stays as it
// is.
void TaskTagging::setTags(const std::vector<std::string>& names, const RVTask::Ptr& task)
{
    // Comes before the walk over allTags below, which has to find the tags made here.
    for (const std::string& name : names)
        _tagger.tagWithNameFromSender(name, "NewTask");
    const std::set<std::string, std::less<>> wanted(names.begin(), names.end());
    const std::vector<RVTag::Ptr> carried = task->tags();
    const std::set<std::string, std::less<>> carriedNames = namesOf(carried);

    std::vector<RVTag::Ptr> added;
    // Walking the tagger's tags rather than the names means that a name given twice adds its tag
    // once, and that the added tags come in the tagger's order.
    for (const RVTag::Ptr& tag : _tagger.allTags()) {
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
    const RVTag::Ptr defaultTag = _tagger.defaultTag();
    // Also true for a task that carries no tags (0 of 0), so such a task gets the default tag when
    // nothing is added. With the default tag and A carried and no names given, both are in
    // removed, keepDefault is set and only A is taken off.
    const bool removesAll = removed.size() == carried.size();
    const bool keepDefault = removesAll && added.empty() && defaultTag && holds(removed, defaultTag);
    if (added.empty() && removesAll && defaultTag)
        added = {defaultTag};
    const auto leaves = [&](const RVTag::Ptr& tag) { return !(keepDefault && tag == defaultTag); };

    // A finished task goes through its tags' completed-task calls. Any other task has only its
    // relations changed, and the ratings follow: setTagsForTask raises those of the added tags,
    // decRatingForTag lowers those of the removed ones.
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
            _tagger.decRatingForTag(tag);
        }
    }
    _tagger.save();

    // Without a default tag to fall back on, a task can end up with no tags at all; its links are
    // then left where they are.
    if (!removed.empty() && (!added.empty() || !task->tags().empty())) {
        // A tag the task still carries (the default one kept, or one whose folder could not give up the file)
        // keeps its entry.
        const std::vector<RVTag::Ptr> now = task->tags();
        std::erase_if(removed, [&](const RVTag::Ptr& tag) { return holds(now, tag); });
        clearLinksForTask(task, removed);
    }
}

void TaskTagging::setTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names)
{
    if (names.empty()) {
        if (const RVTag::Ptr tag = _tagger.defaultTag()) {
            task->addTagsObject(tag);
            _tagger.incRatingForTag(tag);
        }
        return;
    }
    // A name for which the tagger gives no tag is passed over; the default tag above is for an
    // empty list only.
    for (const std::string& name : names) {
        const RVTag::Ptr tag = _tagger.tagWithNameFromSender(name, "NewTask");
        if (!tag)
            continue;
        tag->setIsChecked(true);
        task->addTagsObject(tag);
        _tagger.incRatingForTag(tag);
    }
}

void TaskTagging::clearLinksForTask(const RVTask::Ptr& task, const std::vector<RVTag::Ptr>& removedTags)
{
    // Links are looked for under the file's present name, so one that carries another name is not
    // found.
    const std::string file = task->targetFile();
    const std::string name = task->targetFileName();
    for (const RVTag::Ptr& tag : removedTags) {
        // Neither the file's own name nor anything that is not a link to it goes.
        if (const std::optional<std::filesystem::path> entry = TagFolders::entryPath(tag->path().value_or(""), name))
            TagFolders::removeLink(*entry, file);
    }
}

bool TaskTagging::isPathEqualToTags(const RVTask::Ptr& task)
{
    const auto normalFolder = [](std::string_view text) {
        // Compares text only and resolves no links. "/Downloads/x/../Films/" becomes
        // "/Downloads/Films/", which has no file name because of its last slash, so parent_path
        // gives "/Downloads/Films", the same as the folder of "/Downloads/Films/a.mkv".
        fs::path folder = fs::path(RecordPaths::expandTilde(text)).lexically_normal();
        return folder.has_filename() ? folder : folder.parent_path();
    };
    const std::optional<std::string> target = task->targetFilePath();
    if (!target)
        return false;
    const fs::path folder = normalFolder(fs::path(*target).parent_path().string());
    for (const RVTag::Ptr& tag : task->tags())
        if (const std::optional<std::string> path = tag->path(); path && normalFolder(*path) == folder)
            return true;
    return false;
}

void TaskTagging::applyTagsAfterDownloadComplete(uint32_t uid)
{
    _later([this, uid] {
        const RVTask::Ptr task = storedTask(_tasker, uid);
        if (!task || task->tags().empty())
            return;
        const std::vector<RVTag::Ptr> tags = task->tags();
        // Read before the file can be moved; the linking below gets it together with the path the
        // file has afterwards.
        const uint64_t volume = FindSystemFolder::diskNumberValueAtPath(task->targetFilePath().value_or(""));
        // Into the first tag's folder, on the file's volume only (a rename); a file the user placed stays.
        if (!task->isRelocatedValue() && !isPathEqualToTags(task)) {
            if (const std::optional<fs::path> moved = TagFolders::moveIntoTagFolder(
                    task->targetFilePath().value_or(""), tags.front()->path().value_or(""))) {
                // Set before the signal, so that whoever saves on it finds the new path in the
                // record.
                task->setDecodedTargetFilePath(moved->string());
                Q_EMIT targetFileMoved(uid);
            }
        }
        std::vector<std::string> folders;
        for (const RVTag::Ptr& tag : tags)
            folders.push_back(tag->path().value_or(""));
        // The path is asked of the task again, as the move may have changed it. The work captures
        // neither this object nor a record, so it can outlast both.
        inBackground([file = fs::path(task->targetFilePath().value_or("")), folders = std::move(folders), volume] {
            TagFolders::linkIntoTagFolders(file, folders, volume);
        });
    });
}

void TaskTagging::updateSystemTagsForTask(const RVTask::Ptr& task)
{
    if (task)
        updateSystemTagsInBackgroundForTask(task->uidValue());
}

void TaskTagging::updateSystemTagsInBackgroundForTask(uint32_t uid)
{
    _later([this, uid] {
        const RVTask::Ptr task = storedTask(_tasker, uid);
        if (!task)
            return;
        std::vector<std::string> names;
        std::vector<fs::path> entries;
        for (const RVTag::Ptr& tag : task->tags()) {
            names.push_back(tag->name().value_or(""));
            if (const std::optional<fs::path> entry =
                    TagFolders::entryPath(tag->path().value_or(""), task->targetFileName()))
                entries.push_back(*entry);
        }
        std::vector<std::string> allNames;
        for (const RVTag::Ptr& tag : _tagger.allTags())
            allNames.push_back(tag->name().value_or(""));
        inBackground([names = std::move(names), allNames = std::move(allNames), file = fs::path(task->targetFile()),
                      entries = std::move(entries)] {
            // The file comes first, then its other names. The entries are checked here and not in
            // the pass above because the check reads the disk.
            updateSystemTags(names, allNames, file);
            for (const fs::path& entry : entries)
                if (isOtherNameOf(entry, file))
                    updateSystemTags(names, allNames, entry);
        });
    });
}
