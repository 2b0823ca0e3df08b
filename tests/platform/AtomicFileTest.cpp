/*
 * Checks that writing a file atomically leaves either the complete new content or the untouched
 * old file, with no temporary beside it. Each test works in a folder of its own, except the one
 * whose folder is missing, and lists that folder afterwards to catch leftovers. Failures are
 * provoked through permissions, a file-size limit, a folder in the target's place and a missing
 * parent. One test counts the process's descriptors, because replaced files are closed later on
 * another thread.
 */
#include "Platform/AtomicFile.h"
#include "Platform/LateClose.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Sorted because a directory iterator promises no order. Names starting with a dot are listed too,
// so a hidden temporary would also show up.
std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AtomicFile, ReplacesTheContentWithTheRequestedMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path file = fs::path(dir.path().toStdString()) / "data.plist";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(file, "first", 0644, &error)) << error;
    // 6 + 1 + 8 = 15 bytes with the zero in the middle, so content that stops at a zero byte would
    // be noticed. The mode changes as well: the result must have the requested 0600, not the 0644
    // of the file it replaces.
    ASSERT_TRUE(writeFileAtomically(file, std::string("second\0with nul", 15), 0600, &error)) << error;
    EXPECT_EQ(TestSupport::ReadFileBytes(file), std::string("second\0with nul", 15));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names(file.parent_path()), std::vector<std::string>{"data.plist"});
}

TEST(AtomicFile, CreatingNeverReplacesAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path file = fs::path(dir.path().toStdString()) / "key";
    std::string error;
    ASSERT_TRUE(createFileAtomically(file, "first", 0600, &error)) << error;
    // Unlike writeFileAtomically, creating must fail when the name is taken, and the first content
    // has to survive.
    EXPECT_FALSE(createFileAtomically(file, "second", 0600, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(TestSupport::ReadFileBytes(file), "first");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names(file.parent_path()), std::vector<std::string>{"key"});
}

size_t openDescriptors()
{
    // Listing the folder opens a descriptor that is counted too. It is there in each count, so it
    // cancels out when two counts are compared.
    return size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The file a write replaces is let go on the closing thread: however fast the writes come, the descriptors held for
// it stay few, and none is left once the closes are done.
TEST(AtomicFile, ReplacedFilesAreLetGoWithoutHoldingManyDescriptors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path file = fs::path(dir.path().toStdString()) / "download.plist";
    // Closes still pending from earlier tests would be counted in the baseline and vanish later,
    // so the final equality would fail.
    finishLateCloses();
    const size_t before = openDescriptors();
    size_t most = before;
    for (int i = 0; i < 500; ++i) {
        std::string error;
        ASSERT_TRUE(writeFileAtomically(file, "content " + std::to_string(i), 0644, &error, Flush::byCaller)) << error;
        // Sampled after each write, since the peak during the loop matters: with 10 open before,
        // at most 75 may be seen.
        most = std::max(most, openDescriptors());
    }
    EXPECT_EQ(TestSupport::ReadFileBytes(file), "content 499");
    // At most the closing thread's 64, and the one being written.
    EXPECT_LE(most, before + 65);
    finishLateCloses();
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(names(file.parent_path()), std::vector<std::string>{"download.plist"});
}

// Each way of failing must leave the old file as it was and no temporary behind.
TEST(AtomicFile, FailureLeavesTheOldFileIntact)
{
    struct Case {
        const char* name;
        bool needsNonRoot;
        // Makes the next write fail; answers the undo.
        std::function<std::function<void()>(const fs::path& folder)> breakIt;
    };
    const Case cases[] = {
        {"the folder is not writable", true,
         [](const fs::path& folder) {
             // Only the folder loses its write permission; the old file could still be opened for
             // writing. The failure therefore comes from being unable to create or rename entries
             // in the folder. Read and execute remain, so the folder can still be searched.
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             // Captures the path by value, because the undo runs after the reference parameter has
             // gone.
             return std::function<void()>([folder] { fs::permissions(folder, fs::perms::owner_all); });
         }},
        {"the bytes do not fit", false,
         [](const fs::path&) {
             // A file-size limit makes write() fail even for root.
             rlimit old{};
             getrlimit(RLIMIT_FSIZE, &old);
             rlimit small = old;
             // The new content has 26 bytes, so it cannot fit into 4. Only the soft limit is
             // lowered; an unprivileged process could not raise the hard one again.
             small.rlim_cur = 4;
             setrlimit(RLIMIT_FSIZE, &small);
             // The default action of SIGXFSZ ends the process. When it is ignored, write() fails
             // with EFBIG instead and the code under test can report it.
             auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
             return std::function<void()>([old, oldHandler] {
                 setrlimit(RLIMIT_FSIZE, &old);
                 std::signal(SIGXFSZ, oldHandler);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0)
            continue; // root writes into read-only folders; the other cases still run
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path folder = dir.path().toStdString();
        const fs::path file = folder / "settings.plist";
        ASSERT_TRUE(writeFileAtomically(file, "old content"));
        auto undo = c.breakIt(folder);
        std::string error;
        const bool written = writeFileAtomically(file, "new content that is longer", 0644, &error);
        // Undone before any check: the size limit holds for the whole process, including test
        // output that goes to a file, and the temporary folder can be deleted only once it is
        // writable again.
        undo();
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(TestSupport::ReadFileBytes(file), "old content");
        EXPECT_EQ(names(folder), std::vector<std::string>{"settings.plist"});
    }
}

TEST(AtomicFile, AFolderInTheWayIsNotReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    const fs::path target = folder / "target";
    fs::create_directory(target);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the write below is tried.
    std::ofstream(target / "inside") << "kept";
    std::string error;
    EXPECT_FALSE(writeFileAtomically(target, "bytes", 0644, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TestSupport::ReadFileBytes(target / "inside"), "kept");
    EXPECT_EQ(names(folder), std::vector<std::string>{"target"});
}

TEST(AtomicFile, AMissingFolderFails)
{
    std::string error;
    EXPECT_FALSE(writeFileAtomically("/nonexistent/kavo/file", "bytes", 0644, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
