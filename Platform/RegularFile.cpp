/*
 * Reads a regular file in pieces under a byte bound, either into memory or into a new file. Both
 * public functions drive the same loop, which opens the path once and passes each piece to a
 * callback that can stop it. A failure puts its reason in `why` if the caller gave one, and a copy
 * that fails is removed again.
 */
#include "Platform/RegularFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool refusedBecause(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

// Hands each piece of the file to `take` (which answers false to stop); false with the reason when the file is
// refused, cannot be read or runs past the bound.
bool readPieces(const std::filesystem::path& file, size_t maxBytes, std::string* why,
                const std::function<bool(const char*, size_t)>& take)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refusedBecause(why, std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // The check is made on the open descriptor, not on the path, so what was checked is what gets
    // read even if the path is changed meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return refusedBecause(why, "not a regular file");
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
    // The size said is refused at once; the reading still stops at the bound, as the file may grow meanwhile.
    if (uintmax_t(info.st_size) > maxBytes)
        return refusedBecause(why, tooLarge);
    std::array<char, 64 * 1024> chunk;
    for (size_t total = 0;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refusedBecause(why, std::strerror(errno));
        if (got == 0)
            return true;
        // `total` never passes maxBytes, so the subtraction cannot wrap. With a bound of 100 and
        // 90 read, 10 more bytes pass, while 11 are refused before `take` sees them.
        if (size_t(got) > maxBytes - total)
            return refusedBecause(why, tooLarge);
        total += size_t(got);
        if (!take(chunk.data(), size_t(got)))
            return false;
    }
}

} // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string* why)
{
    std::string bytes;
    if (!readPieces(file, maxBytes, why, [&](const char* piece, size_t size) {
            bytes.append(piece, size);
            return true;
        }))
        return std::nullopt;
    return bytes;
}

bool copyRegularFile(const std::filesystem::path& file, const std::filesystem::path& copy, size_t maxBytes,
                     std::string* why)
{
    // O_EXCL fails when anything already has this name, so an existing file is neither overwritten
    // nor reached by the unlink below.
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0)
        return refusedBecause(why, "cannot make " + copy.string() + ": " + std::strerror(errno));
    const bool copied = readPieces(file, maxBytes, why, [&](const char* piece, size_t size) {
        while (size > 0) {
            // A write may take only part of the piece, so the loop goes on with the rest.
            const ssize_t put = ::write(out, piece, size);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return refusedBecause(why, "cannot write " + copy.string() + ": " + std::strerror(errno));
            piece += put;
            size -= size_t(put);
        }
        return true;
    });
    // Closing can report a write error that came late. It is told only if the copying went well,
    // so an earlier reason is not overwritten.
    const bool closed = ::close(out) == 0;
    if (copied && !closed)
        refusedBecause(why, "cannot write " + copy.string() + ": " + std::strerror(errno));
    if (!copied || !closed)
        ::unlink(copy.c_str());
    return copied && closed;
}

} // namespace Platform
