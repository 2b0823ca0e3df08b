// What an FTP control connection delivers, in receives of any size: the queued lines and the pending rest
// always add up to the bytes received, a line is queued once its line feed has arrived, and no line is
// longer than the reader's limit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RavlinCore/FtpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the receives.
  const size_t piece = data[0] % 64 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Threads::FtpReplyReader reader;
  std::string lines;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const std::optional<size_t> queued = reader.Append(bytes.substr(at, piece));
    // An overlong line ends the reply: what the reader took up to there is all there is.
    if (!queued) return 0;
    if (*queued > reader.queue.size()) __builtin_trap();
    for (const Threads::FtpReply& reply : reader.queue) {
      if (reply.text.empty() || reply.text.back() != '\n') __builtin_trap();
      if (reply.text.size() > Threads::FtpReplyReader::kMaxLine) __builtin_trap();
      if (reply.code < 0 || reply.code > 999) __builtin_trap();
      lines += reply.text;
    }
    reader.queue.clear();
  }
  if (lines.size() + reader.PendingSize() != bytes.size() || bytes.substr(0, lines.size()) != lines) __builtin_trap();
  return 0;
}
