#include "RavlinCore/FtpReply.h"

#include <utility>

namespace Threads {

namespace {

bool IsCodeDigit(char c) { return c >= '0' && c <= '9'; }

int32_t LineCode(std::string_view line) {
  if (line.size() < 3 || !IsCodeDigit(line[0]) || !IsCodeDigit(line[1]) || !IsCodeDigit(line[2])) return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

std::optional<size_t> FtpReplyReader::Append(std::string_view bytes) {
  // Only the new bytes are searched: the pending ones hold no line feed.
  size_t end = pending.size();
  pending.append(bytes);
  size_t queued = 0;
  size_t start = 0;
  for (end = pending.find('\n', end); end != std::string::npos; end = pending.find('\n', start)) {
    if (end + 1 - start > kMaxLine) break;  // stays pending, and fails below
    QueueLine(pending.substr(start, end + 1 - start));
    start = end + 1;
    ++queued;
  }
  pending.erase(0, start);
  if (pending.size() > kMaxLine) {
    Clear();
    return std::nullopt;
  }
  return queued;
}

void FtpReplyReader::Clear() {
  queue.clear();
  pending.clear();
  openCode = 0;
}

void FtpReplyReader::QueueLine(std::string line) {
  FtpReply reply;
  reply.code = LineCode(line);
  const bool hyphen = reply.code != 0 && line.size() > 3 && line[3] == '-';
  if (openCode == 0) {
    if (hyphen) openCode = reply.code;
  } else if (reply.code == openCode && !hyphen) {
    openCode = 0;  // "ddd text": the last line of the open reply
  }
  reply.continued = openCode != 0;
  reply.text = std::move(line);
  queue.push_back(std::move(reply));
}

}  // namespace Threads
