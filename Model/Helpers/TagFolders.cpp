/*
 * Gives one file a name in several folders, by hard link on the same volume and by symbolic link
 * elsewhere, and moves the file when the folder that holds it is given up. The linking functions
 * build the place with entryPath() and create the name with makeLink(). releaseFromTagFolder()
 * decides from the inode and link count whether a name can simply go, or whether the file must
 * first move or be handed to another folder. No state is kept: each call reads the file system
 * afresh, and helpers pass the reason of a failure on through errno.
 */
#include "Model/Helpers/TagFolders.h"

#include "Model/Helpers/RecordPaths.h"
#include "Model/ModelLog.h"

#include <QtCore/QDebug>
#include <QtCore/QString>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace TagFolders {

namespace {

// Looks at the name itself, so a dangling link counts as present. No value means that lstat failed
// for whatever reason, not just that nothing is there.
std::optional<struct stat> lstatOf(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

// Follows links, so a dangling link has no value here though lstatOf() sees it.
std::optional<struct stat> statOf(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

// Inode numbers repeat from one volume to the next, so the device must match too.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path with every link on it resolved, as far as it exists.
fs::path resolved(const fs::path& path)
{
    // weakly_canonical resolves the part that exists and appends the rest. If it fails, only "."
    // and ".." are worked out of the text and links stay unresolved.
    std::error_code ec;
    fs::path result = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : result;
}

// The place a path names, its folders' links resolved but not a link at the end.
fs::path location(const fs::path& path)
{
    // Equal locations mean the same directory entry, whereas sameFile() is also true for two hard
    // links in different folders. Resolving the last part as well would make a symbolic link look
    // like the file it leads to.
    return resolved(path.parent_path()) / path.filename();
}

std::string errorText(int error)
{
    return std::strerror(error);
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// Link errors that mean "no hard link here", not "no file" or "no right".
bool hardLinksUnavailable(int error)
{
    // makeLink() falls back to a symbolic link on these: another volume, a file system without
    // hard links, or a file that already has as many names as it may.
    return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP || error == ENOSYS;
}

// rename() that never replaces: file systems without RENAME_NOREPLACE check first.
bool renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These three say that the flag or the call is not supported. Others, such as EEXIST or EXDEV,
    // are real answers and stay in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (lstatOf(to)) {
        // A successful lstat leaves errno at the earlier "not supported" value, and callers build
        // their message from errno.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void copyUserAttributes(int from, int to)
{
    // Linux limits both the name list and a single value to 64 KiB. If listing fails, length is -1
    // and the loop does not run; an attribute that cannot be read or set is passed over without
    // failing the copy.
    std::vector<char> names(65536);
    const ssize_t length = ::flistxattr(from, names.data(), names.size());
    for (ssize_t at = 0; at < length;) {
        const std::string name(names.data() + at);
        // The list is a row of NUL-terminated names; the 1 steps over the NUL.
        at += ssize_t(name.size()) + 1;
        // Attributes outside "user." belong to the system and may need special rights to set.
        if (name.rfind("user.", 0) != 0)
            continue;
        std::vector<char> value(65536);
        const ssize_t size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size >= 0)
            ::fsetxattr(to, name.c_str(), value.data(), size_t(size), 0);
    }
}

bool copyContents(int from, int to)
{
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take fewer bytes than offered, so the rest is offered again. An interrupted
        // write counts as 0 bytes and is repeated.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer.data() + written, size_t(got - written));
            if (put < 0 && errno != EINTR)
                return false;
            written += put > 0 ? put : 0;
        }
    }
}

// A copy of the regular file, complete and synced, under a hidden name in the folder of `to`.
std::optional<fs::path> copyBeside(const fs::path& from, const fs::path& to, std::string* error)
{
    // O_NOFOLLOW makes the open fail on a symbolic link, so the link's target is not copied in its
    // place.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        setError(error, errorText(errno));
        return std::nullopt;
    }
    struct stat st {};
    // mkostemp replaces the six X in place, so "movie.mp4" becomes ".movie.mp4." and six
    // characters. Being in the target's folder lets a plain rename bring the copy to its final
    // name.
    std::string temporary = (to.parent_path() / ("." + to.filename().string() + ".XXXXXX")).string();
    int out = -1;
    bool copied = false;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, "not a regular file");
    } else if ((out = ::mkostemp(temporary.data(), O_CLOEXEC)) < 0) {
        setError(error, errorText(errno));
    } else {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        // mkostemp creates the file for its owner alone, so the original's mode has to be set.
        copied = copyContents(in, out) && ::fchmod(out, st.st_mode & 07777) == 0;
        if (copied) {
            copyUserAttributes(in, out);
            // The times are set after the writing, which would change them again. The sync comes
            // before success is reported because moveAcrossVolumes() then deletes the original.
            copied = ::futimens(out, times) == 0 && ::fsync(out) == 0;
        }
        if (!copied)
            setError(error, errorText(errno));
        // close() can report a write error that came late. It counts only after a good copy, so
        // that an earlier error's text is not overwritten.
        if (::close(out) != 0 && copied) {
            setError(error, errorText(errno));
            copied = false;
        }
        if (!copied)
            ::unlink(temporary.c_str());
    }
    ::close(in);
    if (!copied)
        return std::nullopt;
    return fs::path(temporary);
}

