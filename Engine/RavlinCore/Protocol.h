#pragma once

#include <cstdint>

// The protocol numbers that a DownloadEntity's `protocol` carries.
enum Protocol : uint8_t {
  PROTOCOL_UNKNOWN = 0,
  PROTOCOL_HTTP = 1,
  PROTOCOL_HTTPS = 2,
  PROTOCOL_FTP = 3,
};
