#include "Platform/MediaLibrary.h"

#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/PlatformLog.h"
#include "Platform/RegularFile.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace Platform {

namespace {

std::shared_ptr<MediaLibrary>& sharedLibrary()
{
    static std::shared_ptr<MediaLibrary> library = std::make_shared<MediaLibrary>();
    return library;
}

// A playlist of many thousand files stays far below this.
constexpr size_t largestPlaylist = 16 << 20;

// The playlist's lines as they are, without their line ends; none when there is no playlist yet. Nothing, with
// why, when something is there that is not a playlist to read: writing over it would lose what it holds.
std::optional<std::vector<std::string>> linesOf(const std::filesystem::path& file, std::string* why)
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return std::vector<std::string>();
    const std::optional<std::string> text = readRegularFile(file, largestPlaylist, why);
    if (!text)
        return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

void MediaLibrary::addFileToPlaylist(const std::string& path, const std::string& playlist)
{
    const std::filesystem::path file = playlistFile(playlist);
    // A path with a line break cannot be one line of the list.
    if (path.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        qCWarning(kavoPlatform, "a file whose path holds a line break is not added to the playlist %s", file.c_str());
        return;
    }
    std::string why;
    std::optional<std::vector<std::string>> read = linesOf(file, &why);
    if (!read) {
        qCWarning(kavoPlatform, "the playlist %s is not read: %s", file.c_str(), why.c_str());
        return;
    }
    std::vector<std::string>& lines = *read;
    if (std::find(lines.begin(), lines.end(), path) != lines.end())
        return;
    lines.push_back(path);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    why = error.message();
    if (error || !writeFileAtomically(file, text, 0644, &why))
        qCWarning(kavoPlatform, "the playlist %s is not written: %s", file.c_str(), why.c_str());
}

std::filesystem::path MediaLibrary::playlistFile(const std::string& playlist)
{
    std::string name = playlist;
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    return playlistFolder() / (name + ".m3u");
}

std::filesystem::path MediaLibrary::playlistFolder()
{
    return Folders::music() / "Playlists";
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
