/*
 * Connects a tag record with its tasks, its filter rule and its folder on disk. Adding or removing
 * a finished task first lets TagFolders arrange the files, then updates the relation and the
 * rating that counts along with it. Removal can be refused by the file step, in which case the
 * records stay as they were.
 */
#include "Model/Records/RVTag.h"

#include "Model/Helpers/TagFolders.h"
#include "Model/Records/RVTask.h"
#include "Platform/PropertyList.h"

#include <algorithm>

namespace {

constexpr std::string_view kTasks = "tasks";

} // namespace

std::vector<std::shared_ptr<RVTask>> RVTag::allTask() const
{
    std::vector<std::shared_ptr<RVTask>> tasks;
    // The cast leaves out any related object that is not an RVTask.
    for (const Platform::ManagedObject::Ptr& object : relatedObjects(kTasks))
        if (auto task = std::dynamic_pointer_cast<RVTask>(object))
            tasks.push_back(std::move(task));
    return tasks;
}

int RVTag::shownTaskCount() const
{
    // A closing store cuts every link without telling the records.
    return managedObjectContext() ? _shownTaskCount : 0;
}

void RVTag::addTasksObject(const std::shared_ptr<RVTask>& task)
{
    if (task)
        addRelatedObject(kTasks, task);
}

std::optional<Platform::Dictionary> RVTag::autoFilter() const
{
    const std::optional<Platform::Data> archived = autoFilterData();
    if (!archived)
        return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(archived->data()), archived->size());
    std::optional<Platform::Value> rule = Platform::parsePropertyList(bytes);
    // Bytes that do not parse, or whose root is not a dictionary, count as no rule.
    if (!rule || !rule->isDictionary())
        return std::nullopt;
    return std::move(*rule->asDictionary());
}

void RVTag::setAutoFilter(const std::optional<Platform::Dictionary>& rule)
{
    std::optional<std::string> archived;
    if (rule)
        archived = Platform::propertyListXML(*rule);
    if (!archived) {
        setAutoFilterData(std::nullopt);
        return;
    }
    setAutoFilterData(Platform::Data(archived->begin(), archived->end()));
}

void RVTag::setInvalidTaskUID(uint32_t uid)
{
    // Removing first keeps the uid from being listed twice and moves it to the end: 5 put into [5,
    // 7] gives [7, 5].
    removeInvalidTaskUID(uid);
    _invalidTaskUIDs.push_back(uid);
}

void RVTag::removeInvalidTaskUID(uint32_t uid)
{
    std::erase(_invalidTaskUIDs, uid);
}

void RVTag::addCompletedTask(const std::shared_ptr<RVTask>& task)
{
    if (!task)
        return;
    // A failed link does not stop the tagging; it only leaves the folder's invalid mark as it was.
    if (TagFolders::linkIntoTagFolder(task->targetFile(), path().value_or(""), task->targetFileName()))
        setIsFolderInvalid(false);
    task->addTagsObject(std::static_pointer_cast<RVTag>(shared_from_this()));
    setRatingValue(ratingValue() + 1);
}

bool RVTag::removeCompletedTask(const std::shared_ptr<RVTask>& task)
{
    if (!task)
        return false;
    const Ptr self = std::static_pointer_cast<RVTag>(shared_from_this());
    std::vector<std::string> otherFolders;
    // Must run while the task still has its tags. Order matters, as the first folder is the
    // preferred new home: removing B from A, B, C passes A, then C.
    for (const Ptr& other : task->tags())
        if (other != self)
            otherFolders.push_back(other->path().value_or(""));
    const TagFolders::Release release = TagFolders::releaseFromTagFolder(
        path().value_or(""), otherFolders, task->targetFilePath().value_or(""), task->targetFileName());
    // Leaving here keeps the tag on the task, since its folder still holds the only copy.
    if (!release.released)
        return false;
    // The task must learn its new path, or it would go on pointing at the name just given up.
    if (release.targetFilePath)
        task->setDecodedTargetFilePath(*release.targetFilePath);
    task->removeTagsObject(self);
    // Stops at 0, so the count never turns negative.
    if (ratingValue() > 0)
        setRatingValue(ratingValue() - 1);
    return true;
}
