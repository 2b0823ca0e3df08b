/*
 * Runs a small state machine over the input, its state kept in members so a call can stop at any
 * byte. It cycles through size line, data and line end until a zero size sets finished. For "5",
 * CR LF, "hello", CR LF, chunkSize goes 0, 5, 0 and chunkSkip 2, 1, 0.
 */
#include "RavlinCore/ChunkedDecoder.h"

#include <algorithm>
#include <cctype>

#include "RavlinCore/Exceptions.h"

namespace Threads {

namespace {

// 15 hexadecimal digits still fit an int64_t.
constexpr size_t kMaxSizeDigits = 15;

// The server sent it so: a malformed answer, which asking again would only get again.
[[noreturn]] void BadFraming(const char* what) { KAVO_THROW_THREAD(0, Exceptions::STATUS_PARSE_ERROR, what); }

}  // namespace

size_t ChunkedDecoder::Decode(const char* bytes, size_t length, std::string& out) {
  size_t appended = 0;
  size_t i = 0;
  while (i < length && !finished) {
    // Must come before the size check: chunkSize is already 0 here, so the data's line end would
    // otherwise count as a size line without a size. A bare LF passes too.
    if (chunkSkip > 0) {
      const char c = bytes[i++];
      if (c == '\r' && chunkSkip == 2) {
        chunkSkip = 1;
      } else if (c == '\n') {
        chunkSkip = 0;
      } else {
        BadFraming("chunk data not followed by a line end");
      }
      continue;
    }
    if (chunkSize == 0) {
      // False means the input ran out; the digits read so far wait in chunkSizeText.
      if (!ReadSizeLine(bytes, length, i)) break;
      continue;
    }
    const size_t take = static_cast<size_t>(std::min<int64_t>(chunkSize - chunkWritten, static_cast<int64_t>(length - i)));
    out.append(bytes + i, take);
    appended += take;
    chunkWritten += static_cast<int64_t>(take);
    i += take;
    if (chunkWritten == chunkSize) {
      chunkSize = 0;
      chunkWritten = 0;
      chunkSkip = 2;
    }
  }
  return appended;
}

bool ChunkedDecoder::ReadSizeLine(const char* bytes, size_t length, size_t& i) {
  while (i < length) {
    const char c = bytes[i++];
    if (c == '\n') {
      // std::stoll would throw its own exception on empty text.
      if (chunkSizeText.empty()) BadFraming("chunk size line without a size");
      chunkSize = std::stoll(chunkSizeText, nullptr, 16);
      chunkSizeText.clear();
      inExtension = false;
      finished = chunkSize == 0;
      return true;
    }
    if (inExtension || c == '\r' || c == ' ' || c == '\t') continue;
    if (c == ';') {
      inExtension = true;
    } else if (std::isxdigit(static_cast<unsigned char>(c)) && chunkSizeText.size() < kMaxSizeDigits) {
      chunkSizeText += c;
    } else {
      BadFraming("chunk size line unreadable");
    }
  }
  return false;
}

}  // namespace Threads
