/*
 * Pins the values a fresh DownloadEntity starts with, and checks that copy construction and
 * assignment both duplicate its strings, vectors and date rather than share them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RavlinCore/DownloadEntity.h"

namespace {

TEST(DownloadEntityTest, DefaultsDescribeAnUnknownNewJob) {
  const DownloadEntity entity;
  EXPECT_TRUE(entity.targetPath.empty());
  EXPECT_TRUE(entity.downloadMap.empty());
  EXPECT_TRUE(entity.cookies.empty());
  EXPECT_EQ(entity.priority, 0);
  // One check covers all the flags, so a failure does not tell which one was set.
  EXPECT_FALSE(entity.redirectedToFtp || entity.useAuthorization || entity.isScheduled ||
               entity.isSecureFtp || entity.startSuspended || entity.remoteDateUnknown);
  EXPECT_EQ(entity.protocol, 0);
  EXPECT_EQ(entity.threadsCount, 5);
  EXPECT_EQ(entity.fileSize, 0);
  EXPECT_EQ(entity.downloadLimit, 0);
  EXPECT_EQ(entity.uploadLimit, 0);
  EXPECT_EQ(entity.port, 80);
  // Comparing the raw bytes covers the whole struct, so a date field left uninitialised can fail
  // here.
  const struct tm zero {};
  EXPECT_EQ(std::memcmp(&entity.remoteDate, &zero, sizeof zero), 0);
}

// A job keeps its own copies while redirects and the application change theirs.
TEST(DownloadEntityTest, CopiesAreIndependent) {
  DownloadEntity original;
  original.url = "http://example.test/a.bin";
  original.cookies = {"a=1", "b=2"};
  original.downloadMap = {{0, 10}, {20, 5}};
  original.remoteDate.tm_year = 120;

  DownloadEntity copy = original;
  copy.url = "ftp://other.test/b.bin";
  copy.cookies[0] = "changed=1";
  copy.cookies.push_back("c=3");
  copy.downloadMap[1].length = 0;
  copy.remoteDate.tm_year = 99;

  // Assigned only after copy was changed, so a change leaking back into original would show here:
  // the second length would be 0, not 5. Clearing original's cookies afterwards tests the
  // assignment itself.
  DownloadEntity assigned;
  assigned = original;
  original.cookies.clear();

  EXPECT_EQ(assigned.url, "http://example.test/a.bin");
  EXPECT_EQ(assigned.cookies, (std::vector<std::string>{"a=1", "b=2"}));
  ASSERT_EQ(assigned.downloadMap.size(), 2u);
  EXPECT_EQ(assigned.downloadMap[1].length, 5);
  EXPECT_EQ(assigned.remoteDate.tm_year, 120);
  EXPECT_EQ(copy.cookies, (std::vector<std::string>{"changed=1", "b=2", "c=3"}));
}

}  // namespace
