/*
 * Checks the stored list of recent folders and the menu list built from it. The adding tests write
 * through a defaults file in a temporary directory and read the list back, in places through a
 * second object on the same file. The menu tests pass a list, a default folder, a limit and an
 * existence check to the menu function, and one confirms that building the menu changes nothing in
 * the store. The maximum belongs to the pop-up button class and not to one object, so the fixture
 * puts the earlier value back after each test.
 */
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoPathPopUpButton.h"
#include "UI/Intake/RecentFolders.h"

#include <set>

using namespace UiTest;
using Platform::Array;

namespace {

std::vector<std::string> texts(const Array& list)
{
    std::vector<std::string> out;
    for (const Platform::Value& value : list)
        out.push_back(value.toString());
    return out;
}

class RecentFoldersTest : public UiFixture {
protected:
    void TearDown() override
    {
        KavoPathPopUpButton::setMaximumRecentFolders(savedMaximum);
        UiFixture::TearDown();
    }

    // Read while the fixture is constructed, before a test body can change the maximum.
    int savedMaximum = KavoPathPopUpButton::maximumRecentFolders();
    TestSupport::TempDir dir{"recentfolders"};
    Platform::UserDefaults defaults{dir.pathOf("defaults.plist")};
};

TEST_F(RecentFoldersTest, CapIsFiveWhenTheMaximumIsZero)
{
    // A maximum of 0 falls back to a cap of five: after seven adds the list runs from /g to /c,
    // newest first, and /a and /b have dropped off the end.
    KavoPathPopUpButton::setMaximumRecentFolders(0);
    EXPECT_EQ(RecentFolders::cap(), 5);
    for (const char* path : {"/a", "/b", "/c", "/d", "/e", "/f", "/g"})
        RecentFolders::add(defaults, path);
    EXPECT_EQ(texts(defaults.arrayForKey("RecentFolders")), (std::vector<std::string>{"/g", "/f", "/e", "/d", "/c"}));

    KavoPathPopUpButton::setMaximumRecentFolders(3);
    EXPECT_EQ(RecentFolders::cap(), 3);
}

TEST_F(RecentFoldersTest, AddingPutsOnceAtTheHeadAndIsWritten)
{
    KavoPathPopUpButton::setMaximumRecentFolders(0);
    // The list goes from /a to /b, /a and then to /a, /b, because a repeated folder moves to the
    // head instead of appearing twice. Adding the head again or an empty path changes nothing.
    RecentFolders::add(defaults, "/a");
    RecentFolders::add(defaults, "/b");
    RecentFolders::add(defaults, "/a");
    RecentFolders::add(defaults, "/a");
    RecentFolders::add(defaults, "");
    EXPECT_EQ(texts(defaults.arrayForKey("RecentFolders")), (std::vector<std::string>{"/a", "/b"}));

    // A second object on the same file sees what was written to disk, so this fails if adding
    // changes just the first object's memory.
    Platform::UserDefaults reopened{dir.pathOf("defaults.plist")};
    EXPECT_EQ(texts(reopened.arrayForKey("RecentFolders")), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(RecentFoldersTest, MenuFolders)
{
    // Stands in for the disk, so the cases need no real folders.
    const std::set<std::string> onDisk{"/a", "/b", "/c", "/default"};
    const auto exists = [&](const std::string& path) { return onDisk.count(path) > 0; };
    const struct {
        const char* name;
        Array recent;
        std::string defaultFolder;
        std::vector<std::string> expected;
    } cases[] = {
        {"default appended", Array{"/a", "/b"}, "/default", {"/a", "/b", "/default"}},
        {"full: default in the last place", Array{"/a", "/b", "/c"}, "/default", {"/a", "/b", "/default"}},
        {"default already listed", Array{"/default", "/a", "/b"}, "/default", {"/default", "/a", "/b"}},
        {"deleted folder hidden", Array{"/a", "/gone", "/b"}, "", {"/a", "/b"}},
        {"missing default hidden", Array{"/a"}, "/gone-default", {"/a"}},
        {"not texts skipped", Array{"/a", int64_t(3)}, "", {"/a"}},
    };
    // The limit is 3. With /a, /b, /c and a default not among them, /c gives up its place to the
    // default; a default already listed stays where it is and pushes nothing out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecentFolders::menuFolders(c.recent, c.defaultFolder, 3, exists), c.expected);
    }
}

TEST_F(RecentFoldersTest, MenuLeavesTheStoredListAlone)
{
    KavoPathPopUpButton::setMaximumRecentFolders(2);
    // Both folders exist when added, and one is removed afterwards. The cap of 2 is filled by the
    // stored list, yet the default still gets a place in the menu, because the missing folder
    // takes none.
    RecentFolders::add(defaults, dir.makeDir("gone"));
    RecentFolders::add(defaults, dir.makeDir("kept"));
    std::filesystem::remove(dir.pathOf("gone"));
    const Array stored = defaults.arrayForKey("RecentFolders");

    const std::vector<std::string> menu =
        RecentFolders::menuFolders(stored, dir.makeDir("default"), RecentFolders::cap(),
                                   [](const std::string& path) { return std::filesystem::is_directory(path); });
    EXPECT_EQ(menu, (std::vector<std::string>{dir.pathOf("kept"), dir.pathOf("default")}));
    EXPECT_EQ(texts(defaults.arrayForKey("RecentFolders")),
              (std::vector<std::string>{dir.pathOf("kept"), dir.pathOf("gone")}));
}

TEST_F(RecentFoldersTest, BookmarksKeepThePath)
{
    // An entry for another path is there beforehand, so the count of 2 shows that saving adds to
    // the dictionary instead of replacing it. The saved data is the path's own bytes, without a
    // terminator.
    defaults.setObject(Platform::Dictionary{{"/older", Platform::Data{'/', 'o'}}}, "bookmarks");
    RecentFolders::saveBookmark(defaults, "/chosen folder");
    Platform::UserDefaults reopened{dir.pathOf("defaults.plist")};
    const Platform::Dictionary bookmarks = reopened.dictionaryForKey("bookmarks");
    EXPECT_EQ(bookmarks.size(), 2u);
    const std::string chosen = "/chosen folder";
    EXPECT_EQ(Platform::lookup(bookmarks, chosen).toData(), Platform::Data(chosen.begin(), chosen.end()));
}

} // namespace
