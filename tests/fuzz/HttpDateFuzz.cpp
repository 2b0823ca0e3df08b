// Last-Modified and other dates in a server's answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RavlinCore/HttpDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParseHttpDate(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
