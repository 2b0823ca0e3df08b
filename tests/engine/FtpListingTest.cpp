/*
 * Feeds listing text to FtpListingReader and checks the entries that come out. The first tests
 * pass a whole listing in one piece with no practical bound, and look at which lines give an
 * entry, how names, sizes and dates are cut out, and which names are refused. The last test varies
 * the size of the pieces and the bound on entries, and also checks the reader's counters. In each
 * case Append takes the data, Finish ends it, and TakeEntries is called after that.
 */
#include "RavlinCore/FtpListing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

using namespace Threads;

namespace {

using Entry = std::tuple<std::string, int64_t, std::string>;

// Tuples bring their own comparison and can be printed by the test library, so a failed check
// shows the values. The folder mark is not carried over; it has a test of its own.
std::vector<Entry> Entries(FtpListingReader& reader) {
  std::vector<Entry> entries;
  for (const FtpListEntry& e : reader.TakeEntries()) entries.emplace_back(e.name, e.size, e.date);
  return entries;
}

// SIZE_MAX takes the bound on entries out of play. Finish has to follow the last Append, so that a
// final line without a line feed is read as well.
std::vector<Entry> Parse(std::string_view listing) {
  FtpListingReader reader(SIZE_MAX);
  reader.Append(listing);
  reader.Finish();
  return Entries(reader);
}

TEST(ParseFtpListing, ReadsUnixAndDosLines) {
  struct Case {
    const char* name;
    std::string listing;
    std::vector<Entry> entries;
  };
  // Runs of blanks inside a date shrink to one, so "Mar  3  2020" gives "Mar 3 2020", but just one
  // blank after the date is a separator and further ones belong to the name. DOS lines leave the
  // date text empty, and their folders have size 0. The size 123456789012 does not fit into 32
  // bits.
  const Case cases[] = {
      {"unix file and folder",
       "total 12\r\n"
       "drwxr-xr-x   2 kavo kavo     4096 Jan 12 10:30 sub dir\r\n"
       "-rw-r--r--   1 kavo kavo 123456789012 Mar  3  2020 big file.iso\r\n",
       {{"sub dir", 4096, "Jan 12 10:30"}, {"big file.iso", 123456789012, "Mar 3 2020"}}},
      {"dot entries skipped",
       "drwxr-xr-x 2 u g 4096 Jan 12 10:30 .\r\n"
       "drwxr-xr-x 9 u g 4096 Jan 12 10:30 ..\r\n"
       "-rw-r--r-- 1 u g 1 Jan 12 10:30 .hidden\r\n",
       {{".hidden", 1, "Jan 12 10:30"}}},
      {"link loses its target",
       "lrwxrwxrwx 1 u g 7 Jan 12 10:30 latest -> v1.2/a.bin\n",
       {{"latest", 7, "Jan 12 10:30"}}},
      {"arrow in a plain file's name stays", "-rw-r--r-- 1 u g 5 Jan 12 10:30 a->b\n", {{"a->b", 5, "Jan 12 10:30"}}},
      {"names are passed on as bytes",
       "-rw-r--r-- 1 u g 5 Jan 12 10:30 \xd0\xbf\xd1\x80\xd0\xb8.txt\r\n"
       "-rw-r--r-- 1 u g 6 Jan 12 10:30 \xef\xf0\xe8.txt\r\n",
       {{"\xd0\xbf\xd1\x80\xd0\xb8.txt", 5, "Jan 12 10:30"}, {"\xef\xf0\xe8.txt", 6, "Jan 12 10:30"}}},
      {"dos file and folder",
       "01-12-20  10:30AM       <DIR>          My Folder\r\n"
       "01-12-20  10:31AM                 1234 read me.txt\r\n",
       {{"My Folder", 0, ""}, {"read me.txt", 1234, ""}}},
      {"blanks that begin a name are the name's",
       "-rw-r--r--   1 kavo kavo        5 Dec 15 09:00  lead.txt\r\n"
       "-rw-r--r--   1 kavo kavo        6 Mar  3  2020   two.txt\r\n"
       "lrwxrwxrwx   1 kavo kavo        7 Dec 15 09:00  link -> a.bin\r\n"
       "01-12-20  10:31AM                 1234  read me.txt\r\n",
       {{" lead.txt", 5, "Dec 15 09:00"},
        {"  two.txt", 6, "Mar 3 2020"},
        {" link", 7, "Dec 15 09:00"},
        {" read me.txt", 1234, ""}}},
      {"blank lines and lines without a name", "\r\n\n12-01-20\r\ntotal 0\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.listing), c.entries);
  }
}

TEST(ParseFtpListing, MarksFoldersOfBothForms) {
  // The mark comes from the line's type, a leading "d" or <DIR>. A plain file called "dir" does
  // not get it, nor does a link, even one whose target is a folder.
  FtpListingReader reader(SIZE_MAX);
  reader.Append(
      "drwxr-xr-x   2 kavo kavo     4096 Jan 12 10:30 pub\r\n"
      "-rw-r--r--   1 kavo kavo       12 Jan 12 10:30 dir\r\n"
      "lrwxrwxrwx   1 kavo kavo        7 Jan 12 10:30 latest -> pub\r\n"
      "01-12-20  10:30AM       <DIR>          My Folder\r\n"
      "01-12-20  10:31AM                 1234 read me.txt\r\n");
  reader.Finish();
  std::vector<std::string> folders;
  for (const FtpListEntry& e : reader.TakeEntries())
    if (e.isFolder) folders.push_back(e.name);
  EXPECT_EQ(folders, (std::vector<std::string>{"pub", "My Folder"}));
}

TEST(ParseFtpListing, SkipsNamesThatWouldLeaveTheFolder) {
  // Separators of both kinds, a null byte and ".." each rule a name out. The link is judged by its
  // name after the target is removed, so ".. -> /" is skipped. The explicit length 8 keeps the
  // null byte and what follows it in the string; without it the text would end at "nul".
  const std::string listing =
      "-rw-r--r-- 1 u g 1 Jan 12 10:30 ../../etc/passwd\r\n"
      "-rw-r--r-- 1 u g 1 Jan 12 10:30 /etc/passwd\r\n"
      "-rw-r--r-- 1 u g 1 Jan 12 10:30 a/b\r\n"
      "-rw-r--r-- 1 u g 1 Jan 12 10:30 ..\\evil.exe\r\n"
      "lrwxrwxrwx 1 u g 1 Jan 12 10:30 .. -> /\r\n"
      "-rw-r--r-- 1 u g 1 Jan 12 10:30 " + std::string("nul\0.txt", 8) + "\r\n"
      "01-12-20  10:30AM       <DIR>          ..\r\n"
      "01-12-20  10:30AM       12 sub/x\r\n"
      "-rw-r--r-- 1 u g 2 Jan 12 10:30 kept.bin\r\n";
  // The last line is kept, which shows that a refused name drops its own line and reading goes on.
  EXPECT_EQ(Parse(listing), (std::vector<Entry>{{"kept.bin", 2, "Jan 12 10:30"}}));
}

// What a hostile server sends cannot make the reader keep more than its bound of entries, nor a line
// longer than a listing line can be; the lines are read whatever pieces the data comes in.
TEST(FtpListingReader, KeepsWhatItHoldsBounded) {
  const std::string a = "-rw-r--r-- 1 u g 1 Jan 12 10:30 a\r\n";
  const std::string b = "-rw-r--r-- 1 u g 2 Jan 12 10:30 b\r\n";
  const std::string c = "-rw-r--r-- 1 u g 3 Jan 12 10:30 c\r\n";
  // The name alone is already kMaxLine long, so with the columns before it the line is certainly
  // over the limit.
  const std::string longLine =
      "-rw-r--r-- 1 u g 4 Jan 12 10:30 " + std::string(FtpListingReader::kMaxLine, 'x') + "\r\n";
  struct Case {
    const char* name;
    std::string listing;
    size_t maxEntries;
    size_t pieceSize;  // the listing arrives in pieces of this size
    std::vector<Entry> entries;
    // Set when an entry was dropped because of the bound. Exactly as many entries as the bound
    // leave it false, and so does an overlong line.
    bool cut;
    // Counts the lines read, not the entries: "total 2", two files and a blank line make 4, and
    // overlong lines or entries beyond the bound count too.
    int64_t lines;
  };
  // Pieces of 1 byte also split the "\r\n" pair, and 7 does not divide the line length, so breaks
  // fall at shifting places. Cutting the last 2 characters off a line removes its "\r\n". With a
  // bound of 2, the listing a, b, c, a keeps the first two entries but still counts 4 lines.
  const std::vector<Case> cases = {
      {"a byte at a time",
       "total 3\r\n" + a + b + c,
       10,
       1,
       {{"a", 1, "Jan 12 10:30"}, {"b", 2, "Jan 12 10:30"}, {"c", 3, "Jan 12 10:30"}},
       false,
       4},
      {"the last line without a line feed",
       a + b.substr(0, b.size() - 2),
       10,
       7,
       {{"a", 1, "Jan 12 10:30"}, {"b", 2, "Jan 12 10:30"}},
       false,
       2},
      {"as many entries as the bound",
       "total 2\r\n" + a + b + "\r\n",
       2,
       1000,
       {{"a", 1, "Jan 12 10:30"}, {"b", 2, "Jan 12 10:30"}},
       false,
       4},
      {"entries beyond the bound",
       a + b + c + a,
       2,
       1000,
       {{"a", 1, "Jan 12 10:30"}, {"b", 2, "Jan 12 10:30"}},
       true,
       4},
      {"no entries at all", a, 0, 1000, {}, true, 1},
      {"an overlong line in one piece",
       a + longLine + c,
       10,
       100000,
       {{"a", 1, "Jan 12 10:30"}, {"c", 3, "Jan 12 10:30"}},
       false,
       3},
      {"an overlong line in pieces",
       a + longLine + c,
       10,
       1000,
       {{"a", 1, "Jan 12 10:30"}, {"c", 3, "Jan 12 10:30"}},
       false,
       3},
      {"an overlong last line",
       a + longLine.substr(0, longLine.size() - 2),
       10,
       1000,
       {{"a", 1, "Jan 12 10:30"}},
       false,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FtpListingReader reader(c.maxEntries);
    // substr shortens the last piece to what is left, so the sizes need not divide the listing
    // evenly.
    for (size_t at = 0; at < c.listing.size(); at += c.pieceSize) reader.Append(c.listing.substr(at, c.pieceSize));
    reader.Finish();
    EXPECT_EQ(reader.Cut(), c.cut);
    EXPECT_EQ(reader.Lines(), c.lines);
    // The byte count covers the whole input, including line ends and the lines that gave no entry.
    EXPECT_EQ(reader.Bytes(), static_cast<int64_t>(c.listing.size()));
    EXPECT_EQ(Entries(reader), c.entries);
  }
}

}  // namespace
