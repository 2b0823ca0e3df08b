#pragma once
// A download task: one persistent record of the task store (entity "RVTask", abstract; every task is an
// RVUrl). Stored attributes may be absent; an absent number reads 0 or false through the ...Value accessors.
// Besides its row the task carries transient run-time state and its log for this run. Main thread only.

#include "Model/Records/TaskLog.h"
#include "Model/Records/KavoRecord.h"
#include "Platform/Value.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class RVTag;

class RVTask : public KavoRecord {
public:
    using Ptr = std::shared_ptr<RVTask>;
    static constexpr std::string_view entityName = "RVTask";

    // ---- Stored attributes ----
    // The task id, unique among tasks; also the engine's job id.
    Platform::Value uid() const { return value("uid"); }
    void setUid(Platform::Value uid) { setValue("uid", std::move(uid)); }
    uint32_t uidValue() const { return uint32_t(value("uid").toUInt64()); }
    // 0 = URL download; 1 is reserved and never created.
    Platform::Value type() const { return value("type"); }
    void setType(Platform::Value type) { setValue("type", std::move(type)); }
    int typeValue() const { return int(value("type").toInt64()); }
    void setTypeValue(int type) { setValue("type", type); }
    // An index into TaskState::keys.
    Platform::Value state() const { return value("state"); }
    void setState(Platform::Value state) { setValue("state", std::move(state)); }
    int stateValue() const { return int(value("state").toInt64()); }
    void setStateValue(int state) { setValue("state", state); }
    Platform::Value fileSize() const { return value("fileSize"); }
    void setFileSize(Platform::Value size) { setValue("fileSize", std::move(size)); }
    // The stored size; when there is none and the task is finished, the size of its file (then stored).
    int64_t fileSizeValue();
    void setFileSizeValue(int64_t size) { setValue("fileSize", size); }
    Platform::Value loadedSize() const { return value("loadedSize"); }
    void setLoadedSize(Platform::Value size) { setValue("loadedSize", std::move(size)); }
    int64_t loadedSizeValue() const { return value("loadedSize").toInt64(); }
    void setLoadedSizeValue(int64_t size) { setValue("loadedSize", size); }
    Platform::Value elapcedSec() const { return value("elapcedSec"); }
    void setElapcedSec(Platform::Value seconds) { setValue("elapcedSec", std::move(seconds)); }
    uint32_t elapsedTimeSecValue() const { return uint32_t(value("elapcedSec").toUInt64()); }
    void setElapsedTimeSecValue(uint32_t seconds) { setValue("elapcedSec", seconds); }
    std::optional<Platform::Date> createTime() const { return date("createTime"); }
    void setCreateTime(std::optional<Platform::Date> time) { setDate("createTime", time); }
    std::optional<Platform::Date> completeTime() const { return date("completeTime"); }
    void setCompleteTime(std::optional<Platform::Date> time) { setDate("completeTime", time); }
    Platform::Value isDeletedTask() const { return value("isDeletedTask"); }
    void setIsDeletedTask(Platform::Value deleted) { setValue("isDeletedTask", std::move(deleted)); }
    bool isDeletedTaskValue() const { return value("isDeletedTask").toBool(); }
    void setIsDeletedTaskValue(bool deleted) { setValue("isDeletedTask", deleted); }
    Platform::Value isScheduled() const { return value("isScheduled"); }
    void setIsScheduled(Platform::Value scheduled) { setValue("isScheduled", std::move(scheduled)); }
    bool isScheduledValue() const { return value("isScheduled").toBool(); }
    void setIsScheduledValue(bool scheduled) { setValue("isScheduled", scheduled); }
    Platform::Value isSuspended() const { return value("isSuspended"); }
    void setIsSuspended(Platform::Value suspended) { setValue("isSuspended", std::move(suspended)); }
    bool isSuspendedValue() const { return value("isSuspended").toBool(); }
    void setIsSuspendedValue(bool suspended) { setValue("isSuspended", suspended); }
    // The target folder was chosen at intake: the finished file stays where it is.
    Platform::Value isRelocated() const { return value("isRelocated"); }
    void setIsRelocated(Platform::Value relocated) { setValue("isRelocated", std::move(relocated)); }
    bool isRelocatedValue() const { return value("isRelocated").toBool(); }
    void setIsRelocatedValue(bool relocated) { setValue("isRelocated", relocated); }
    Platform::Value isHiddenTask() const { return value("isHiddenTask"); }
    void setIsHiddenTask(Platform::Value hidden) { setValue("isHiddenTask", std::move(hidden)); }
    // Smaller runs first: unfinished tasks 0, 1, 2 ..., finished ones from 10000.
    Platform::Value priority() const { return value("priority"); }
    void setPriority(Platform::Value priority) { setValue("priority", std::move(priority)); }
    uint32_t priorityValue() const { return uint32_t(value("priority").toUInt64()); }
    void setPriorityValue(uint32_t priority) { setValue("priority", priority); }
    // Position in the task list.
    Platform::Value order() const { return value("order"); }
    void setOrder(Platform::Value order) { setValue("order", std::move(order)); }
    uint32_t orderValue() const { return uint32_t(value("order").toUInt64()); }
    void setOrderValue(uint32_t order) { setValue("order", order); }
    // Per-task limits; 0 = none.
    Platform::Value speedLimit() const { return value("speedLimit"); }
    void setSpeedLimit(Platform::Value limit) { setValue("speedLimit", std::move(limit)); }
    uint32_t speedLimitValue() const { return uint32_t(value("speedLimit").toUInt64()); }
    void setSpeedLimitValue(uint32_t limit) { setValue("speedLimit", limit); }
    Platform::Value speedLimitU() const { return value("speedLimitU"); }
    void setSpeedLimitU(Platform::Value limit) { setValue("speedLimitU", std::move(limit)); }
    uint32_t speedLimitUValue() const { return uint32_t(value("speedLimitU").toUInt64()); }
    void setSpeedLimitUValue(uint32_t limit) { setValue("speedLimitU", limit); }
    // The uid of the task this one was made from; 0 or absent when none.
    Platform::Value parentUid() const { return value("parentUid"); }
    void setParentUid(Platform::Value uid) { setValue("parentUid", std::move(uid)); }
    Platform::Value childrenUid() const { return value("childrenUid"); }
    void setChildrenUid(Platform::Value uid) { setValue("childrenUid", std::move(uid)); }

