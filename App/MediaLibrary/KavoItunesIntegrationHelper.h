#pragma once
// Media-library tags: a finished music or video download that carries one joins the media library's playlist
// of that tag (the usual music and movie tags go to two fixed playlists). The tags are kept by name in the user
// defaults under "iTunesIntegrationTags". The library is Platform::MediaLibrary's shared one.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <string>
#include <vector>

// Main thread only.
namespace KavoItunesIntegrationHelper {

bool isMusicTag(const RVTag& tag);
// Marks the tag; its finished tasks that are not deleted join its playlist at once.
void addMusicTag(const RVTag::Ptr& tag);
// Unmarks the tag; nothing leaves the library.
void removeMusicTag(const RVTag& tag);
// A finished task joins the playlist of each media-library tag it carries.
void addTask(RVTask& task);
// A URL task whose file exists.
void addTaskToPlayListTag(RVTask& task, const RVTag& tag);
// A media file, when the tag is a media-library tag.
void addFileToPlaylistWithTag(const std::string& path, const RVTag& tag);
void addFileToPlayList(const std::string& path, const std::string& tagName);
// The playlist a tag's files join.
std::string playlistName(const std::string& tagName);
// The media files' extensions, lower case.
const std::vector<std::string>& addFilesExtations();

} // namespace KavoItunesIntegrationHelper
