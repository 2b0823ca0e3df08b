#include "RavlinCore/FtpListing.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace Threads;

namespace {

using Entry = std::tuple<std::string, int64_t, std::string>;

std::vector<Entry> Parse(std::string_view listing) {
  std::vector<Entry> entries;
  for (const FtpListEntry& e : ParseFtpListing(listing)) entries.emplace_back(e.name, e.size, e.date);
  return entries;
}

TEST(ParseFtpListing, ReadsUnixAndDosLines) {
  struct Case {
    const char* name;
    std::string listing;
    std::vector<Entry> entries;
  };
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
      {"arrow in a plain file's name stays",
       "-rw-r--r-- 1 u g 5 Jan 12 10:30 a->b\n",
       {{"a->b", 5, "Jan 12 10:30"}}},
      {"names are passed on as bytes",
       "-rw-r--r-- 1 u g 5 Jan 12 10:30 \xd0\xbf\xd1\x80\xd0\xb8.txt\r\n"
       "-rw-r--r-- 1 u g 6 Jan 12 10:30 \xef\xf0\xe8.txt\r\n",
       {{"\xd0\xbf\xd1\x80\xd0\xb8.txt", 5, "Jan 12 10:30"}, {"\xef\xf0\xe8.txt", 6, "Jan 12 10:30"}}},
      {"dos file and folder",
       "01-12-20  10:30AM       <DIR>          My Folder\r\n"
       "01-12-20  10:31AM                 1234 read me.txt\r\n",
       {{"My Folder", 0, ""}, {"read me.txt", 1234, ""}}},
      {"blank lines and lines without a name", "\r\n\n12-01-20\r\ntotal 0\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.listing), c.entries);
  }
}

TEST(ParseFtpListing, SkipsNamesThatWouldLeaveTheFolder) {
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
  EXPECT_EQ(Parse(listing), (std::vector<Entry>{{"kept.bin", 2, "Jan 12 10:30"}}));
}

}  // namespace
