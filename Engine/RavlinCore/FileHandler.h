#pragma once

#include <cstdint>
#include <cstddef>
#include <ios>
#include <mutex>
#include <string>

namespace FileIO {

// Hand-counted reference base: the object is destroyed by the Release that drops the count to 0.
// Objects must be made with new; the count starts at 0, so the creator takes the first reference.
class CRefCounter {
 public:
  CRefCounter() = default;
  CRefCounter(const CRefCounter&) = delete;
  CRefCounter& operator=(const CRefCounter&) = delete;

  int32_t AddRef();  // returns the count before the increment
  void Release();

 protected:
  virtual ~CRefCounter() = default;

 private:
  std::mutex mutex_;
  int32_t count_ = 0;
};

// The one target file that all workers of a job write into. Every Seek and the Write that follows it
// must be made under the job's file lock: the handler itself does not lock.
// Failures raise std::ios_base::failure naming the operation and the path, with the system's error code.
class FileHandler : public CRefCounter {
 public:
  // create: create the file or cut it to length 0; otherwise the file must exist.
  FileHandler(const std::string& path, bool create);

  void Seek(int64_t offset);
  // Writes at the output position and moves it on; the bytes reach the file at once. Writing beyond
  // the end extends the file.
  void Write(const void* bytes, size_t length);
  // Whether the file system can take the file at `size` bytes: what the file lacks of that size fits in
  // the space free for the user. True when the file system does not say.
  bool HasRoomFor(int64_t size) const;

  const std::string path;

 protected:
  ~FileHandler() override;

 private:
  [[noreturn]] void Fail(const char* what, int error);

  int fd_ = -1;
  int64_t position_ = 0;
};

// Whether the file system of `folder` has room for a new file of `size` bytes in the space free for the user.
// True when the file system does not say.
bool FolderHasRoomFor(const std::string& folder, int64_t size);

// Holds one counted reference to a FileHandler and releases it when it goes, so no path forgets a
// Release. Copying takes another reference.
class FileRef {
 public:
  FileRef() = default;
  explicit FileRef(FileHandler* handler);  // takes a new reference; may be null
  FileRef(const FileRef& other);
  FileRef(FileRef&& other) noexcept;
  FileRef& operator=(FileRef other) noexcept;
  ~FileRef();

  FileHandler* get() const { return handler_; }
  FileHandler* operator->() const { return handler_; }
  FileHandler& operator*() const { return *handler_; }
  explicit operator bool() const { return handler_ != nullptr; }
  void reset();

 private:
  FileHandler* handler_ = nullptr;
};

}  // namespace FileIO
