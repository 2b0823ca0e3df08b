#pragma once
// The media library that finished music and videos join. On this desktop a playlist is an M3U file of its name
// in the music folder's "Playlists" folder, which media players read: one absolute path a line.

#include <filesystem>
#include <memory>
#include <string>

namespace Platform {

// Main thread only.
class MediaLibrary {
public:
    virtual ~MediaLibrary() = default;

    // Adds the file to the playlist, which is made when missing; a file already in it stays listed once. The
    // playlist is replaced in one step, so a player never reads half of it. Failures are logged only.
    virtual void addFileToPlaylist(const std::string& path, const std::string& playlist);

    // The playlist's file: "<name>.m3u" in playlistFolder(), a "/" in the name written as "_".
    static std::filesystem::path playlistFile(const std::string& playlist);
    // The XDG music folder's "Playlists".
    static std::filesystem::path playlistFolder();

    // The library the application uses: the playlist files unless another was set.
    static MediaLibrary& shared();
    static void setShared(std::shared_ptr<MediaLibrary> library);
};

} // namespace Platform
