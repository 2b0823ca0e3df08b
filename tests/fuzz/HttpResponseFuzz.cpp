// A server's response header: where it ends, its status line and fields, and the masked copy for the log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t end = Threads::FindHeaderEnd(bytes);
  if (end != std::string_view::npos && end > bytes.size()) __builtin_trap();
  const Threads::ResponseHeader header(std::string(bytes.substr(0, end)));
  if (header.StatusCode() < 0 || header.StatusCode() > 999) __builtin_trap();
  for (const char* name : {"Location", "Content-Type", "Content-Disposition", "Set-Cookie", "Last-Modified"}) {
    header.Field(name);
  }
  try {
    header.ContentLength();
  } catch (const Exceptions::ThreadException& e) {
    // A length that cannot be read ends the answer as malformed, never as anything else.
    if (e.status != Exceptions::STATUS_PARSE_ERROR) __builtin_trap();
  }
  header.Validator();
  header.Chunked();
  if (const auto range = header.Range(); range && (range->last < range->first || range->total < -1)) __builtin_trap();
  Threads::MaskSecrets(bytes);
  return 0;
}
