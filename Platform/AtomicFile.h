#pragma once
// The one way this program replaces a file: readers see the old content or the new, never a mix.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Platform {

// Whether a write flushes the file and its folder to disk itself, or leaves that to one flushFileSystem of the
// caller after many writes (readers still see the old content or the new, never a mix).
enum class Flush { now, byCaller };

// Writes the bytes to a temporary file in the same folder, flushes it to disk, renames it over `file` and
// flushes the folder. On failure the old file is untouched, no temporary is left and `error` says why. The old
// file's blocks are freed on the closing thread (Platform/LateClose), not the caller's.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0644,
                         std::string* error = nullptr, Flush flush = Flush::now);
// Flushes to disk everything written to the file system that holds `path`.
bool flushFileSystem(const std::filesystem::path& path, std::string* error = nullptr);
// The same for a file that must not exist yet: never replaces one. False, with `error` set, when the name is
// taken (another writer may have been first).
bool createFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0600,
                          std::string* error = nullptr);

} // namespace Platform