// Copies, renames the copy into place and only then unlinks the original, so a failure on the way
// leaves the original where it was.
bool moveAcrossVolumes(const fs::path& from, const fs::path& to, bool replaceLink, std::string* error)
{
    std::error_code ec;
    // The rename below destroys the link at `to`; its target is kept so that the link can be made
    // again if the move is undone.
    const fs::path oldLink = replaceLink ? fs::read_symlink(to, ec) : fs::path();
    const std::optional<fs::path> copy = copyBeside(from, to, error);
    if (!copy)
        return false;
    // With replaceLink the rename replaces whatever is at `to`; otherwise a name already there
    // makes the move fail.
    if (!(replaceLink ? ::rename(copy->c_str(), to.c_str()) == 0 : renameNoReplace(*copy, to))) {
        setError(error, errorText(errno));
        ::unlink(copy->c_str());
        return false;
    }
    if (::unlink(from.c_str()) == 0)
        return true;
    // The original cannot go: take the copy back so that the file stays in one place.
    setError(error, errorText(errno));
    ::unlink(to.c_str());
    if (!oldLink.empty())
        ::symlink(oldLink.c_str(), to.c_str());
    return false;
}

// Points `entry` at the file's new place. A free place gets a link as well, but something there
// that is not a link to one of ourTargets stays untouched.
void relink(const fs::path& file, const fs::path& entry, const std::vector<fs::path>& ourTargets)
{
    if (lstatOf(entry)) {
        if (!isLinkTo(entry, ourTargets))
            return;
        ::unlink(entry.c_str());
    }
    const std::optional<struct stat> fileStat = statOf(file);
    const std::optional<struct stat> folderStat = statOf(entry.parent_path());
    // If either stat failed, the volumes count as different and makeLink() makes a symbolic link.
    makeLink(file, entry, fileStat && folderStat && fileStat->st_dev == folderStat->st_dev);
}

// The task's only name is in the leaving tag's folder: it moves to the first other tag's folder.
Release moveToNextTag(const fs::path& entry, const fs::path& targetFilePath,
                      const std::vector<std::string>& otherFolders, const std::string& name)
{
    const Release keep{false, std::nullopt};
    if (otherFolders.empty())
        return keep;
    const std::optional<fs::path> home = entryPath(otherFolders.front(), name);
    if (!home)
        return keep;
    // Two tags can share a folder. Then the file is already at home and nothing is moved.
    if (location(*home) != location(entry)) {
        const bool replace = lstatOf(*home).has_value();
        // An occupied place may be overwritten only if it holds a link to this very file, such as
        // the symbolic link of a tag on another volume. Anything else keeps the file where it is.
        if (replace && !isLinkTo(*home, {entry, targetFilePath}))
            return keep;
        std::error_code ec;
        // A failure here is not looked at; it shows as an error of moveFile().
        fs::create_directories(home->parent_path(), ec);
        std::string error;
        if (!moveFile(entry, *home, replace, &error)) {
            qCWarning(kavoModel).noquote()
                << "Cannot move" << QString::fromStdString(entry.string()) << "to"
                << QString::fromStdString(home->string()) << ":" << QString::fromStdString(error);
            return keep;
        }
    }
    // Index 0 is the new home. A later folder at the same location must be skipped too, as
    // relink() would take the file's only name for an old link and unlink it. Symbolic links to
    // the old place dangle by now, but isLinkTo() still knows them by their path.
    for (size_t i = 1; i < otherFolders.size(); ++i)
        if (const std::optional<fs::path> other = entryPath(otherFolders[i], name);
            other && location(*other) != location(*home))
            relink(*home, *other, {entry, targetFilePath, *home});
    return {true, home->string()};
}

