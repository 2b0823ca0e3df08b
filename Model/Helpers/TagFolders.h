#pragma once
// A finished file in its tags' folders: the file lives in one of them and the others hold links to it,
// hard links on the file's own volume and symbolic links elsewhere. Plain file-system work on copies of
// paths and names, safe on any thread. Nothing here deletes or replaces a file that is not one of our
// links to the task's file: a user's own file of the same name in a tag folder is left alone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace TagFolders {

// The folder ("~" expanded) joined with the file name; none when the name is not one plain component.
std::optional<std::filesystem::path> entryPath(const std::string& folder, const std::string& name);

enum class LinkKind { None, Hard, Symbolic };

// Makes a link to `file` at `entry`, where nothing may exist yet: a hard link when `sameVolume`, and a
// symbolic link when the file system refuses one (bind mounts, file systems without hard links) or the
// volumes differ. None, with `error` set, when nothing could be made.
LinkKind makeLink(const std::filesystem::path& file, const std::filesystem::path& entry, bool sameVolume,
                  std::string* error = nullptr);

// Whether `entry` is one of our links to the file at any of `files`: a symbolic link naming one of them
// or leading to it, or another name (hard link) of the same file.
bool isLinkTo(const std::filesystem::path& entry, const std::vector<std::filesystem::path>& files);

// Removes `entry` when it is one of our links to `file`; any other item stays. True when nothing of ours
// is left there (also when there was nothing).
bool removeLink(const std::filesystem::path& entry, const std::filesystem::path& file);

// Moves a file, across volumes by copy (contents, mode, times, user attributes) and unlink. Nothing at
// `to` is replaced unless `replaceLink` says that `to` is our own link, which the file then takes the
// place of. On failure (`error` says why) the file is where it was and `to` is as it was.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replaceLink = false,
              std::string* error = nullptr);

// Links a finished task's file into a tag's folder, creating the folder with its parents: a hard link
// when file and folder share a volume, else a symbolic link. An existing entry is left as it is.
// Answers whether the folder exists afterwards.
bool linkIntoTagFolder(const std::filesystem::path& file, const std::string& folder, const std::string& name);

// What taking a tag from a finished task did to the task's file.
struct Release {
    // No: the tag's folder holds the file's only copy and it could not go elsewhere; nothing changed.
    bool released = true;
    // Where the task's file is now, when it moved or another of its names became its home.
    std::optional<std::string> targetFilePath;
};

// Takes the task's file out of the tag's folder. `otherFolders` are the folders of the task's other
// tags, in the task's tag order; `targetFilePath` is the task's file and `name` its file name.
// - A symbolic link in the folder stays, and so does any item that is not the task's file.
// - The task's only name here moves to the first other tag's folder (no without another tag, when
//   something unrelated is in the way, or when the move fails); the further tags' links are made
//   afresh to the new place.
// - The task's own name here, when another tag's folder holds a second name of it, stays; that second
//   name becomes the task's file and links on other volumes are pointed at it.
// - A second name of the task's file here is removed.
Release releaseFromTagFolder(const std::string& folder, const std::vector<std::string>& otherFolders,
                             const std::string& targetFilePath, const std::string& name);

// Moves a finished file into a tag's folder (created without parents when missing) when the folder is on
// the file's volume, never replacing anything there. The new path, or none when the file stayed.
std::optional<std::filesystem::path> moveIntoTagFolder(const std::filesystem::path& file, const std::string& folder);

// Links the file into each tag folder (symbolic links in the folders resolved) where nothing of that name
// exists yet: a hard link when the folder is on `fileVolume`, else a symbolic link. Failures are logged
// and the others still made.
void linkIntoTagFolders(const std::filesystem::path& file, const std::vector<std::string>& folders,
                        uint64_t fileVolume);

} // namespace TagFolders
