/*
 * Works out a task's paths, sizes, tag links and display texts from its stored attributes, and
 * keeps its tags' counts of shown tasks in step. Both path setters decode first and then pass one
 * check before anything is stored, and the package path, file name and folder are all derived from
 * that stored path. Tag counts are not set by the tag methods themselves: didSetValue and didLink
 * adjust them by one as marks and links change. The texts mostly return an empty string when there
 * is nothing to show. Two getters, fileSizeValue and getCompleteDate, may also write to the
 * record.
 */
#include "Model/Records/RVTask.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/StringFormSize.h"
#include "Model/ModelLog.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTags = "tags";
constexpr std::string_view kDeletedMark = "isDeletedTask";
constexpr std::string_view kHiddenMark = "isHiddenTask";

// A task counts among its tags' shown tasks unless a mark is 1.
bool shownWith(const Platform::Value& deleted, const Platform::Value& hidden)
{
    // Compares with exactly 1 rather than testing for non-zero, so a mark of 2 still leaves the
    // task shown.
    return deleted.toInt64() != 1 && hidden.toInt64() != 1;
}

// A function-local static is built on first use, so a hook can be set at any point of start-up.
// Until then it is empty and tests false.
RVTask::MediaLibraryHook& mediaLibraryHook()
{
    static RVTask::MediaLibraryHook hook;
    return hook;
}

// Size of the file at the path; 0 when there is none.
int64_t fileSizeAt(const std::optional<std::string>& path)
{
    if (!path || path->empty())
        return 0;
    // With an error code file_size does not throw; a missing file or a folder ends up as 0.
    std::error_code ec;
    const auto size = fs::file_size(RecordPaths::expandTilde(*path), ec);
    return ec ? 0 : int64_t(size);
}

// A ".." would lead out of the folder the path names, and the package with it.
bool leadsUp(std::string_view path)
{
    // Compares whole components, so "a/../b" is caught at its second one while "a..b/c" passes.
    // The <= lets a path ending in "/" finish with an empty component, for which substr at the
    // very end is still valid.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// Local midnight of the day the time falls on.
Platform::Date startOfDay(Platform::Date time)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // Has mktime work out whether summer time applies at midnight, which can differ from the hour
    // given on a day the clocks change.
    local.tm_isdst = -1;
    return std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::from_time_t(std::mktime(&local)));
}

} // namespace

int64_t RVTask::fileSizeValue()
{
    const int64_t stored = value("fileSize").toInt64();
    if (stored != 0)
        return stored;
    // Only a finished task's file has the task's size; before that the target path may hold anything.
    if (stateValue() != TaskState::finished)
        return 0;
    // A size of 0 is not stored, so an empty or missing file is looked up again at the next call.
    const int64_t size = fileSizeAt(targetFilePath());
    if (size != 0)
        setFileSizeValue(size);
    return size;
}

void RVTask::setTargetFilePath(std::optional<std::string_view> path)
{
    // An absent or empty path is stored as given and clears the target; it does not go through the
    // refusal below.
    if (!path || path->empty()) {
        setText("targetFilePath", path);
        return;
    }
    storeTargetFilePath(RecordPaths::decodedPath(*path), *path);
}

void RVTask::setDecodedTargetFilePath(std::string_view path)
{
    storeTargetFilePath(RecordPaths::plainPath(path), path);
}

void RVTask::storeTargetFilePath(const std::optional<std::string>& path, std::string_view given)
{
    // The check runs on the decoded path, because an encoded ".." shows only after decoding. The
    // text as given serves the log alone.
    if (!path || leadsUp(*path)) {
        qCWarning(kavoModel).noquote() << "Target path without a usable file name, or with \"..\" in it, refused:"
                                       << QString::fromUtf8(given.data(), qsizetype(given.size()));
        return;
    }
    setText("targetFilePath", *path);
}

std::string RVTask::targetFileName() const
{
    const std::optional<std::string> path = targetFilePath();
    return path ? RecordPaths::lastPathComponent(*path) : std::string();
}

