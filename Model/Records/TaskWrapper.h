#pragma once
// The partial-download package of an unfinished task: a folder next to the target, named after it
// with the extension "kavo", holding the partial file, the segment map ("data.plist"), the cookie text
// ("cookies.string") and a description of the task ("download.plist").
// Every file is replaced atomically. The package may come from outside (opened from the file manager),
// so what is read back is checked before anybody uses it.

#include "Platform/Value.h"
#include "RavlinCore/DownloadEntity.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TaskWrapper {
public:
    static constexpr std::string_view extension = "kavo";
    static constexpr std::string_view mapFileName = "data.plist";
    static constexpr std::string_view cookiesFileName = "cookies.string";
    static constexpr std::string_view infoFileName = "download.plist";
    // The description's key of the remote file's validator (see RVUrl::validator).
    static constexpr std::string_view validatorKey = "validator";

    // The package of a target: the full target path with ".kavo" appended (none for an empty target).
    static std::filesystem::path pathForTarget(const std::filesystem::path& targetFilePath);

    explicit TaskWrapper(std::filesystem::path path);
    const std::filesystem::path& path() const { return _path; }

    // Creates the package folder; an existing package keeps its contents. Yes without a path.
    // No (and a console line) when the folder cannot be made.
    bool create() const;

    // An entry of the package; none when the name would lead out of it.
    std::optional<std::filesystem::path> entry(std::string_view name) const;

    // The remaining byte ranges, as an array of {"start", "length"} dictionaries.
    bool writeDownloadMap(const std::vector<DownloadNode>& map) const;
    // None when the file is missing, unreadable or holds anything but such ranges, or (with a console
    // line) when the ranges cannot be what is missing of a file of fileSize bytes.
    std::optional<std::vector<DownloadNode>> readDownloadMap(int64_t fileSize) const;

    // The cookie header text, enciphered, readable by the owner only.
    bool writeCookies(std::string_view cookies) const;
    // None when missing or not enciphered by this installation.
    std::optional<std::string> readCookies() const;

    // Writes the task's attributes; credentials are dropped whatever the caller passes.
    bool writeInfo(Platform::Dictionary attributes) const;
    // The attributes a task may take from a package: known keys with values of the right kind and range
    // only. Never credentials, ids, state or paths. None when the file is missing or no dictionary.
    std::optional<Platform::Dictionary> readInfo() const;

private:
    std::filesystem::path _path;
};
