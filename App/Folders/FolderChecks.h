#pragma once
// Questions about a path the task control asks before a job runs. Any thread.

#include <filesystem>
#include <string>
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

// Why a task's package cannot be made, asked by making it once more: the system's reason, or that something
// else is in its place; empty when it is made after all.
inline std::string whyNoPackage(const std::filesystem::path& package)
{
    std::error_code error;
    std::filesystem::create_directory(package, error);
    if (error)
        return error.message();
    return std::filesystem::is_directory(package, error) ? std::string()
                                                         : std::make_error_code(std::errc::file_exists).message();
}

inline bool isWritableFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

} // namespace FolderChecks
