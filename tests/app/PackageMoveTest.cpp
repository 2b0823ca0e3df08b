// An unfinished download's package moved to another folder, on its own volume and onto another: it arrives
// whole, or it stays where it was, whole, and nothing at the destination is replaced.
#include "App/Folders/PackageMove.h"

#include "OtherVolume.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

// Every file under the folder, by relative path, with its SHA-256.
std::map<std::string, std::string> contents(const fs::path& folder)
{
    // Keys are relative to the folder so that maps taken at the source and at the destination
    // compare equal. Folders, and special files such as a pipe, get no entry; opening a pipe to
    // hash it could block.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = TestSupport::FileSha256Hex(entry.path().string());
    return files;
}

// Direct children only, folders included, so that anything left beside the package shows up.
// Sorted because directory iteration has no defined order.
std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// Each case builds a fresh package, notes its hashes, sets up one obstacle, and then checks both
// ends of the move.
TEST(PackageMoveTest, APackageArrivesWholeOrStaysWhereItWas)
{
    enum class Obstacle { None, DestinationTaken, EmptyFolderTaken, ItemNoPackageHolds, NoDestinationFolder };
    struct Case {
        const char* name;
        bool otherVolume;
        Obstacle obstacle;
        // True only for the cases with no obstacle, whichever volume they use.
        bool moved;
    };
    const Case cases[] = {
        {"renamed on its volume", false, Obstacle::None, true},
        {"copied onto another volume", true, Obstacle::None, true},
        {"a package already there stays", false, Obstacle::DestinationTaken, false},
        {"a package already there on another volume stays", true, Obstacle::DestinationTaken, false},
        // A plain rename would put the package in place of an empty folder.
        {"an empty folder of that name stays", false, Obstacle::EmptyFolderTaken, false},
        {"a copy that fails leaves the original", true, Obstacle::ItemNoPackageHolds, false},
        {"no folder to go to", true, Obstacle::NoDestinationFolder, false},
    };
    // One folder serves all the cases, so each takes a subfolder of its own in it, named after the
    // case.
    const OtherVolume other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherVolume && !other.path()) {
            // Recorded as a failure, not a skip; the loop goes on so that the cases on one volume
            // still run.
            ADD_FAILURE() << "no second volume at /dev/shm to move to";
            continue;
        }
        const TestSupport::TempDir here("kavo-package");
        const fs::path package = here.pathOf("from/file.bin.kavo");
        // 196619 bytes, which is not a multiple of 65536, so the file ends in a partial block of
        // that size.
        here.writeRandomFile("from/file.bin.kavo/file.bin", 3 * 65536 + 11, 5);
        here.writeFile("from/file.bin.kavo/data.plist", "<plist/>");
        here.writeFile("from/file.bin.kavo/cookies.string", "enciphered");
        if (c.obstacle == Obstacle::ItemNoPackageHolds) {
            // A failed assertion here ends the whole test, not just this case.
            ASSERT_EQ(::mkfifo((package / "pipe").c_str(), 0600), 0);
        }
        // Must be taken before the move, which on success removes the source. The pipe is not in
        // it, so a failed copy is judged by the regular files alone.
        const std::map<std::string, std::string> before = contents(package);

        const fs::path folder = c.otherVolume ? *other.path() / c.name : fs::path(here.pathOf("to"));
        // Left out for one case, so that the parent of the destination is missing.
        if (c.obstacle != Obstacle::NoDestinationFolder)
            fs::create_directories(folder);
        const fs::path destination = folder / "file.bin.kavo";
        if (c.obstacle == Obstacle::DestinationTaken) {
            fs::create_directories(destination);
            std::ofstream(destination / "mine.txt") << "the user's";
        }
        if (c.obstacle == Obstacle::EmptyFolderTaken)
            fs::create_directories(destination);
        // Run before and after the move. The existence check is needed because iterating a missing
        // folder throws.
        const auto filesAtDestination = [&] {
            return fs::exists(destination) ? contents(destination) : std::map<std::string, std::string>();
        };
        const std::map<std::string, std::string> destinationBefore = filesAtDestination();

        std::string error;
        EXPECT_EQ(PackageMove::movePackage(package, destination, &error), c.moved) << error;
        if (c.moved) {
            EXPECT_EQ(contents(destination), before);
            EXPECT_FALSE(fs::exists(package));
            // The package must be the only entry, so a temporary copy left in the folder would
            // fail here.
            EXPECT_EQ(names(folder), std::vector<std::string>{"file.bin.kavo"});
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(contents(package), before);
            // The folder is absent when the case never created it, and listing it would then
            // throw.
            if (fs::exists(folder)) {
                EXPECT_EQ(filesAtDestination(), destinationBefore);
                // No half copy is left beside it.
                EXPECT_EQ(names(folder), fs::exists(destination) ? std::vector<std::string>{"file.bin.kavo"}
                                                                 : std::vector<std::string>{});
            }
        }
    }
}

TEST(PackageMoveTest, OnlyAFolderIsMovedAsAPackage)
{
    const TestSupport::TempDir here("kavo-package");
    here.writeFile("real/file.bin.kavo/file.bin", "partial");
    // The link leads to a real package, so a check that followed links would accept it.
    fs::create_directory_symlink(here.pathOf("real/file.bin.kavo"), here.pathOf("link.kavo"));
    here.writeFile("plain.kavo", "a file");
    here.makeDir("to");
    for (const char* name : {"link.kavo", "plain.kavo", "missing.kavo"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(PackageMove::movePackage(here.pathOf(name), here.pathOf(std::string("to/") + name), &error));
        EXPECT_FALSE(error.empty());
    }
    // A refusal must leave nothing at the destination.
    EXPECT_TRUE(names(here.pathOf("to")).empty());
    // The package behind the link must survive the refused move of the link.
    EXPECT_TRUE(fs::exists(here.pathOf("real/file.bin.kavo/file.bin")));
}

} // namespace
} // namespace AppTests
