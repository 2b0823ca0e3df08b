#pragma once
// Reading a file whose path others may have put anything at: only a regular file (a link to one is followed) is
// read, never a folder, a fifo or a device, and never more than a bound.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

// The whole file; none, with the reason in `why`, when the path is missing, is no regular file, cannot be read or holds
// more than `maxBytes`. Opening never waits (a fifo with no writer is refused at once).
std::optional<std::string> readRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string* why);

} // namespace Platform
