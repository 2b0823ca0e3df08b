#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavlinCore/EventHandler.h"

namespace Threads {

// One entry of a folder listing: name, size and the date text as the server wrote them.
using FtpListEntry = EventsHandling::FtpFolderEntry;

// Reads a "LIST -la" answer as it arrives, Unix ("-rw-r--r-- 1 u g 123 Jan 12 10:30 name") and DOS
// ("01-12-20 10:30AM <DIR> name") lines alike. Symbolic links lose their " -> target". Lines that give no
// name ("total 12", blank lines) are skipped, and so are names no file in the folder can have: ".", "..",
// and names holding a path separator or NUL.
//
// What it keeps is bounded whatever the server sends: at most maxEntries entries, and no line longer
// than kMaxLine, which gives no entry.
class FtpListingReader {
 public:
  // Far more than a listing line's permissions, owner, group, size, date and a name of 255 characters.
  static constexpr size_t kMaxLine = 4096;

  explicit FtpListingReader(size_t maxEntries);

  void Append(std::string_view bytes);
  // The listing has ended: its last line needs no line feed.
  void Finish();

  int64_t Bytes() const { return bytes; }
  int64_t Lines() const { return lines; }
  // The listing held more entries than maxEntries; the first ones were kept.
  bool Cut() const { return cut; }
  std::vector<FtpListEntry> TakeEntries() { return std::move(entries); }

 private:
  void ReadLine(std::string_view line);

  const size_t maxEntries;
  std::vector<FtpListEntry> entries;
  std::string pending;        // the line begun after the last line feed
  bool skippingLine = false;  // the pending line is longer than kMaxLine: dropped up to its end
  bool cut = false;
  int64_t bytes = 0;
  int64_t lines = 0;
};

}  // namespace Threads
