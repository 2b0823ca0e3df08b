// A folder listing as an FTP server sends it, in receives of any size: no entry may name anything outside
// the folder, and the reader keeps no more entries than it was allowed.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "RavlinCore/FtpListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the receives and how many entries may be kept.
  const size_t piece = data[0] % 64 + 1;
  const size_t maxEntries = data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Threads::FtpListingReader reader(maxEntries);
  for (size_t at = 0; at < bytes.size(); at += piece) reader.Append(bytes.substr(at, piece));
  reader.Finish();
  const std::vector<Threads::FtpListEntry> entries = reader.TakeEntries();
  if (entries.size() > maxEntries) __builtin_trap();
  for (const Threads::FtpListEntry& entry : entries) {
    const std::string_view name = entry.name;
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != name.npos) {
      __builtin_trap();
    }
  }
  return 0;
}
