// The date column of an FTP folder listing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RavlinCore/FtpListingDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fixed "now" (2024-03-01), so that a finding reproduces.
  const std::chrono::system_clock::time_point now{std::chrono::seconds(1709251200)};
  EventsHandling::ParseFtpListingDate(std::string_view(reinterpret_cast<const char*>(data), size), now);
  return 0;
}
