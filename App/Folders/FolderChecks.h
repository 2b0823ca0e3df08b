#pragma once
// Questions about a path the task control asks before a job runs. Any thread.

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace FolderChecks {

// Whether anything is at the path (a link counts, whatever it leads to).
inline bool isPresent(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() &&
           std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// Whether the path leads to something.
inline bool exists(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

inline bool isWritableFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

} // namespace FolderChecks
