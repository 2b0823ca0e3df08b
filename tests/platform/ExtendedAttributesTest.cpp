/*
 * Checks how tags, a comment and progress are stored as extended attributes, both through the
 * typed calls and as raw bytes. The first test needs a file system that keeps user attributes, so
 * it searches for one and is skipped when none is found. The second uses procfs and a path that
 * does not exist to tell "not supported here" from "failed".
 */
#include "Platform/ExtendedAttributes.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <fstream>
#include <memory>

using namespace Platform;
namespace xattr = Platform::ExtendedAttributes;
namespace fs = std::filesystem;

namespace {

// A scratch folder whose file system keeps user attributes: tmpfs does on kernels from 6.6 on, the disk
// that holds the build tree nearly always does. Null when none here does.
std::unique_ptr<QTemporaryDir> folderWithUserAttributes()
{
    for (const QString& base : {QStringLiteral("/dev/shm"), QDir::tempPath(), QDir::currentPath()}) {
        // The folder is deleted with its owner, so a candidate that fails the probe leaves nothing
        // behind.
        auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/kavo-xattr-XXXXXX"));
        if (!dir->isValid())
            continue;
        const fs::path probe = fs::path(dir->path().toStdString()) / "probe";
        std::ofstream(probe) << "x";
        // Only an actual write shows whether the attribute is kept.
        if (xattr::set(probe, "user.kavo.probe", "1") == xattr::Status::Done)
            return dir;
    }
    return nullptr;
}

TEST(ExtendedAttributes, TagsCommentAndProgressRoundTrip)
{
    const std::unique_ptr<QTemporaryDir> dir = folderWithUserAttributes();
    if (!dir)
        GTEST_SKIP() << "no file system here keeps user attributes";
    const fs::path file = fs::path(dir->path().toStdString()) / "movie.mkv";
    std::ofstream(file) << "x";

    // The stored form separates tags with commas, so a comma inside a tag becomes a space;
    // otherwise "a,b" would be read back as two tags.
    const xattr::Status first = xattr::setFileTags(file, {"Movies", "a,b", "日本"});
    ASSERT_EQ(first, xattr::Status::Done);
    EXPECT_EQ(xattr::fileTags(file), (std::vector<std::string>{"Movies", "a b", "日本"}));
    EXPECT_EQ(xattr::get(file, xattr::tagsAttribute), (Data{'M', 'o', 'v', 'i', 'e', 's', ',', 'a', ' ', 'b', ',',
                                                           0xe6, 0x97, 0xa5, 0xe6, 0x9c, 0xac}));

    EXPECT_EQ(xattr::setFileComment(file, "from example.org"), xattr::Status::Done);
    EXPECT_EQ(xattr::fileComment(file), "from example.org");

    EXPECT_EQ(xattr::setProgress(file, 0.25), xattr::Status::Done);
    // 0.25 is exact in binary and survives six decimals, so plain equality holds.
    EXPECT_EQ(xattr::progress(file), 0.25);
    EXPECT_EQ(xattr::get(file, xattr::progressAttribute), (Data{'0', '.', '2', '5', '0', '0', '0', '0'}));

    // An empty list removes the tags; a file without tags has an empty list, not a failure.
    EXPECT_EQ(xattr::setFileTags(file, {}), xattr::Status::Done);
    EXPECT_EQ(xattr::fileTags(file), std::vector<std::string>{});
    // Starts with the opposite of the expected value, so get() has to write it: a missing
    // attribute gives no value, yet counts as Done.
    xattr::Status status = xattr::Status::Failed;
    EXPECT_FALSE(xattr::get(file, xattr::tagsAttribute, true, &status));
    EXPECT_EQ(status, xattr::Status::Done);
    // Removing tags that are already gone succeeds as well.
    EXPECT_EQ(xattr::setFileTags(file, {}), xattr::Status::Done);
}

TEST(ExtendedAttributes, UnsupportedAndMissingFilesAreToldApart)
{
    // procfs has no user attributes at all.
    const fs::path proc = "/proc/self/status";
    xattr::Status status = xattr::Status::Done;
    EXPECT_FALSE(xattr::get(proc, xattr::commentAttribute, true, &status));
    EXPECT_EQ(status, xattr::Status::Unsupported);
    EXPECT_EQ(xattr::setFileTags(proc, {"x"}), xattr::Status::Unsupported);
    EXPECT_EQ(xattr::setProgress(proc, 1.0), xattr::Status::Unsupported);
    // No list at all here, unlike the empty list of a supported file without tags.
    EXPECT_FALSE(xattr::fileTags(proc));

    const fs::path missing = "/nonexistent/kavo/file";
    EXPECT_EQ(xattr::setFileTags(missing, {"x"}), xattr::Status::Failed);
    EXPECT_FALSE(xattr::fileTags(missing));
    EXPECT_FALSE(xattr::progress(missing));
}

} // namespace
