// A finished file in its tags' folders, and its file tags. The records are read on the main thread in a later
// pass of its loop; the file-system work then runs on a background thread from plain copies and touches no record.
#include "App/AppDelegate.h"

#include "App/Session/TaskSession.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/TagFolders.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/SystemTags.h"

#include <QtCore/QThreadPool>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The task as the store still holds it; null when it is gone.
RVTask::Ptr storedTask(KavoTasker* tasker, uint32_t uid)
{
    RVTask::Ptr task = tasker ? tasker->taskWithUID(uid) : nullptr;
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
    struct stat st {};
    return ::lstat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode) && TagFolders::isLinkTo(entry, {file});
}

} // namespace

bool AppDelegate::isPathEqualToTags(const RVTask::Ptr& task)
{
    const auto normalFolder = [](std::string_view text) {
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

void AppDelegate::applyTagsAfterDownloadComplete(uint32_t uid)
{
    later([this, uid] {
        const RVTask::Ptr task = storedTask(_tasker.get(), uid);
        if (!task || task->tags().empty())
            return;
        const std::vector<RVTag::Ptr> tags = task->tags();
        const uint64_t volume = FindSystemFolder::diskNumberValueAtPath(task->targetFilePath().value_or(""));
        // Into the first tag's folder, on the file's volume only (a rename); a file the user placed stays.
        if (!task->isRelocatedValue() && !isPathEqualToTags(task)) {
            if (const std::optional<fs::path> moved = TagFolders::moveIntoTagFolder(
                    task->targetFilePath().value_or(""), tags.front()->path().value_or(""))) {
                task->setDecodedTargetFilePath(moved->string());
                _session->SaveTasks();
            }
        }
        std::vector<std::string> folders;
        for (const RVTag::Ptr& tag : tags)
            folders.push_back(tag->path().value_or(""));
        inBackground([file = fs::path(task->targetFilePath().value_or("")), folders = std::move(folders), volume] {
            TagFolders::linkIntoTagFolders(file, folders, volume);
        });
    });
}

void AppDelegate::updateSystemTagsForTask(const RVTask::Ptr& task)
{
    if (task)
        updateSystemTagsInBackgroundForTask(task->uidValue());
}

void AppDelegate::updateSystemTagsInBackgroundForTask(uint32_t uid)
{
    later([this, uid] {
        const RVTask::Ptr task = storedTask(_tasker.get(), uid);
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
        for (const RVTag::Ptr& tag : _tagger->allTags())
            allNames.push_back(tag->name().value_or(""));
        inBackground([names = std::move(names), allNames = std::move(allNames), file = fs::path(task->targetFile()),
                      entries = std::move(entries)] {
            updateSystemTags(names, allNames, file);
            for (const fs::path& entry : entries)
                if (isOtherNameOf(entry, file))
                    updateSystemTags(names, allNames, entry);
        });
    });
}
