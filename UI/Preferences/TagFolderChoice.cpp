/*
 * Builds and compares tag folder paths as text, putting each folder through one normalizing step
 * first so that different spellings of the same path meet.
 */
#include "UI/Preferences/TagFolderChoice.h"

#include "Model/Helpers/RecordPaths.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path normalized(const std::string& folder)
{
    fs::path path = fs::path(RecordPaths::expandTilde(folder)).lexically_normal();
    // A trailing separator leaves the last component empty, so "/a/b/" is cut to "/a/b"; the root
    // has no parent to fall back on and stays.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path;
}

} // namespace

namespace TagFolderChoice {

std::string folderForNewTag(const std::string& defaultFolder, const std::string& name,
                            const std::function<bool(const std::string&)>& taken)
{
    const std::string base = (normalized(defaultFolder) / name).string();
    // The bare name is tried first: with "/d/Films" and "/d/Films1" taken, the result is
    // "/d/Films2".
    std::string candidate = base;
    // Every tag can hold one candidate at most, so the search ends.
    for (unsigned i = 1; taken(candidate); ++i)
        candidate = base + std::to_string(i);
    return candidate;
}

std::string folderInChosen(const std::string& chosen, const std::string& oldFolder)
{
    return (normalized(chosen) / normalized(oldFolder).filename()).string();
}

bool sameFolder(const std::string& a, const std::string& b)
{
    return normalized(a) == normalized(b);
}

} // namespace TagFolderChoice
