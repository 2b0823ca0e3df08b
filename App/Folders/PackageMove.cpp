/*
 * Tries a plain rename first and copies only when the kernel reports that the two places lie on
 * different file systems. The copy grows under a temporary name beside the destination and takes
 * the final name once it is synced and compared, so a half-made copy never stands under that name.
 * The original is removed last. Several helpers leave their reason in errno, which has to be read
 * before another call can change it.
 */
#include "App/Folders/PackageMove.h"

#include "App/Folders/FolderChecks.h"
#include "App/Log/AppLog.h"
#include "Model/Records/PackageFilesAside.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace PackageMove {

namespace {

// Always returns false, so a caller can set the reason and leave in one statement. With a null
// error the text is dropped.
bool fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// rename() that never replaces: file systems without RENAME_NOREPLACE check first.
bool renameNoReplace(const fs::path& from, const fs::path& to)
{
    // With this flag the kernel checks and renames in one step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These three codes mean the flag or the call is not supported here. Any other code is a real
    // failure, left in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A plain rename() can take the place of an empty folder, hence the check. EEXIST gives
    // callers the same reason the flag would have given.
    if (FolderChecks::isPresent(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Serves files and folders alike, since Linux lets a folder be opened for reading and synced.
bool syncPath(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Reads both files in blocks of 65,536 bytes. For two files of 100,000 bytes the second read gets
// 34,464, sets the end-of-file state and ends the loop. A file that cannot be opened, or a read
// that breaks off, leaves that state unset, so the answer is false.
bool sameContents(const fs::path& a, const fs::path& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::array<char, 1 << 16> left{};
    std::array<char, 1 << 16> right{};
    while (first && second) {
        first.read(left.data(), left.size());
        second.read(right.data(), right.size());
        if (first.gcount() != second.gcount() || std::memcmp(left.data(), right.data(), size_t(first.gcount())) != 0)
            return false;
    }
    return first.eof() && second.eof();
}

// Copies the folder's files and subfolders into `to` (which exists), each file synced and then compared with
// its original. A package holds nothing else: any other item (a link, a device) stops the copy.
bool copyVerified(const fs::path& from, const fs::path& to, std::string* error)
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const fs::path target = to / entry.path().filename();
        // Does not follow links, so a link reaches the last branch and is refused instead of
        // having its target copied.
        const fs::file_status status = entry.symlink_status(ec);
        if (ec)
            return fail(error, entry.path().string() + ": " + ec.message());
        if (fs::is_directory(status)) {
            // When ec is clear after a failed nested copy, that call has already written its own
            // reason, which must not be overwritten.
            if (!fs::create_directory(target, ec) || !copyVerified(entry.path(), target, error))
                return ec ? fail(error, target.string() + ": " + ec.message()) : false;
        } else if (fs::is_regular_file(status)) {
            if (!fs::copy_file(entry.path(), target, fs::copy_options::none, ec))
                return fail(error, target.string() + ": " + ec.message());
            if (!syncPath(target))
                return fail(error, target.string() + ": " + std::strerror(errno));
            if (!sameContents(entry.path(), target))
                return fail(error, target.string() + ": the copy differs from the original");
        } else {
            return fail(error, entry.path().string() + ": not a file or folder of a package");
        }
    }
    // A folder that cannot be opened yields no entries, so the loop is skipped and the failure
    // shows only here.
    if (ec)
        return fail(error, from.string() + ": " + ec.message());
    // The folder is synced after its contents, so that the names of the new entries reach the disk
    // too.
    return syncPath(to) || fail(error, to.string() + ": " + std::strerror(errno));
}

bool moveAcrossVolumes(const fs::path& from, const fs::path& to, std::string* error)
{
    // Asked before copying to spare a long copy that could not be put in place; renameNoReplace()
    // guards the name again at the end.
    if (FolderChecks::isPresent(to))
        return fail(error, to.string() + ": " + std::strerror(EEXIST));
    // For "/b/film" the pattern is "/b/.film.XXXXXX", and mkdtemp() replaces the X's in place
    // while making the folder. Sharing the destination's parent lets the final step be a rename,
    // not another copy.
    std::string pattern = (to.parent_path() / ("." + to.filename().string() + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return fail(error, to.parent_path().string() + ": " + std::strerror(errno));
    const fs::path copy(pattern);
    std::error_code ec;
    if (!copyVerified(from, copy, error)) {
        fs::remove_all(copy, ec);
        return false;
    }
    if (!renameNoReplace(copy, to)) {
        // Saved first, because remove_all() may change errno.
        const int reason = errno;
        fs::remove_all(copy, ec);
        return fail(error, to.string() + ": " + std::strerror(reason));
    }
    // Asks for the new name to be on disk before the original is removed.
    syncPath(to.parent_path());
    // The copy is whole: a remnant of the original left behind costs room, not the download.
    if (fs::remove_all(from, ec) == static_cast<std::uintmax_t>(-1) || ec)
        qCWarning(kavoApp, "The old package stays at %s: %s", from.c_str(), ec.message().c_str());
    return true;
}

} // namespace

bool movePackage(const fs::path& from, const fs::path& to, std::string* error)
{
    // What a group put aside for the package goes with it.
    PackageFilesAside::writeNow(from);
    // lstat() looks at the item itself, so a link to a folder is refused as well.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return fail(error, from.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(error, from.string() + ": not a package folder");
    if (renameNoReplace(from, to))
        return true;
    // Only EXDEV leads to a copy. An occupied destination or a missing permission ends the move
    // here.
    if (errno != EXDEV)
        return fail(error, to.string() + ": " + std::strerror(errno));
    return moveAcrossVolumes(from, to, error);
}

} // namespace PackageMove