std::optional<std::string> RVTask::targetFolder() const
{
    const std::optional<std::string> path = targetFilePath();
    if (!path)
        return std::nullopt;
    return RecordPaths::expandTilde(RecordPaths::deletingLastPathComponent(*path));
}

std::string RVTask::wrapperPath() const
{
    return TaskWrapper::pathForTarget(targetFilePath().value_or("")).string();
}

std::string RVTask::targetFile() const
{
    // The answer changes with the state: the same task names a file in its package until it is
    // finished, and the target from then on.
    if (stateValue() == TaskState::finished || typeValue() == 1)
        return targetFilePath().value_or("");
    const std::optional<fs::path> inPackage = TaskWrapper(wrapperPath()).entry(targetFileName());
    return inPackage ? inPackage->string() : std::string();
}

bool RVTask::createWrapper() const
{
    return TaskWrapper(wrapperPath()).create();
}

std::vector<std::shared_ptr<RVTag>> RVTask::tags() const
{
    // The caller gets its own list of shared pointers, so it may add or remove tags while walking
    // it.
    std::vector<std::shared_ptr<RVTag>> tags;
    for (const Platform::ManagedObject::Ptr& object : relatedObjects(kTags))
        if (auto tag = std::dynamic_pointer_cast<RVTag>(object))
            tags.push_back(std::move(tag));
    return tags;
}

void RVTask::addTagsObject(const std::shared_ptr<RVTag>& tag)
{
    if (!tag)
        return;
    // Linked before the hook runs, so the hook is called after the tag was handed to the record.
    // It is called even when the task already had the tag.
    addRelatedObject(kTags, tag);
    if (const MediaLibraryHook& hook = mediaLibraryHook())
        hook(*this);
}

void RVTask::removeTagsObject(const std::shared_ptr<RVTag>& tag)
{
    if (tag)
        removeRelatedObject(kTags, tag);
}

void RVTask::didSetValue(uint32_t attribute, const Platform::Value& old)
{
    const std::string& name = entity().attributes()[attribute].name;
    const bool deletedMark = name == kDeletedMark;
    if (!deletedMark && name != kHiddenMark)
        return;
    // Only one mark has changed, so the earlier state is the old value of that mark with the
    // present value of the other. Setting deleted from 0 to 1 on an unhidden task gives true, then
    // false, and each tag loses one; on a hidden task both are false and the counts stay.
    const bool was = deletedMark ? shownWith(old, value(kHiddenMark)) : shownWith(value(kDeletedMark), old);
    const bool is = shownWith(value(kDeletedMark), value(kHiddenMark));
    if (was == is)
        return;
    for (const Platform::ManagedObject::Ptr& object : relatedObjects(kTags))
        if (auto* tag = dynamic_cast<RVTag*>(object.get()))
            tag->countShownTask(is ? 1 : -1);
}

void RVTask::didLink(const Platform::RelationshipDescription& relationship, Platform::ManagedObject& other, bool added)
{
    // A task that isn't shown was never in the count, so linking or unlinking it must not change
    // it. If it is shown again later, didSetValue adds it to the tags it has then.
    if (relationship.name != kTags || !shownWith(value(kDeletedMark), value(kHiddenMark)))
        return;
    if (auto* tag = dynamic_cast<RVTag*>(&other))
        tag->countShownTask(added ? 1 : -1);
}

void RVTask::setMediaLibraryHook(MediaLibraryHook hook)
{
    mediaLibraryHook() = std::move(hook);
}

std::string RVTask::loadedSizeRepresentation() const
{
    const int64_t loaded = loadedSizeValue();
    return loaded == 0 ? std::string("0") : StringFormSize::stringFromSizeDec(loaded, true);
}

