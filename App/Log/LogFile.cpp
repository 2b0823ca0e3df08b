#include "App/Log/LogFile.h"

#include "Platform/Folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace LogFile {

std::filesystem::path logFilePath()
{
    return Platform::Folders::logs() / "Kavo.log";
}

bool initLogger(const std::filesystem::path& file, std::string* error)
{
    std::error_code folderError;
    std::filesystem::create_directories(file.parent_path(), folderError);
    // Non-blocking, and a regular file only: a fifo with no reader would hold the start, a device takes no log.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error)
            *error = "cannot open " + file.string() + ": not a regular file";
        return false;
    }
    // Writes to a file never wait anyway; the flag only guarded the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::fflush(stderr);
    std::fflush(stdout);
    ::dup2(fd, STDERR_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    // Whole lines reach the file as they are written, interleaved in order with standard error.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return true;
}

} // namespace LogFile
