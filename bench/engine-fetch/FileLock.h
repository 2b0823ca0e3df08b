#pragma once

#include <string>

// An exclusive lock on a file for as long as the object lives, so that two runs never write one file.
// flock(2) rather than fcntl(2) locks: the engine opens and closes the same file on its own, and closing
// any descriptor of a file drops all of the process's fcntl locks on it.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file, creating it empty when it is missing. Empty when the lock is held; else why not.
  std::string Acquire(const std::string& path);
  bool Held() const { return fd >= 0; }

 private:
  int fd = -1;
};