// The task's own name in the leaving tag's folder has a second name in another tag's folder: that one
// becomes the task's file, and links on other volumes are pointed at it.
Release handOverToHardLink(const fs::path& entry, const fs::path& targetFilePath, const struct stat& file,
                           const std::vector<std::string>& otherFolders, const std::string& name)
{
    std::optional<fs::path> home;
    for (const std::string& folder : otherFolders) {
        const std::optional<fs::path> other = entryPath(folder, name);
        const std::optional<struct stat> st = other ? lstatOf(*other) : std::nullopt;
        // Only a regular entry with the same inode holds the content itself; a symbolic link would
        // dangle once the old name is gone. The location test rules out the leaving name reached
        // through another folder path.
        if (st && S_ISREG(st->st_mode) && sameFile(*st, file) && location(*other) != location(entry)) {
            home = other;
            break;
        }
    }
    if (!home)
        return {};
    for (const std::string& folder : otherFolders) {
        const std::optional<fs::path> other = entryPath(folder, name);
        const std::optional<struct stat> st = other ? lstatOf(*other) : std::nullopt;
        // st_dev is that of the link itself, as lstatOf() does not follow it. Hard links cannot
        // cross volumes, so what matches here is a symbolic link, and its replacement is made
        // symbolic straight away.
        if (st && st->st_dev != file.st_dev && isLinkTo(*other, {entry, targetFilePath, *home})) {
            ::unlink(other->c_str());
            makeLink(*home, *other, false);
        }
    }
    return {true, home->string()};
}

} // namespace

// The name must be a single component. ".." would leave the folder, a leading "/" would make the
// path drop the folder altogether, and a NUL would cut the path short in system calls.
std::optional<fs::path> entryPath(const std::string& folder, const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return fs::path(RecordPaths::expandTilde(folder)) / name;
}

LinkKind makeLink(const fs::path& file, const fs::path& entry, bool sameVolume, std::string* error)
{
    if (sameVolume) {
        // AT_SYMLINK_FOLLOW links to the file behind `file` if that is itself a symbolic link. An
        // error such as EEXIST ends the attempt, since a symbolic link would fail on it as well.
        if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, entry.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return LinkKind::Hard;
        if (!hardLinksUnavailable(errno)) {
            setError(error, errorText(errno));
            return LinkKind::None;
        }
    }
    // The path is stored as given, so a relative `file` would be looked up from the entry's
    // folder, not from the working folder.
    if (::symlink(file.c_str(), entry.c_str()) == 0)
        return LinkKind::Symbolic;
    setError(error, errorText(errno));
    return LinkKind::None;
}

// Compares by path first, then by inode. The path test recognizes a dangling link, the inode test
// a hard link or a longer chain of links. The file's own name also passes, so a caller that is
// about to unlink must compare locations first, as removeLink() does.
bool isLinkTo(const fs::path& entry, const std::vector<fs::path>& files)
{
    const std::optional<struct stat> st = lstatOf(entry);
    if (!st)
        return false;
    if (S_ISLNK(st->st_mode)) {
        std::error_code ec;
        fs::path target = fs::read_symlink(entry, ec);
        if (ec)
            return false;
        // A relative link target counts from the folder that holds the link.
        if (target.is_relative())
            target = entry.parent_path() / target;
        for (const fs::path& file : files)
            if (location(target) == location(file))
                return true;
    }
    const std::optional<struct stat> reached = S_ISLNK(st->st_mode) ? statOf(entry) : st;
    if (!reached || !S_ISREG(reached->st_mode))
        return false;
    for (const fs::path& file : files)
        if (const std::optional<struct stat> other = statOf(file); other && sameFile(*reached, *other))
            return true;
    return false;
}

bool removeLink(const fs::path& entry, const fs::path& file)
{
    // Nothing there counts as removed; false is left for an entry that is not a link to the file
    // or cannot be unlinked.
    if (!lstatOf(entry))
        return true;
    // The file's own name is not a link to it.
    if (location(entry) == location(file) || !isLinkTo(entry, {file}))
        return false;
    return ::unlink(entry.c_str()) == 0;
}

// With replaceLink, whatever file is at `to` is replaced, so the caller must have checked it, as
// moveToNextTag() does with isLinkTo().
bool moveFile(const fs::path& from, const fs::path& to, bool replaceLink, std::string* error)
{
    const bool moved = replaceLink ? ::rename(from.c_str(), to.c_str()) == 0 : renameNoReplace(from, to);
    if (moved)
        return true;
    // Another volume is the one failure that copying can get round; the rest are final.
    if (errno != EXDEV) {
        setError(error, errorText(errno));
        return false;
    }
    return moveAcrossVolumes(from, to, replaceLink, error);
}