    // ---- Paths ----
    // The finished file's full path, stored decoded once (see RecordPaths::decodedPath) and read back as
    // stored. A path without a usable file name, or with a ".." component, is refused and the stored one kept.
    std::optional<std::string> targetFilePath() const { return text("targetFilePath"); }
    void setTargetFilePath(std::optional<std::string_view> path);
    // For a path the file system gave (a file moved, a package found): it is decoded already, so a name
    // such as "a%41.zip" stays as it is (see RecordPaths::plainPath).
    void setDecodedTargetFilePath(std::string_view path);
    // The file name of the target; "" without a path.
    std::string targetFileName() const;
    // The target's folder, "~" expanded; none without a path.
    std::optional<std::string> targetFolder() const;
    // The package: the target path + ".kavo"; "" without a path.
    std::string wrapperPath() const;
    // Where the file is written: the target once finished (or for type 1), else inside the package;
    // "" when that name would lead out of the package.
    std::string targetFile() const;
    // Makes the package folder (see TaskWrapper::create).
    bool createWrapper() const;

    // ---- Tags (the inverse of RVTag's tasks) ----
    std::vector<std::shared_ptr<RVTag>> tags() const;
    std::vector<std::shared_ptr<RVTag>> allTags() const { return tags(); }
    // Adds the tag and hands the task to the media library; a null tag is ignored.
    void addTagsObject(const std::shared_ptr<RVTag>& tag);
    void removeTagsObject(const std::shared_ptr<RVTag>& tag);
    // The media-library integration that learns of every tag given to a task.
    using MediaLibraryHook = std::function<void(RVTask& task)>;
    static void setMediaLibraryHook(MediaLibraryHook hook);

