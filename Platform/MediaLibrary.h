#pragma once
// The media library that finished music and videos join. No such application is spoken to on this desktop:
// this stand-in logs what it is asked and sends nothing anywhere.

#include <memory>
#include <string>

namespace Platform {

// Main thread only.
class MediaLibrary {
public:
    virtual ~MediaLibrary() = default;

    // Adds the file to the playlist, which is made when missing; a file already in it stays listed once.
    virtual void addFileToPlaylist(const std::string& path, const std::string& playlist);

    // The library the application uses: this stand-in unless one was set.
    static MediaLibrary& shared();
    static void setShared(std::shared_ptr<MediaLibrary> library);
};

} // namespace Platform
