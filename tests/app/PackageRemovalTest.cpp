// A finished download's package leaves its place at once and is removed by a thread of its own: nothing beside it
// or behind a link goes, on this volume and on another, and what a killed process left goes at the next start.
#include "App/Session/PackageRemoval.h"

#include "OtherVolume.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

// Nothing moved there is left: at most the empty bin the next package goes into.
bool holdsNoPackage(const fs::path& folder)
{
    if (!fs::is_directory(folder))
        return false;
    size_t bins = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!fs::is_directory(entry.symlink_status()) || !fs::is_empty(entry.path()))
            return false;
        ++bins;
    }
    return bins <= 1;
}

TEST(PackageRemovalTest, OnlyThePackageGoesAndItsPlaceIsFreeAtOnce)
{
    enum class Package { Folder, LinkToAFolderElsewhere, Nothing };
    struct Case {
        const char* name;
        Package package;
        bool otherVolume; // the downloads folder on another volume than the removal's own folder
    };
    const std::vector<Case> cases = {
        {"a package", Package::Folder, false},
        {"a link in the package's place", Package::LinkToAFolderElsewhere, false},
        {"nothing there", Package::Nothing, false},
        {"a package on another volume", Package::Folder, true},
    };
    const OtherVolume otherVolume;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherVolume && !otherVolume.path())
            continue;
        const TestSupport::TempDir home("removal");
        const TestSupport::TempDir elsewhere("removal-elsewhere");
        fs::path downloads = home.pathOf("Downloads");
        if (c.otherVolume)
            downloads = *otherVolume.path() / "Downloads";
        fs::create_directories(downloads);
        const fs::path package = downloads / "file.bin.kavo";
        std::ofstream(downloads / "file.bin") << "placed";
        fs::create_directories(downloads / "file.bin.kavo2");
        std::ofstream(downloads / "file.bin.kavo2" / "download.plist") << "another package";
        const std::string outside = elsewhere.writeFile("folder/kept", "not ours");
        switch (c.package) {
        case Package::Folder:
            fs::create_directories(package / "sub");
            std::ofstream(package / "download.plist") << "description";
            std::ofstream(package / "sub" / "deep") << "deep";
            break;
        case Package::LinkToAFolderElsewhere:
            fs::create_directory_symlink(elsewhere.pathOf("folder"), package);
            break;
        case Package::Nothing:
            break;
        }
        const fs::path own = home.pathOf("Removing");
        {
            PackageRemoval removal(own);
            removal.remove(package);
            EXPECT_FALSE(fs::exists(fs::symlink_status(package)));
            removal.finish();
            EXPECT_TRUE(!fs::exists(own) || holdsNoPackage(own));
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(package)));
        EXPECT_TRUE(fs::is_regular_file(downloads / "file.bin"));
        EXPECT_TRUE(fs::is_regular_file(downloads / "file.bin.kavo2" / "download.plist"));
        EXPECT_TRUE(fs::is_regular_file(outside));
        if (c.otherVolume)
            fs::remove_all(downloads);
    }
}

// A link in the place of the removal's own folder leads nowhere: the package goes at once, and nothing where the link
// leads is touched.
TEST(PackageRemovalTest, ALinkInThePlaceOfItsOwnFolderIsNotFollowed)
{
    const TestSupport::TempDir home("removal");
    const TestSupport::TempDir elsewhere("removal-elsewhere");
    const std::string kept = elsewhere.writeFile("kept", "not ours");
    fs::create_directory_symlink(elsewhere.path(), home.pathOf("Removing"));
    const std::string package = home.writeFile("Downloads/file.bin.kavo/download.plist", "description");
    PackageRemoval removal(home.pathOf("Removing"));
    removal.remove(fs::path(package).parent_path());
    removal.finish();
    EXPECT_FALSE(fs::exists(fs::path(package).parent_path()));
    EXPECT_TRUE(fs::is_regular_file(kept));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
}

// A package goes into a bin inside the removal's folder, never into the folder itself, whose lock the thread's
// removals hold: the thread makes the bins, the main thread only the first of a process.
TEST(PackageRemovalTest, PackagesGoIntoABinTheThreadMadeNeverIntoTheFolderItself)
{
    const TestSupport::TempDir home("removal");
    const fs::path own = home.pathOf("Removing");
    PackageRemoval removal(own);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::string package = home.writeFile("Downloads/file.bin.kavo/download.plist", "description");
        removal.remove(fs::path(package).parent_path());
        for (const fs::directory_entry& entry : fs::directory_iterator(own)) {
            EXPECT_TRUE(fs::is_directory(entry.symlink_status())) << entry.path();
            EXPECT_FALSE(fs::exists(entry.path() / "download.plist")) << entry.path();
        }
        removal.finish();
        EXPECT_TRUE(holdsNoPackage(own));
    }
}

TEST(PackageRemovalTest, WhatAKilledProcessLeftGoesAtTheNextStart)
{
    const TestSupport::TempDir home("removal");
    const fs::path own = home.pathOf("Removing");
    home.writeFile("Removing/123-4/download.plist", "left by a killed process");
    home.writeFile("Removing/123-5", "a file too");
    home.writeFile("beside", "kept");
    PackageRemoval removal(own);
    removal.finish();
    EXPECT_TRUE(holdsNoPackage(own));
    EXPECT_TRUE(fs::is_regular_file(home.pathOf("beside")));
}

} // namespace
} // namespace AppTests
