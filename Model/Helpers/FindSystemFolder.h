#pragma once
// The user's folders, directory creation, free space, volumes, the Trash and extended attributes.

#include "Platform/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace FindSystemFolder {

constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// Folder types and the one domain findSystemFolderType() knows.
inline constexpr uint32_t kApplicationSupportFolderType = fourCharCode("asup");
inline constexpr uint32_t kPreferencesFolderType = fourCharCode("pref");
inline constexpr uint32_t kDomainLibraryFolderType = fourCharCode("dlib");
inline constexpr uint32_t kDownloadsFolderType = fourCharCode("down");
inline constexpr int kUserDomain = -32763;

// The home folder of a login name from the user database; nothing for an unknown name.
std::optional<std::filesystem::path> getHomeDirectory(const std::string& userName);
std::filesystem::path downloadsDirectory();
// Both are the user's data folder ($XDG_DATA_HOME): Linux has no separate Library folder.
std::filesystem::path libraryDirectory();
std::filesystem::path appSupportDirectory();
// The folder of that type in the user domain, created when missing; nothing for another type or
// domain, or when it cannot be created.
std::optional<std::filesystem::path> findSystemFolderType(uint32_t type, int domain);

// Creates the missing folders of the path ("~" expanded); no when an item on the way is not a folder
// or a folder cannot be made.
bool createDirectoryAtPath(const std::filesystem::path& path);

// Bytes free for this user on the volume of a path; nothing when the file system cannot tell.
using FreeSpace = std::function<std::optional<uint64_t>(const std::filesystem::path&)>;
std::optional<uint64_t> systemFreeSpace(const std::filesystem::path& path);
// Whether the volume of the path (or, while the path does not exist, of its folder) has strictly more
// than `bytes` free.
bool isDiskHasSpace(double bytes, const std::filesystem::path& path, const FreeSpace& freeSpace = systemFreeSpace);

// "vSize", "fSize" (bytes), "type", "description" (texts), "unmountable", "removable", "isWritable"
// (bools); nothing when the volume reports no size.
std::optional<Platform::Dictionary> getVolumeAttributes(const std::filesystem::path& path);

// The device number of the item itself (a link is not followed); equal numbers mean the same volume.
// Safe on any thread.
std::optional<uint64_t> diskNumberAtPath(const std::filesystem::path& path);
uint64_t diskNumberValueAtPath(const std::filesystem::path& path);

// Yes when the item is in the Trash or there was nothing to move.
bool trashFileAtPath(const std::filesystem::path& path);

// The file manager's comment, written straight into the item's extended attributes.
void setCommentForFolder(const std::string& comment, const std::filesystem::path& path);
bool setCommentForPath(const std::string& comment, const std::filesystem::path& path);

// Writes raw bytes as the named extended attribute; a missing argument is logged and nothing written.
void setMetaData(const std::optional<Platform::Data>& data, std::string_view key, const std::filesystem::path& path,
                 bool traverseLink);
// A property-list object (XML form) or a text (UTF-8) as the named attribute; failures are ignored.
void setExternalArtibuteFileTraverseLinkKeyObject(const std::filesystem::path& path, bool traverseLink,
                                                   std::string_view key, const Platform::Value& object);
void setExternalArtibuteFileTraverseLinkKeyString(const std::filesystem::path& path, bool traverseLink,
                                                   std::string_view key, std::string_view text);

} // namespace FindSystemFolder
