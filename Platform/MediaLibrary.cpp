#include "Platform/MediaLibrary.h"

#include "Platform/PlatformLog.h"

#include <filesystem>

namespace Platform {

namespace {

std::shared_ptr<MediaLibrary>& sharedLibrary()
{
    static std::shared_ptr<MediaLibrary> library = std::make_shared<MediaLibrary>();
    return library;
}

} // namespace

void MediaLibrary::addFileToPlaylist(const std::string& path, const std::string& playlist)
{
    qCInfo(kavoPlatform, "no media library here: %s not added to the playlist %s",
           std::filesystem::path(path).filename().c_str(), playlist.c_str());
}

MediaLibrary& MediaLibrary::shared()
{
    return *sharedLibrary();
}

void MediaLibrary::setShared(std::shared_ptr<MediaLibrary> library)
{
    sharedLibrary() = library ? std::move(library) : std::make_shared<MediaLibrary>();
}

} // namespace Platform
