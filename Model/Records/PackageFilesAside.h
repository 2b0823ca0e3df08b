#pragma once
// The package descriptions a group of store writes replaced (StoreWriteGroup), written later on the group's flushing
// thread instead of the main thread: replacing a file waits for the disk (a new inode, the data sent ahead of the
// rename) while downloads are written to it. Until a description is written its new bytes are what readers get
// (TaskWrapper reads here first); one replaced again before it is written is written once, with the last bytes. A
// killed process loses what waits: the package keeps its earlier description, as it would have a moment earlier.
// Only descriptions wait here; a package's segment map is written at once, so that it never lags behind its file.
// put: the main thread. The rest: any thread; one writeWaiting at a time, and no writeNow of a package put to
// meanwhile.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace PackageFilesAside {

// The file's new bytes, replacing any that wait for it.
void put(const std::filesystem::path& file, std::string bytes, mode_t mode);
// The bytes waiting for the file, if any.
std::optional<std::string> waiting(const std::filesystem::path& file);
bool anyWaiting();
// Replaces each file that waits, whole, without a flush; the folders written into.
std::vector<std::filesystem::path> writeWaiting();
// Drops what waits for the file at `path`, or for the files of the package at `path`, and waits for a write of
// them under way: before the file or package is moved or removed, so that no write lands there afterwards.
void settle(const std::filesystem::path& path);
// Writes what waits for the files of the package at `package` now: before it is moved.
void writeNow(const std::filesystem::path& package);

} // namespace PackageFilesAside
