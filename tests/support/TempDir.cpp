/*
 * Creates a uniquely named scratch folder, fills it with files on request and removes the whole
 * tree in the destructor. Both file writers go through OpenForWriting, which makes the parent
 * folders first and sets the final mode before any byte is written. Failures are thrown with the
 * text of errno, except during removal.
 */
#include "support/TempDir.h"

#include "support/TestData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace TestSupport {

namespace {

std::runtime_error SystemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Creates each missing folder of `relative` below `base` with mode 0755, whatever the umask.
void MakeFolders(const std::string& base, const std::filesystem::path& relative)
{
    std::filesystem::path path = base;
    for (const auto& part : relative) {
        path /= part;
        if (std::filesystem::is_directory(path))
            continue;
        // mkdir is subject to the umask: with 077 it would yield 0700, which the chmod turns back
        // into 0755. Folders that already exist were skipped above and keep their mode.
        if (::mkdir(path.c_str(), 0755) != 0 || ::chmod(path.c_str(), 0755) != 0)
            throw SystemError("mkdir " + path.string());
    }
}

std::ofstream OpenForWriting(const std::string& base, std::string_view relative, mode_t mode)
{
    // An ofstream creates no folders; for "a/b/c.txt" this makes a and a/b.
    MakeFolders(base, std::filesystem::path(relative).parent_path());
    const std::string path = base + "/" + std::string(relative);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw SystemError("cannot write " + path);
    // Permissions are checked when a file is opened, so even a read-only mode leaves this stream
    // able to write.
    if (::chmod(path.c_str(), mode) != 0)
        throw SystemError("chmod " + path);
    return out;
}

}  // namespace

TempDir::TempDir(std::string_view prefix)
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. With TMPDIR=/var/tmp and prefix "kavo" the pattern is
    // /var/tmp/kavo.XXXXXX.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + ".XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw SystemError("mkdtemp " + pattern);
    _path = buffer.data();
    // mkdtemp creates the folder with mode 0700.
    if (::chmod(_path.c_str(), 0755) != 0)
        throw SystemError("chmod " + _path);
}

TempDir::~TempDir()
{
    std::error_code ignored;  // a destructor has no one to tell; a leftover folder in /tmp is harmless
    std::filesystem::remove_all(_path, ignored);
}

std::string TempDir::pathOf(std::string_view relative) const
{
    return _path + "/" + std::string(relative);
}

std::string TempDir::writeFile(std::string_view relative, std::string_view bytes, mode_t mode) const
{
    const std::string path = pathOf(relative);
    std::ofstream out = OpenForWriting(_path, relative, mode);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Without the flush, an error in the last buffered bytes would surface only in the stream's
    // destructor, which reports nothing.
    if (!out.flush())
        throw SystemError("cannot write " + path);
    return path;
}

std::string TempDir::writeRandomFile(std::string_view relative, std::uint64_t size, std::uint64_t seed) const
{
    const std::string path = pathOf(relative);
    std::ofstream out = OpenForWriting(_path, relative, 0644);
    RandomByteStream random(seed);
    std::vector<char> block(1 << 20);
    // A size of 2.5 MiB is written as blocks of 1, 1 and 0.5 MiB; size 0 leaves an empty file.
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        random.fill(block.data(), count);
        out.write(block.data(), static_cast<std::streamsize>(count));
        left -= count;
    }
    if (!out.flush())
        throw SystemError("cannot write " + path);
    return path;
}

std::string TempDir::makeDir(std::string_view relative) const
{
    MakeFolders(_path, relative);
    return pathOf(relative);
}

}  // namespace TestSupport
