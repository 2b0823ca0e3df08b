/*
 * Keeps the file in a tag's folder, the task's tags and the tag's rating in step. The file work
 * comes first in both directions, but only when a tag is taken away can its result stop the
 * change.
 */
#include "Model/Tags/CompletedTaskTags.h"

#include "Model/Tags/TagFolders.h"

void addCompletedTask(const RVTag::Ptr& tag, const RVTask::Ptr& task)
{
    if (!tag || !task)
        return;
    if (TagFolders::linkIntoTagFolder(task->targetFile(), tag->path().value_or(""), task->targetFileName()))
        tag->setIsFolderInvalid(false);
    task->addTagsObject(tag);
    tag->setRatingValue(tag->ratingValue() + 1);
}

bool removeCompletedTask(const RVTag::Ptr& tag, const RVTask::Ptr& task)
{
    if (!tag || !task)
        return false;
    std::vector<std::string> otherFolders;
    for (const RVTag::Ptr& other : task->tags())
        if (other != tag)
            otherFolders.push_back(other->path().value_or(""));
    const TagFolders::Release release = TagFolders::releaseFromTagFolder(
        tag->path().value_or(""), otherFolders, task->targetFilePath().value_or(""), task->targetFileName());
    // No record has been written up to here, so leaving now keeps the tag, the path and the rating
    // as they were.
    if (!release.released)
        return false;
    if (release.targetFilePath)
        task->setTargetFilePath(*release.targetFilePath);
    task->removeTagsObject(tag);
    if (tag->ratingValue() > 0)
        tag->setRatingValue(tag->ratingValue() - 1);
    return true;
}
