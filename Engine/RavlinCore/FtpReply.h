#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace Threads {

// One line of an FTP server's reply.
struct FtpReply {
  int32_t code = 0;   // the line's first three characters as a number; 0 when they are not three digits
  std::string text;   // the whole line with its line end
  // Not the last line of a multi-line reply ("230-..." and the lines after it up to "230 ...").
  // Such lines are only logged: a reply is acted on by its last line.
  bool continued = false;
};

// Splits what the control connection delivers into reply lines, keeping the bytes after the last line
// feed for the next call.
class FtpReplyReader {
 public:
  // The longest line, its line end included, a server sends: replies are a code and a short text.
  static constexpr size_t kMaxLine = 4096;

  // Appends received bytes; queues one reply per complete line. Returns how many lines were queued, or
  // nothing when a line, complete or not, is longer than kMaxLine: the reply is malformed, and the reader
  // forgets everything, as Clear does.
  std::optional<size_t> Append(std::string_view bytes);
  // Bytes received after the last line feed.
  size_t PendingSize() const { return pending.size(); }
  // Forgets every queued line and pending byte.
  void Clear();

  std::deque<FtpReply> queue;

 private:
  void QueueLine(std::string line);

  std::string pending;
  int32_t openCode = 0;  // the code of the multi-line reply being read, 0 when none is open
};

}  // namespace Threads