    // ---- Transient state (memory only; empty for every new or fetched record) ----
    Platform::Value loadSpeed() const { return _loadSpeed; }
    void setLoadSpeed(Platform::Value speed) { _loadSpeed = std::move(speed); }
    int64_t loadSpeedValue() const { return _loadSpeed.toInt64(); }
    void setLoadSpeedValue(int64_t bytesPerSecond) { _loadSpeed = bytesPerSecond; }
    int errCount() const { return _errCount; }
    void incErrCount() { ++_errCount; }
    bool isStarttedStop() const { return _isStartedStop; }
    void setIsStartedStop(bool stopping) { _isStartedStop = stopping; }
    bool isLocationsInvalid() const { return _isLocationsInvalid; }
    void setIsLocationsInvalid(bool invalid) { _isLocationsInvalid = invalid; }
    bool isInvalid() const { return _isInvalid; }
    void setIsInvalid(bool invalid) { _isInvalid = invalid; }
    int maxOrderId() const { return _maxOrderId; }
    void setMaxOrderId(int orderId) { _maxOrderId = orderId; }
    bool needReloadTask() const { return _needReloadTask; }
    void setneedReloadTask(bool reload) { _needReloadTask = reload; }
    const std::optional<std::string>& lastError() const { return _lastError; }
    void setLastError(std::optional<std::string> error) { _lastError = std::move(error); }
    // Images the task list keeps here; the model never looks into them.
    const std::any& smallIcon() const { return _smallIcon; }
    void setSmallIcon(std::any icon) { _smallIcon = std::move(icon); }
    const std::any& bigIcon() const { return _bigIcon; }
    void setBigIcon(std::any icon) { _bigIcon = std::move(icon); }

    // ---- Log ----
    const std::vector<KavoLogItem>& downloadLog() const { return _log.items(); }
    void setDownloadLog(std::vector<KavoLogItem> items) { _log.setItems(std::move(items)); }
    void addLogItem(KavoLogItem item) { _log.add(std::move(item)); }
    void replaceLastLogItem(KavoLogItem item) { _log.replaceLast(std::move(item)); }
    std::string logText() const { return _log.text(); }
    void saveLogToPasteboard() const { _log.saveToPasteboard(); }
    // False when the file could not be written.
    bool saveLogToFile(const std::string& path) const { return _log.saveToFile(path); }
    bool needRefreshLog() { return _log.needRefresh(); }
    void setNeedRefreshLog(bool refresh) { _log.setNeedRefresh(refresh); }

    // ---- Texts for the task list, properties, sorting and search ----
    std::string loadedSizeRepresentation() const;
    std::string fileSizeRepresentation();
    std::string loadedPercentRepresentation() const;
    std::string loadSpeedRepresentation() const;
    std::string downloadSpeedRepresentation() const;
    std::string elapsedTimeRepresentation() const;
    std::string leftTimeRepresentation() const;
    // The tag names in plain character order, joined by ", "; none without tags.
    std::optional<std::string> tagsRepresentation() const;
    std::optional<std::string> commentRepresentation() const { return text("comment"); }
    std::string stateToolTip() const { return {}; }
    std::string stateRepresentation() const { return {}; }
    // loadedSize / fileSize x 100; 0 while the size is unknown.
    float loadedPercentValue() const;
    // Midnight (local) of a fixed day plus the elapsed seconds: for a time-of-day formatter.
    Platform::Date elapsedTime() const;
    std::optional<Platform::Date> completeDateSort() const;
    // The day of completion (local midnight); a task without one is marked complete now.
    Platform::Date getCompleteDate();

protected:
    // Keep the count of shown tasks of each of its tags (RVTag::shownTaskCount) as its marks and tags change.
    void didSetValue(uint32_t attribute, const Platform::Value& old) override;
    void didLink(const Platform::RelationshipDescription& relationship, Platform::ManagedObject& other,
                 bool added) override;

private:
    // Stores `path`, or keeps the stored path when there is none or it leads up, and says so.
    void storeTargetFilePath(const std::optional<std::string>& path, std::string_view given);

    Platform::Value _loadSpeed;
    int _errCount = 0;
    bool _isStartedStop = false;
    bool _isLocationsInvalid = false;
    bool _isInvalid = false;
    int _maxOrderId = 0;
    bool _needReloadTask = false;
    std::optional<std::string> _lastError;
    std::any _smallIcon;
    std::any _bigIcon;
    TaskLog _log;
};
