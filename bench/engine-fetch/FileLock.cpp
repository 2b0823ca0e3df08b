#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FileLock::~FileLock() {
  if (fd >= 0) ::close(fd);
}

std::string FileLock::Acquire(const std::string& path) {
  const int opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (opened < 0) return std::string("cannot open ") + path + ": " + std::strerror(errno);
  if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(opened);
    if (error == EWOULDBLOCK) return path + " is being written by another run";
    return std::string("cannot lock ") + path + ": " + std::strerror(error);
  }
  if (fd >= 0) ::close(fd);
  fd = opened;
  return {};
}
