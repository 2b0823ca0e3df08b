#include "Platform/RegularFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::optional<std::string> readRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string* why)
{
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    std::string bytes;
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int err = errno;
            ::close(fd);
            return fail(std::strerror(err));
        }
        if (got == 0)
            break;
        if (size_t(got) > maxBytes - bytes.size()) {
            ::close(fd);
            return fail("larger than " + std::to_string(maxBytes) + " bytes");
        }
        bytes.append(chunk.data(), size_t(got));
    }
    ::close(fd);
    return bytes;
}

} // namespace Platform
