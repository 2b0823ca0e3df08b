#include "Platform/AtomicFile.h"

#include "Platform/LateClose.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

namespace Platform {

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, const std::string& what, int err)
{
    if (error)
        *error = what + ": " + std::strerror(err);
    return false;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Opens `path` read-only and hands it to `flush`: fsync for a folder, syncfs for the file system it lies on.
bool flushThrough(const fs::path& path, int flags, int (*flush)(int), std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return fail(error, "cannot open " + path.string() + " to flush it", errno);
    const int rc = flush(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        return fail(error, "cannot flush " + path.string(), err);
    return true;
}

// Writes and flushes a temporary file beside `file`, then renames it over `file` or, when `replace` is off,
// links it to a `file` that must not exist.
bool writeThenPlace(const fs::path& file, std::string_view bytes, mode_t mode, std::string* error, bool replace,
                    Flush flush = Flush::now)
{
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, "cannot create a temporary file in " + folder.string(), errno);

    auto abandon = [&](const std::string& what) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(error, what, err);
    };
    if (!writeAll(fd, bytes))
        return abandon("cannot write " + temp);
    if (::fchmod(fd, mode) != 0)
        return abandon("cannot set the mode of " + temp);
    if (flush == Flush::now && ::fsync(fd) != 0)
        return abandon("cannot flush " + temp);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(error, "cannot close " + temp, err);
    }
    // The file replaced is held (by its path only, nothing of it opened) until it is replaced: its blocks are then
    // freed on the closing thread, not here.
    const int replaced = replace ? ::open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    // rename() replaces; link() never does, and leaves the temporary's name to remove.
    const bool placed = replace ? ::rename(temp.c_str(), file.c_str()) == 0 : ::link(temp.c_str(), file.c_str()) == 0;
    const int placeError = errno;
    closeLater(replaced);
    if (!placed || !replace)
        ::unlink(temp.c_str());
    if (!placed)
        return fail(error, (replace ? "cannot replace " : "cannot create ") + file.string(), placeError);
    if (flush == Flush::byCaller)
        return true;
    // The new name is durable only once the folder itself is flushed.
    return flushThrough(folder, O_DIRECTORY, ::fsync, error);
}

} // namespace

bool writeFileAtomically(const fs::path& file, std::string_view bytes, mode_t mode, std::string* error, Flush flush)
{
    return writeThenPlace(file, bytes, mode, error, true, flush);
}

bool createFileAtomically(const fs::path& file, std::string_view bytes, mode_t mode, std::string* error)
{
    return writeThenPlace(file, bytes, mode, error, false);
}

bool flushFileSystem(const fs::path& path, std::string* error)
{
    return flushThrough(path, 0, ::syncfs, error);
}

} // namespace Platform
