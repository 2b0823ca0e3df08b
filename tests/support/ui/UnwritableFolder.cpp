/*
 * Takes write access away in two steps, the mode and then the inode's immutable flag, asking
 * access() after each whether the process can still write.
 */
#include "support/ui/UnwritableFolder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace UiTest {

namespace {

bool setImmutable(const std::filesystem::path& folder, bool on)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the one bit changes; the folder's other flags are written back as read.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

UnwritableFolder::UnwritableFolder(std::filesystem::path folder) : _folder(std::move(folder))
{
    std::filesystem::permissions(_folder, std::filesystem::perms(0555));
    if (::access(_folder.c_str(), W_OK) == 0) // the permission bits do not bind this user
        _immutable = setImmutable(_folder, true);
    _ok = ::access(_folder.c_str(), W_OK) != 0;
}

UnwritableFolder::~UnwritableFolder()
{
    // The flag goes first, as an immutable folder refuses a change of mode, even from root.
    if (_immutable)
        setImmutable(_folder, false);
    std::filesystem::permissions(_folder, std::filesystem::perms(0755));
}

} // namespace UiTest
