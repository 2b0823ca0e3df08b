#pragma once
// What the controller asks of the FTP file list. Until it exists every choice is cancelled.

#include "Platform/Value.h"

#include <optional>
#include <string>
#include <vector>

// Main thread only.
class FtpListSide {
public:
    virtual ~FtpListSide() = default;

    // The user ticks the files of a folder to fetch, every entry ticked at first. `title` is the folder's
    // address; each entry holds "filename", "size" and "date". The ticks in list order, or none when the user
    // cancelled.
    virtual std::optional<std::vector<bool>> chooseFtpFiles(const std::string& title, const Platform::Array& entries)
    {
        (void)title, (void)entries;
        return std::nullopt;
    }
};
