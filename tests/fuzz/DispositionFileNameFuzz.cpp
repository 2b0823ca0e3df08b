// A Content-Disposition value as a server sends it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RavlinCore/ContentDisposition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Threads::DispositionFileName(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
