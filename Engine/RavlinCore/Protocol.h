#pragma once

#include <cstdint>

// The protocol numbers that a DownloadEntity's `protocol` carries.
enum Protocol : uint8_t {
  PROTOCOL_UNKNOWN = 0,
  PROTOCOL_HTTP = 1,
  PROTOCOL_HTTPS = 2,
  PROTOCOL_FTP = 3,
};

// The protocol a record's number stands for. A number no protocol has stays as it is and equals no named
// value: it finds no proxy and, unless a worker family was registered for it, no worker.
constexpr Protocol ProtocolOf(uint8_t number) { return static_cast<Protocol>(number); }
