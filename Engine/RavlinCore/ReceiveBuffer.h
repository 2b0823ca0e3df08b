#pragma once

#include <cstddef>
#include <memory>

namespace Threads {

// A worker's receive block. Its bytes are left as they are: a worker is made for every connection, a small
// download touches a page of it, and clearing the whole block cost more than such a download's transfer.
// Belongs to the worker's thread (made on the manager's, before the thread starts).
class ReceiveBuffer {
 public:
  explicit ReceiveBuffer(size_t size) : bytes(std::make_unique_for_overwrite<char[]>(size)), length(size) {}

  char* data() { return bytes.get(); }
  size_t size() const { return length; }

 private:
  std::unique_ptr<char[]> bytes;
  size_t length;
};

}  // namespace Threads
