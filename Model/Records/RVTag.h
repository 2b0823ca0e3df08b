#pragma once
// A tag (entity "RVTag"): a user category of downloads with a folder, an icon, a rating, a position and an
// auto-tag rule, and the tasks that carry it. Main thread only.

#include "Model/Records/KavoRecord.h"
#include "Platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class RVTask;

class RVTag : public KavoRecord {
public:
    using Ptr = std::shared_ptr<RVTag>;
    static constexpr std::string_view entityName = "RVTag";

    // ---- Stored attributes ----
    std::optional<std::string> name() const { return text("name"); }
    void setName(std::optional<std::string_view> name) { setText("name", name); }
    // The tag's folder; may begin with "~".
    std::optional<std::string> path() const { return text("path"); }
    void setPath(std::optional<std::string_view> path) { setText("path", path); }
    std::optional<std::string> iconPath() const { return text("iconPath"); }
    void setIconPath(std::optional<std::string_view> path) { setText("iconPath", path); }
    // The folder as a bookmark: here simply its path's bytes.
    std::optional<Platform::Data> bookmark() const { return data("bookmark"); }
    void setBookmark(std::optional<Platform::Data> bookmark) { setData("bookmark", std::move(bookmark)); }
    // The archived rule; see autoFilter.
    std::optional<Platform::Data> autoFilterData() const { return data("autoFilterData"); }
    void setAutoFilterData(std::optional<Platform::Data> data) { setData("autoFilterData", std::move(data)); }
    Platform::Value isChecked() const { return value("isChecked"); }
    void setIsChecked(Platform::Value checked) { setValue("isChecked", std::move(checked)); }
    // The default tag.
    Platform::Value isOther() const { return value("isOther"); }
    void setIsOther(Platform::Value other) { setValue("isOther", std::move(other)); }
    // The tag may feed a media-library playlist.
    Platform::Value iTunes() const { return value("iTunes"); }
    void setITunes(Platform::Value iTunes) { setValue("iTunes", std::move(iTunes)); }
    Platform::Value order() const { return value("order"); }
    void setOrder(Platform::Value order) { setValue("order", std::move(order)); }
    Platform::Value position() const { return value("position"); }
    void setPosition(Platform::Value position) { setValue("position", std::move(position)); }
    // Usage count: completed tasks linked into the folder.
    Platform::Value rating() const { return value("rating"); }
    void setRating(Platform::Value rating) { setValue("rating", std::move(rating)); }
    uint32_t ratingValue() const { return uint32_t(value("rating").toUInt64()); }
    void setRatingValue(uint32_t rating) { setValue("rating", rating); }
    std::optional<std::string> osTag() const { return text("osTag"); }
    void setOsTag(std::optional<std::string_view> tag) { setText("osTag", tag); }

    // ---- Tasks (the inverse of RVTask's tags) ----
    std::vector<std::shared_ptr<RVTask>> allTask() const;
    // How many of them are neither deleted nor hidden (a mark counts only when it is 1). Kept as tasks come and go
    // and their marks change (each task tells its tags), never counted: the tag panel asks every tag at each reload.
    int shownTaskCount() const;
    void addTasksObject(const std::shared_ptr<RVTask>& task);

    // ---- Finished tasks and the tag's folder ----
    // Links the task's file into the folder (made when missing; a folder that exists afterwards is no
    // longer marked invalid), adds this tag to the task and raises the rating.
    void addCompletedTask(const std::shared_ptr<RVTask>& task);
    // Takes the task's file out of the folder (see TagFolders::releaseFromTagFolder), following it with
    // the task's path when it moves, then removes this tag from the task and lowers the rating (never
    // below 0). No, and nothing changes, when the folder holds the file's only copy and it cannot go
    // elsewhere.
    bool removeCompletedTask(const std::shared_ptr<RVTask>& task);

    // ---- Auto-tag rule ----
    // The rule dictionary; none without data or when the data is not a rule dictionary.
    std::optional<Platform::Dictionary> autoFilter() const;
    // None clears it.
    void setAutoFilter(const std::optional<Platform::Dictionary>& rule);

    // ---- Transient state ----
    // The uids of tasks whose file is missing from the folder: each once, the latest last.
    const std::vector<uint32_t>& invalidTaskUIDs() const { return _invalidTaskUIDs; }
    void setInvalidTaskUID(uint32_t uid);
    void removeInvalidTaskUID(uint32_t uid);
    size_t invalidTasksCount() const { return _invalidTaskUIDs.size(); }
    bool isFolderInvalid() const { return _isFolderInvalid; }
    void setIsFolderInvalid(bool invalid) { _isFolderInvalid = invalid; }
    // Just made in the preferences and not confirmed yet.
    bool isNew() const { return _isNew; }
    void setIsNew(bool isNew) { _isNew = isNew; }

private:
    friend class RVTask;
    void countShownTask(int change) { _shownTaskCount += change; }

    int _shownTaskCount = 0;
    std::vector<uint32_t> _invalidTaskUIDs;
    bool _isFolderInvalid = false;
    bool _isNew = false;
};
