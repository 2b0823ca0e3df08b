#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <ios>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "RavlinCore/FileHandler.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using FileIO::FileHandler;
using FileIO::FileRef;

TEST(FileHandlerTest, OpenCreatesTruncatesOrRequiresTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> existing;  // content before the open; none = no file
    bool create;
    bool raises;
    std::string contentAfter;
  };
  const Case cases[] = {
      {"missing without create", std::nullopt, false, true, ""},
      {"missing with create", std::nullopt, true, false, ""},
      {"existing with create is cut", std::string("hello"), true, false, ""},
      {"existing without create is kept", std::string("hello"), false, false, "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::TempDir dir;
    const std::string path = dir.pathOf("target.bin");
    if (c.existing) dir.writeFile("target.bin", *c.existing);

    if (c.raises) {
      EXPECT_THROW(FileRef(new FileHandler(path, c.create)), std::ios_base::failure);
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    FileRef file(new FileHandler(path, c.create));
    EXPECT_EQ(file->path, path);
    EXPECT_EQ(TestSupport::ReadFileBytes(path), c.contentAfter);
  }
}

TEST(FileHandlerTest, WritesLandAtTheSeekPositionAndAreVisibleAtOnce) {
  struct Write {
    std::optional<int64_t> seek;  // none = go on from the last write
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::string initial;
    std::vector<Write> writes;
    std::string expected;
  };
  const Case cases[] = {
      {"beyond the end extends", "", {{10, "ab"}}, std::string(10, '\0') + "ab"},
      {"overwrite in the middle", "hello world", {{6, "WORLD"}}, "hello WORLD"},
      {"consecutive writes go on", "", {{0, "abc"}, {std::nullopt, "def"}}, "abcdef"},
      {"pre-allocation by the last byte", "", {{4, std::string(1, '\0')}, {0, "xy"}}, std::string("xy\0\0\0", 5)},
      {"out of order pieces", "", {{3, "def"}, {0, "abc"}, {6, ""}}, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::TempDir dir;
    const std::string path = dir.writeFile("target.bin", c.initial);
    FileRef file(new FileHandler(path, false));
    for (const Write& w : c.writes) {
      if (w.seek) file->Seek(*w.seek);
      file->Write(w.bytes.data(), w.bytes.size());
    }
    // Read while the handler is still open: nothing may wait in a buffer.
    EXPECT_EQ(TestSupport::ReadFileBytes(path), c.expected);
  }
}

// The engine never prints: the exception alone tells the caller what failed, where and why.
TEST(FileHandlerTest, FailuresRaiseTheReasonAndPrintNothing) {
  struct Case {
    const char* name;
    int64_t seek;
    const char* text;
    int error;
  };
  // /dev/full refuses every write (ENOSPC); a negative offset cannot be sought.
  const Case cases[] = {
      {"write fails", 0, "write failed in /dev/full", ENOSPC},
      {"seek fails", -1, "seek to a negative offset in /dev/full", EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRef file(new FileHandler("/dev/full", false));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::optional<std::ios_base::failure> raised;
    try {
      file->Seek(c.seek);
      file->Write("x", 1);
    } catch (const std::ios_base::failure& failure) {
      raised = failure;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(raised);
    EXPECT_TRUE(std::string_view(raised->what()).starts_with(c.text)) << raised->what();
    EXPECT_EQ(raised->code(), std::error_code(c.error, std::generic_category()));
  }
}

// The free space is weighed against what the file still lacks of a size, not against the whole size.
TEST(FileHandlerTest, RoomForASizeIsWhatTheFileLacksOfIt) {
  TestSupport::TempDir dir;
  const std::string path = dir.pathOf("f.bin");
  FileRef file(new FileHandler(path, true));
  // A file that already reaches far (without taking the disk's blocks).
  constexpr int64_t reach = int64_t{1} << 40;
  std::filesystem::resize_file(path, reach);
  struct statvfs space {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &space), 0);
  const auto free = static_cast<int64_t>(space.f_bavail * space.f_frsize);
  struct Case {
    const char* name;
    int64_t size;
    bool room;
  };
  const Case cases[] = {
      {"smaller than the file", 10, true},
      {"the file's own size", reach, true},
      {"half the free space more", reach + free / 2, true},
      {"more than the free space more", reach + free + (int64_t{1} << 30), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file->HasRoomFor(c.size), c.room);
  }
}

// Counts its destructions, to see how often the last reference is dropped.
class Counted : public FileIO::CRefCounter {
 public:
  explicit Counted(std::atomic<int>& destroyed) : destroyed_(destroyed) {}

 protected:
  ~Counted() override { ++destroyed_; }

 private:
  std::atomic<int>& destroyed_;
};

TEST(FileHandlerTest, ConcurrentReleasesDestroyExactlyOnce) {
  // Enough rounds for the releases to overlap, few enough for a sanitizer build on two cores.
  constexpr int kThreads = 8;
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> destroyed{0};
    auto* object = new Counted(destroyed);
    for (int i = 0; i < kThreads; ++i) ASSERT_EQ(object->AddRef(), i);

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        object->Release();
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_EQ(destroyed.load(), 1) << "round " << round;
  }
}

TEST(FileHandlerTest, FileRefsHoldOneReferenceEach) {
  TestSupport::TempDir dir;
  FileHandler* raw = new FileHandler(dir.pathOf("target.bin"), true);
  FileRef first(raw);
  {
    FileRef copy = first;
    FileRef moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved.get(), raw);
    FileRef assigned;
    assigned = moved;
    // first, moved, assigned and the probe's own reference.
    EXPECT_EQ(raw->AddRef(), 3);
    raw->Release();
  }
  EXPECT_EQ(raw->AddRef(), 1);
  raw->Release();
}

}  // namespace
