#pragma once
// Extended attributes on files: raw values, and the tags, comment and progress that file managers show.
// File systems without user attributes answer Unsupported, which callers treat as "nothing to do".

#include "Platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::ExtendedAttributes {

enum class Status { Done, Unsupported, Failed };

inline constexpr std::string_view tagsAttribute = "user.xdg.tags";
inline constexpr std::string_view commentAttribute = "user.xdg.comment";
inline constexpr std::string_view progressAttribute = "user.kavo.progress";

// The attribute's bytes; nothing when it is missing or cannot be read (`status` says which:
// Done for a missing attribute). `traverseLink` false reads a symbolic link's own attributes.
std::optional<Data> get(const std::filesystem::path& path, std::string_view name, bool traverseLink = true,
                        Status* status = nullptr);
Status set(const std::filesystem::path& path, std::string_view name, std::string_view bytes,
           bool traverseLink = true);
// A missing attribute counts as removed.
Status remove(const std::filesystem::path& path, std::string_view name, bool traverseLink = true);

// Tags: comma-separated UTF-8. Nothing when the file cannot be read; empty when it has none.
std::optional<std::vector<std::string>> fileTags(const std::filesystem::path& path);
// A comma inside a tag name becomes a space (the list has no escape); an empty list removes the attribute.
Status setFileTags(const std::filesystem::path& path, const std::vector<std::string>& tags);

std::optional<std::string> fileComment(const std::filesystem::path& path);
Status setFileComment(const std::filesystem::path& path, std::string_view comment);

// The fraction done (0 to 1), stored as "%f" text.
std::optional<double> progress(const std::filesystem::path& path);
Status setProgress(const std::filesystem::path& path, double fraction);

} // namespace Platform::ExtendedAttributes
