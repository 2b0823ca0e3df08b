#pragma once
// A finished file's tags as the file manager shows them (extended attribute "user.xdg.tags").

#include <filesystem>
#include <string>
#include <vector>

// Writes `names` as the tags of the file at `path`. Tags the file already has stay unless they are names
// of our own tags (`allTagNames`), which give way to `names`. Nothing happens when nothing is at the path
// or its tags cannot be read; a failed write leaves the file as it was. Safe on any thread.
void updateSystemTags(const std::vector<std::string>& names, const std::vector<std::string>& allTagNames,
                      const std::filesystem::path& path);
