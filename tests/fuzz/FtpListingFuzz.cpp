// A folder listing as an FTP server sends it: no entry may name anything outside the folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RavlinCore/FtpListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const Threads::FtpListEntry& entry :
       Threads::ParseFtpListing(std::string_view(reinterpret_cast<const char*>(data), size))) {
    const std::string_view name = entry.name;
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != name.npos) {
      __builtin_trap();
    }
  }
  return 0;
}
