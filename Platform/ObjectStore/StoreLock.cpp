/*
 * Opens a file beside the store, takes an exclusive flock on it without waiting, and hands the
 * descriptor to an object that closes it when destroyed.
 */
#include "Platform/ObjectStore/StoreLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

std::unique_ptr<StoreLock> StoreLock::acquire(const std::filesystem::path& store, std::string* error)
{
    const std::string file = store.string() + std::string(suffix);
    // Close-on-exec: a program we start must not keep the store locked after we end.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = "cannot open the lock file " + file + ": " + std::strerror(errno);
        return nullptr;
    }
    int rc;
    // Held elsewhere, the lock fails at once with EWOULDBLOCK; only a call interrupted by a signal
    // is repeated.
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since close may change errno.
        const int err = errno;
        ::close(fd);
        if (error)
            *error = err == EWOULDBLOCK
                         ? "the store " + store.string() + " is in use by another Kavo (locked by " + file + ")"
                         : "cannot lock " + file + ": " + std::strerror(err);
        return nullptr;
    }
    return std::unique_ptr<StoreLock>(new StoreLock(fd));
}

// The lock file stays: deleting it could let two openers lock different files of the same name.
StoreLock::~StoreLock()
{
    ::close(_fd);
}

} // namespace Platform
