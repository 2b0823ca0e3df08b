#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Threads {

// Decodes a body in the chunked transfer coding as it arrives: size lines, data and line ends may be
// split anywhere between two calls. Framing that cannot be read raises STATUS_PARSE_ERROR, so a
// garbled stream is never taken for a complete body (a cut one is the download loop's to find).
class ChunkedDecoder {
 public:
  // Appends the data bytes found in these input bytes to out; returns how many were appended.
  // Input after the last chunk (trailer fields) is ignored.
  size_t Decode(const char* bytes, size_t length, std::string& out);
  // The last chunk (size 0) has been read.
  bool Finished() const { return finished; }

 private:
  // Reads size-line bytes from bytes[i]; true once the line has ended.
  bool ReadSizeLine(const char* bytes, size_t length, size_t& i);

  int64_t chunkSize = 0;       // size of the chunk being read; 0 while a size line is read
  std::string chunkSizeText;   // hexadecimal digits of the size line so far
  int64_t chunkWritten = 0;    // data bytes of the current chunk passed on
  int32_t chunkSkip = 0;       // bytes of the line end after the data still to pass (CR LF)
  bool inExtension = false;    // past a ";" of the size line
  bool finished = false;
};

}  // namespace Threads