std::string RVTask::fileSizeRepresentation()
{
    int64_t size = fileSizeValue();
    // Unlike fileSizeValue this looks at the disk in any state, and the size found is shown but
    // not stored, as it may not be the final one.
    if (size == 0)
        size = fileSizeAt(targetFilePath());
    if (size != 0)
        return StringFormSize::stringFromSizeDec(size, true);
    if (stateValue() == TaskState::downloading && loadedSizeValue() > 0)
        return StringFormSize::stringFromSizeDec(loadedSizeValue(), true);
    return {};
}

std::string RVTask::loadedPercentRepresentation() const
{
    const float percent = loadedPercentValue();
    // Written as a negation so that a NaN also gives an empty text, along with zero and negative
    // values.
    if (!(percent > 0))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", double(percent));
    return text;
}

std::string RVTask::loadSpeedRepresentation() const
{
    const std::string speed = downloadSpeedRepresentation();
    return speed.empty() ? speed : " (" + speed + ")";
}

std::string RVTask::downloadSpeedRepresentation() const
{
    if (stateValue() != TaskState::downloading || loadSpeedValue() == 0)
        return {};
    return StringFormSize::stringFromSpeedDec(loadSpeedValue(), true);
}

std::string RVTask::elapsedTimeRepresentation() const
{
    const uint32_t seconds = elapsedTimeSecValue();
    return seconds == 0 ? std::string() : StringFormSize::timeStringFromSeconds(seconds);
}

std::string RVTask::leftTimeRepresentation() const
{
    const int64_t loaded = loadedSizeValue();
    const int64_t size = value("fileSize").toInt64();
    const int64_t speed = loadSpeedValue();
    if (stateValue() != TaskState::downloading || loaded == 0 || size == 0 || speed == 0)
        return {};
    // More loaded than expected, or a speed below zero, leaves nothing to wait for.
    const int64_t left = std::clamp<int64_t>((size - loaded) / speed, 0, std::numeric_limits<uint32_t>::max());
    // With size 1000, loaded 400 and speed 250, 600 / 250 rounds down to 2 seconds. The clamp's
    // upper bound keeps this cast from wrapping.
    return " " + StringFormSize::timeStringFromSeconds(uint32_t(left));
}

std::optional<std::string> RVTask::tagsRepresentation() const
{
    std::vector<std::string> names;
    for (const std::shared_ptr<RVTag>& tag : tags())
        names.push_back(tag->name().value_or(""));
    if (names.empty())
        return std::nullopt;
    // Sorting also puts unnamed tags first, where they add neither text nor separator: "" and "a"
    // give "a". A single unnamed tag gives an empty string, not none.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

float RVTask::loadedPercentValue() const
{
    const int64_t size = value("fileSize").toInt64();
    if (size == 0)
        return 0;
    // Computed in double, as a float can't hold large byte counts exactly. 50 of 200 gives 25;
    // more loaded than expected gives over 100.
    return float(double(loadedSizeValue()) / double(size) * 100.0);
}

Platform::Date RVTask::elapsedTime() const
{
    // Any day serves a formatter that shows the time of day; 1 January 2000 has no clock change.
    std::tm day{};
    day.tm_year = 100;
    day.tm_mday = 1;
    day.tm_isdst = -1;
    const auto midnight = std::chrono::system_clock::from_time_t(std::mktime(&day));
    // 3661 seconds reads as 01:01:01. From 24 hours on the time of day starts over, so 90000
    // seconds reads as 01:00:00.
    return std::chrono::time_point_cast<std::chrono::milliseconds>(midnight) +
           std::chrono::seconds(elapsedTimeSecValue());
}

std::optional<Platform::Date> RVTask::completeDateSort() const
{
    if (std::optional<Platform::Date> complete = completeTime())
        return complete;
    // A task not yet completed sorts by its creation time, and may still have no date at all.
    return createTime();
}

Platform::Date RVTask::getCompleteDate()
{
    std::optional<Platform::Date> complete = completeTime();
    if (!complete) {
        complete = StringFormSize::currentDate();
        // The full time is stored and only the returned value is cut to midnight, so later calls
        // give the same day.
        setCompleteTime(complete);
    }
    return startOfDay(*complete);
}