// The answer tells whether the folder is there, not whether a link was made: an occupied name or a
// failed link still gives true.
bool linkIntoTagFolder(const fs::path& file, const std::string& folder, const std::string& name)
{
    const fs::path folderPath = RecordPaths::expandTilde(folder);
    std::error_code ec;
    fs::create_directories(folderPath, ec);
    const std::optional<struct stat> folderStat = statOf(folderPath);
    if (!folderStat || !S_ISDIR(folderStat->st_mode))
        return false;
    if (const std::optional<fs::path> entry = entryPath(folder, name); entry && !lstatOf(*entry)) {
        const std::optional<struct stat> fileStat = lstatOf(file);
        // A file that lstat cannot find counts as being on another volume and gets a symbolic
        // link.
        makeLink(file, *entry, fileStat && fileStat->st_dev == folderStat->st_dev);
    }
    return true;
}

Release releaseFromTagFolder(const std::string& folder, const std::vector<std::string>& otherFolders,
                             const std::string& targetFilePath, const std::string& name)
{
    const std::optional<fs::path> entry = entryPath(folder, name);
    const std::optional<struct stat> here = entry ? lstatOf(*entry) : std::nullopt;
    const std::optional<struct stat> file = targetFilePath.empty() ? std::nullopt : statOf(targetFilePath);
    // A link stays, and anything that is not the task's file is none of our business.
    if (!here || !S_ISREG(here->st_mode) || !file || !sameFile(*here, *file))
        return {};
    // With one name left, unlinking it would delete the content, so the file has to move. With two
    // or more, the content outlives the loss of this one.
    if (here->st_nlink == 1)
        return moveToNextTag(*entry, targetFilePath, otherFolders, name);
    // The leaving name is the path the task itself uses, so another name must take over that role.
    // If the task uses a different path, this is a spare name and is simply unlinked.
    if (location(*entry) == location(targetFilePath))
        return handOverToHardLink(*entry, targetFilePath, *here, otherFolders, name);
    ::unlink(entry->c_str());
    return {};
}

std::optional<fs::path> moveIntoTagFolder(const fs::path& file, const std::string& folder)
{
    const fs::path folderPath = RecordPaths::expandTilde(folder);
    ::mkdir(folderPath.c_str(), 0777);
    const std::optional<fs::path> entry = entryPath(folder, file.filename().string());
    const std::optional<struct stat> fileStat = statOf(file);
    const std::optional<struct stat> folderStat = statOf(folderPath);
    // The move stays within one volume, and no copy is attempted. A folder that could not be made
    // shows here as a missing folderStat.
    if (!entry || !fileStat || !folderStat || fileStat->st_dev != folderStat->st_dev ||
        location(*entry) == location(file))
        return std::nullopt;
    if (!renameNoReplace(file, *entry))
        return std::nullopt;
    return entry;
}

// fileVolume is compared with st_dev and must be the device number of the volume holding the file.
// A folder that fails is logged and the others still get their links.
void linkIntoTagFolders(const fs::path& file, const std::vector<std::string>& folders, uint64_t fileVolume)
{
    const auto failed = [](const std::string& text) {
        qCritical().noquote() << "ApplyTagsAfterDownloadComplete:" << QString::fromStdString(text);
    };
    const fs::path resolvedFile = resolved(file);
    for (const std::string& folder : folders) {
        const fs::path folderPath = resolved(RecordPaths::expandTilde(folder));
        const std::optional<fs::path> entry = entryPath(folderPath.string(), file.filename().string());
        // Equal when the entry is the file itself or a symbolic link that already leads to it.
        if (!entry || resolved(*entry) == resolvedFile)
            continue;
        std::error_code ec;
        // mkdir covers the usual case of one missing level; create_directories is tried when
        // parents are missing too.
        if (::mkdir(folderPath.c_str(), 0777) != 0 && errno != EEXIST && !fs::create_directories(folderPath, ec)) {
            failed(folderPath.string() + ": " + ec.message());
            continue;
        }
        // A name already taken is left alone and not logged, whatever it is.
        if (lstatOf(*entry))
            continue;
        const std::optional<struct stat> folderStat = statOf(folderPath);
        std::string error;
        if (makeLink(file, *entry, folderStat && uint64_t(folderStat->st_dev) == fileVolume, &error) == LinkKind::None)
            failed(entry->string() + ": " + error);
    }
}

} // namespace TagFolders
