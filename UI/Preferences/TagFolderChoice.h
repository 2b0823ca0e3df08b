#pragma once
// Where the Tags pane puts tag folders: a newly named tag's own folder in the default download folder, and the
// folders of several tags moved under one chosen folder. Paths only; nothing here touches the disk.

#include <functional>
#include <string>

namespace TagFolderChoice {

// The default folder ("~" expanded) joined with the name; while `taken` says a tag has it already, the name
// with 1, 2, 3 ... appended.
std::string folderForNewTag(const std::string& defaultFolder, const std::string& name,
                            const std::function<bool(const std::string&)>& taken);

// The chosen folder joined with the last component of the tag's old folder.
std::string folderInChosen(const std::string& chosen, const std::string& oldFolder);

// Whether two folders are the same place by name ("~" expanded, trailing separators and dots ignored).
bool sameFolder(const std::string& a, const std::string& b);

} // namespace TagFolderChoice
