/*
 * Keeps a list of tag names in the user defaults and passes the files of finished downloads to the
 * media library under those tags. Marking a tag walks over its tasks, and a finished task walks
 * over its tags; both paths meet in addTaskToPlayListTag, which checks the task's kind and its
 * file. The file step then checks the tag and the extension before the library is called.
 */
#include "App/MediaLibrary/KavoItunesIntegrationHelper.h"

#include "Model/Records/TaskStates.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/MediaLibrary.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QString>

#include <algorithm>
#include <filesystem>

namespace KavoItunesIntegrationHelper {

namespace {

constexpr const char* kTagsKey = "iTunesIntegrationTags";

Platform::UserDefaults& defaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

// Replaces the whole list: callers read it, change their copy and store that, so two overlapping
// changes would lose one.
void storeTags(Platform::Array tags)
{
    defaults().setObject(std::move(tags), kTagsKey);
    defaults().synchronize();
}

} // namespace

// Tags are matched by name alone, so two tags of the same name are marked together, and a tag
// without a name counts as "".
bool isMusicTag(const RVTag& tag)
{
    const Platform::Array tags = defaults().arrayForKey(kTagsKey);
    return std::find(tags.begin(), tags.end(), Platform::Value(tag.name().value_or(""))) != tags.end();
}

void addMusicTag(const RVTag::Ptr& tag)
{
    // Keeps a name from being listed twice, and its files from being added again by a second call.
    if (!tag || isMusicTag(*tag))
        return;
    Platform::Array tags = defaults().arrayForKey(kTagsKey);
    tags.emplace_back(tag->name().value_or(""));
    storeTags(std::move(tags));
    // The tag must be stored by now: addFileToPlaylistWithTag asks isMusicTag again and would drop
    // every file.
    for (const RVTask::Ptr& task : tag->allTask()) {
        if (task && task->stateValue() == TaskState::finished && !task->isDeletedTaskValue())
            addTaskToPlayListTag(*task, *tag);
    }
}

void removeMusicTag(const RVTag& tag)
{
    if (!isMusicTag(tag))
        return;
    Platform::Array tags = defaults().arrayForKey(kTagsKey);
    tags.erase(std::remove(tags.begin(), tags.end(), Platform::Value(tag.name().value_or(""))), tags.end());
    storeTags(std::move(tags));
}

void addTask(RVTask& task)
{
    if (task.stateValue() != TaskState::finished)
        return;
    for (const RVTag::Ptr& tag : task.tags()) {
        if (tag && isMusicTag(*tag))
            addTaskToPlayListTag(task, *tag);
    }
}

void addTaskToPlayListTag(RVTask& task, const RVTag& tag)
{
    if (task.typeValue() != 0)
        return;
    const std::string path = task.targetFilePath().value_or("");
    // With an error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error))
        addFileToPlaylistWithTag(path, tag);
}

void addFileToPlaylistWithTag(const std::string& path, const RVTag& tag)
{
    if (!isMusicTag(tag))
        return;
    // extension() keeps the dot, so "Song.MP3" gives ".MP3", then "MP3", then "mp3". A file
    // without an extension gives "", which is not in the list.
    const std::string extension =
        QString::fromStdString(std::filesystem::path(path).extension().string()).mid(1).toLower().toStdString();
    const std::vector<std::string>& media = addFilesExtations();
    if (std::find(media.begin(), media.end(), extension) != media.end())
        addFileToPlayList(path, tag.name().value_or(""));
}

void addFileToPlayList(const std::string& path, const std::string& tagName)
{
    Platform::MediaLibrary::shared().addFileToPlaylist(path, playlistName(tagName));
}

std::string playlistName(const std::string& tagName)
{
    // The plain and the localized name lead to the same playlist. The comparison is exact, letter
    // case included.
    if (tagName == "music" || tagName == Platform::localizedStringForKey("TagMusic"))
        return Platform::localizedStringForKey("DownlodedMusic");
    if (tagName == "movie" || tagName == Platform::localizedStringForKey("TagMovie"))
        return Platform::localizedStringForKey("DownlodedVideo");
    return tagName;
}

const std::vector<std::string>& addFilesExtations()
{
    static const std::vector<std::string> extensions = {"mp3", "m4r",  "m3u",  "pls", "rmp",  "wav", "wave", "mp2",
                                                        "aif", "aifc", "aiff", "mpg", "mpga", "nvf", "mov",  "cdda",
                                                        "aa",  "aax",  "m4a",  "m4v", "m4p",  "m4b", "mp4"};
    return extensions;
}

} // namespace KavoItunesIntegrationHelper
