#include "RavlinCore/FileHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace FileIO {

int32_t CRefCounter::AddRef() {
  std::lock_guard lock(mutex_);
  return count_++;
}

void CRefCounter::Release() {
  bool last;
  {
    std::lock_guard lock(mutex_);
    last = --count_ == 0;
  }
  // Exactly one releaser sees 0; the mutex must not be held while it is destroyed with the object.
  if (last) delete this;
}

namespace {

std::ios_base::failure StreamFailure(const std::string& what, int error) {
  return std::ios_base::failure(what, std::error_code(error, std::generic_category()));
}

}  // namespace

FileHandler::FileHandler(const std::string& path, bool create) : path(path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd_ < 0) throw StreamFailure("cannot open " + path, errno);
  // Only a file with content is cut: ext4 takes any cut to length 0, even of an empty file, for a file being
  // replaced and writes out on close all that was written to it since, so the close at the end of a whole
  // download would wait for the disk.
  struct stat status {};
  if (!create || (::fstat(fd_, &status) == 0 && status.st_size == 0) || ::ftruncate(fd_, 0) == 0) return;
  const int error = errno;
  ::close(fd_);
  throw StreamFailure("cannot empty " + path, error);
}

FileHandler::~FileHandler() { ::close(fd_); }

void FileHandler::Seek(int64_t offset) {
  if (offset < 0) Fail("seek to a negative offset", EINVAL);
  position_ = offset;
}

void FileHandler::Write(const void* bytes, size_t length) {
  auto* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = ::pwrite(fd_, next, length, position_);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("write failed", errno);
    }
    if (written == 0) Fail("write failed", EIO);
    next += written;
    length -= static_cast<size_t>(written);
    position_ += written;
  }
}

namespace {

bool FitsIn(const struct statvfs& space, uint64_t lacking) {
  const uint64_t block = space.f_frsize > 0 ? space.f_frsize : 1;
  return lacking / block + (lacking % block != 0) <= space.f_bavail;
}

}  // namespace

bool FileHandler::HasRoomFor(int64_t size) const {
  struct stat status {};
  struct statvfs space {};
  if (::fstat(fd_, &status) != 0 || ::fstatvfs(fd_, &space) != 0) return true;
  if (size <= status.st_size) return true;
  return FitsIn(space, static_cast<uint64_t>(size - status.st_size));
}

bool FolderHasRoomFor(const std::string& folder, int64_t size) {
  struct statvfs space {};
  if (size <= 0 || ::statvfs(folder.c_str(), &space) != 0) return true;
  return FitsIn(space, static_cast<uint64_t>(size));
}

void FileHandler::Fail(const char* what, int error) { throw StreamFailure(std::string(what) + " in " + path, error); }

FileRef::FileRef(FileHandler* handler) : handler_(handler) {
  if (handler_) handler_->AddRef();
}

FileRef::FileRef(const FileRef& other) : FileRef(other.handler_) {}

FileRef::FileRef(FileRef&& other) noexcept : handler_(other.handler_) { other.handler_ = nullptr; }

FileRef& FileRef::operator=(FileRef other) noexcept {
  std::swap(handler_, other.handler_);
  return *this;
}

FileRef::~FileRef() { reset(); }

void FileRef::reset() {
  if (handler_) handler_->Release();
  handler_ = nullptr;
}

}  // namespace FileIO
