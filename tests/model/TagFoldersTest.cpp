/*
 * Runs the TagFolders helpers on real files and compares the folders before and after. A case
 * describes its start as a list of items, make() builds them, one helper runs, and expectState()
 * checks what is at the listed places. Two volumes are used because hard links and plain renames
 * work only within one; across volumes a helper has to link symbolically, copy or leave the file
 * where it is. The rule behind most cases is that a user's own file is never replaced or removed,
 * and that a refused operation leaves things as they were.
 */
#include "Model/Helpers/TagFolders.h"

#include "Platform/ExtendedAttributes.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Two volumes: the temp folder (letters A, B, D) and /dev/shm (letter C). "A/x" names the item x in
// folder A; the task's file is always named x.
class TagFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shm.isValid());
        // If both folders share a device, folder C is not on another volume and the expected
        // symbolic links would be wrong, so the tests are skipped.
        if (device(local.path()) == device(shm.path().toStdString()))
            GTEST_SKIP() << "/dev/shm is on the temp folder's volume here";
    }

    static dev_t device(const fs::path& path)
    {
        // Zeroed first, so a failed stat still returns a defined value after it has been reported.
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_dev;
    }

    fs::path at(const std::string& place) const
    {
        // The first letter alone picks the volume and the whole place is appended, so C/none/x
        // lands below the shared memory folder. The place must not be empty.
        const fs::path base = place[0] == 'C' ? fs::path(shm.path().toStdString()) : fs::path(local.path());
        return base / place;
    }
    std::string folder(const std::string& letter) const { return at(letter).string(); }

    // Empty folders A to G (C on the other volume) for the next case.
    void clear()
    {
        for (const char* place : {"A", "B", "C", "D", "E", "F", "G"}) {
            // A case may have turned one of these folders into a file or a link, so it is removed
            // whatever it is. A link is removed itself, not what it points to.
            fs::remove_all(at(place));
            fs::create_directories(at(place));
        }
    }

    enum class Is { Absent, TaskFile, UserFile, LinkTo };
    struct Item {
        std::string place;
        Is is;
        // Read for LinkTo items only; the default lets the other rows leave it out.
        std::string target = {};
    };

    // The first task file is written; later ones are hard links to it.
    void make(const std::vector<Item>& items)
    {
        std::optional<fs::path> taskFile;
        for (const Item& item : items) {
            const fs::path path = at(item.place);
            // Clears the place for the item: a row with B as a user file needs the empty folder B
            // gone first.
            fs::remove_all(path);
            fs::create_directories(path.parent_path());
            switch (item.is) {
            case Is::TaskFile:
                if (taskFile) {
                    // A further task file is another name for the same inode, not a copy with
                    // equal bytes; the helpers and expectState() tell the two apart.
                    fs::create_hard_link(*taskFile, path);
                } else {
                    // The temporary stream closes at the end of this statement, so the bytes are
                    // on file before anything links to or reads them.
                    std::ofstream(path, std::ios::binary) << taskBytes;
                    taskFile = path;
                }
                break;
            case Is::UserFile:
                std::ofstream(path, std::ios::binary) << userBytes;
                break;
            case Is::LinkTo:
                // The target is a full path and is not checked, so a link may be made before the
                // item it names.
                fs::create_symlink(at(item.target), path);
                break;
            case Is::Absent:
                break;
            }
        }
    }

    // Task files must be the file at `taskFile` itself (one inode), with the task's bytes.
    void expectState(const std::vector<Item>& items, const fs::path& taskFile, const std::string& what)
    {
        for (const Item& item : items) {
            const fs::path path = at(item.place);
            SCOPED_TRACE(what + ": " + item.place);
            std::error_code ec;
            switch (item.is) {
            case Is::Absent:
                // Passes when nothing has this name. symlink_status does not follow links, so a
                // dangling link counts as present and fails.
                EXPECT_FALSE(fs::symlink_status(path).type() != fs::file_type::not_found);
                break;
            case Is::TaskFile:
                // Also looks at the name itself: a symbolic link to the right bytes must not pass
                // for the file. A failed ASSERT leaves this helper but not the caller's loop.
                ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
                // The error code overload answers false for a missing file instead of throwing.
                EXPECT_TRUE(fs::equivalent(path, taskFile, ec));
                EXPECT_EQ(TestSupport::ReadFileBytes(path), taskBytes);
                break;
            case Is::UserFile:
                ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
                EXPECT_EQ(TestSupport::ReadFileBytes(path), userBytes);
                break;
            case Is::LinkTo:
                ASSERT_TRUE(fs::is_symlink(path));
                EXPECT_EQ(fs::read_symlink(path), at(item.target));
                break;
            }
        }
    }

    TestSupport::TempDir local{"tagfolders"};
    QTemporaryDir shm{QStringLiteral("/dev/shm/kavo-tagfolders-XXXXXX")};
    const std::string taskBytes = TestSupport::RandomBytes(100000, 7);
    const std::string userBytes = "the user's own file";
};

TEST_F(TagFoldersTest, FinishedFilesAreLinkedIntoTagFolders)
{
    struct Case {
        const char* what;
        std::vector<Item> before;
        std::string folder;
        bool folderExists;
        std::vector<Item> after;
    };
    // The result tells whether the folder is there, not whether a link was made: with a user's
    // file already named x the answer is true and that file stays. It is false when B is a file
    // and B/sub cannot be created.
    const std::vector<Case> cases = {
        {"same volume: a hard link", {{"A/x", Is::TaskFile}}, "B", true, {{"B/x", Is::TaskFile}}},
        {"another volume: a symbolic link", {{"A/x", Is::TaskFile}}, "C", true, {{"C/x", Is::LinkTo, "A/x"}}},
        {"missing folders are made", {{"A/x", Is::TaskFile}}, "B/deep/er", true, {{"B/deep/er/x", Is::TaskFile}}},
        {"what is there stays", {{"A/x", Is::TaskFile}, {"B/x", Is::UserFile}}, "B", true, {{"B/x", Is::UserFile}}},
        {"no folder can be made", {{"A/x", Is::TaskFile}, {"B", Is::UserFile}}, "B/sub", false, {{"B", Is::UserFile}}},
    };
    for (const Case& c : cases) {
        clear();
        make(c.before);
        EXPECT_EQ(TagFolders::linkIntoTagFolder(at("A/x"), folder(c.folder), "x"), c.folderExists) << c.what;
        expectState(c.after, at("A/x"), c.what);
    }
}

TEST_F(TagFoldersTest, HardLinksTheFileSystemRefusesBecomeSymbolicLinks)
{
    clear();
    // The true passed below asks for a hard link although C is on another volume, so the file
    // system refuses and the helper must fall back.
    make({{"A/x", Is::TaskFile}});
    // Same device number but no hard link possible: what bind mounts do. Here the volumes really differ.
    EXPECT_EQ(TagFolders::makeLink(at("A/x"), at("C/x"), true), TagFolders::LinkKind::Symbolic);
    EXPECT_EQ(fs::read_symlink(at("C/x")), at("A/x"));
    // A missing file is no reason for a link to nothing.
    std::string error;
    EXPECT_EQ(TagFolders::makeLink(at("A/missing"), at("A/y"), true, &error), TagFolders::LinkKind::None);
    EXPECT_FALSE(error.empty());
    // Looks for the name without following it, since a dangling link would seem absent to a plain
    // exists().
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("A/y"))));
}

TEST_F(TagFoldersTest, OnlyOurOwnLinksAreRemoved)
{
    clear();
    // The rows cover a second name of the task's file, a link to it, a foreign file and a link to
    // that foreign file.
    make({{"A/x", Is::TaskFile}, {"B/x", Is::TaskFile}, {"C/x", Is::LinkTo, "A/x"}, {"D/x", Is::UserFile},
          {"E/x", Is::LinkTo, "D/x"}});
    EXPECT_TRUE(TagFolders::removeLink(at("B/x"), at("A/x")));
    EXPECT_TRUE(TagFolders::removeLink(at("C/x"), at("A/x")));
    EXPECT_FALSE(TagFolders::removeLink(at("D/x"), at("A/x")));
    EXPECT_FALSE(TagFolders::removeLink(at("E/x"), at("A/x")));
    // Link and file are the same path here; removing it would take the file's own name, so it is
    // refused.
    EXPECT_FALSE(TagFolders::removeLink(at("A/x"), at("A/x")));
    // Nothing is there, which counts as success, so removal can be repeated.
    EXPECT_TRUE(TagFolders::removeLink(at("F/x"), at("A/x")));
    expectState({{"A/x", Is::TaskFile}, {"B/x", Is::Absent}, {"C/x", Is::Absent}, {"D/x", Is::UserFile},
                 {"E/x", Is::LinkTo, "D/x"}},
                at("A/x"), "after removing");
}

TEST_F(TagFoldersTest, MovesNeverReplaceAFileAndFailuresChangeNothing)
{
    struct Case {
        const char* what;
        std::vector<Item> before;
        std::string to;
        // Lets the move replace a link to the moved file at the destination. In these rows it is
        // true only where our own link is in the way.
        bool replaceLink;
        bool moved;
        std::vector<Item> after;
    };
    // Unlike linking into a tag folder, a move does not create the destination's folder: C/none/x
    // fails and the file stays in A.
    const std::vector<Case> cases = {
        {"same volume", {{"A/x", Is::TaskFile}}, "B/x", false, true, {{"A/x", Is::Absent}, {"B/x", Is::TaskFile}}},
        {"across volumes", {{"A/x", Is::TaskFile}}, "C/x", false, true, {{"A/x", Is::Absent}, {"C/x", Is::TaskFile}}},
        {"a user's file in the way", {{"A/x", Is::TaskFile}, {"B/x", Is::UserFile}}, "B/x", false, false,
         {{"A/x", Is::TaskFile}, {"B/x", Is::UserFile}}},
        {"a user's file in the way, across volumes", {{"A/x", Is::TaskFile}, {"C/x", Is::UserFile}}, "C/x", false,
         false, {{"A/x", Is::TaskFile}, {"C/x", Is::UserFile}}},
        {"our link across volumes", {{"A/x", Is::TaskFile}, {"C/x", Is::LinkTo, "A/x"}}, "C/x", true, true,
         {{"A/x", Is::Absent}, {"C/x", Is::TaskFile}}},
        {"no such folder across volumes", {{"A/x", Is::TaskFile}}, "C/none/x", false, false, {{"A/x", Is::TaskFile}}},
    };
    for (const Case& c : cases) {
        clear();
        make(c.before);
        ::chmod(at("A/x").c_str(), 0640);
        // Thirty hours back, so a copy that took the current time would differ. The mode above is
        // set explicitly for the same reason.
        const auto modified = fs::last_write_time(at("A/x")) - std::chrono::hours(30);
        fs::last_write_time(at("A/x"), modified);
        // Some file systems refuse extended attributes; the tags are then left out of the checks
        // below. Writing them does not touch the modification time set above.
        const bool tagged = Platform::ExtendedAttributes::setFileTags(at("A/x"), {"Movies"}) ==
                            Platform::ExtendedAttributes::Status::Done;

        std::string error;
        EXPECT_EQ(TagFolders::moveFile(at("A/x"), at(c.to), c.replaceLink, &error), c.moved) << c.what;
        // The error text is filled exactly when the move fails, so callers can show it.
        EXPECT_EQ(error.empty(), c.moved) << c.what;
        // Across volumes the moved file has a new inode, so it is compared at its new place; its
        // bytes show that the copy is whole.
        const fs::path file = c.moved ? at(c.to) : at("A/x");
        expectState(c.after, file, c.what);
        // A copy is the same file to the user: mode, time and tags come along.
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640)) << c.what;
        EXPECT_EQ(fs::last_write_time(file), modified) << c.what;
        if (tagged) {
            EXPECT_EQ(Platform::ExtendedAttributes::fileTags(file), std::vector<std::string>{"Movies"}) << c.what;
        }
        // No half-made copy is left behind.
        for (const char* place : {"B", "C"})
            for (const auto& entry : fs::directory_iterator(at(place)))
                EXPECT_NE(entry.path().filename().string()[0], '.') << c.what << ": " << entry.path();
    }
}

TEST_F(TagFoldersTest, TakingATagFromAFinishedFileKeepsItReachable)
{
    // The inputs are the folder of the tag being taken away, the folders of the tags that stay, in
    // order, and the path recorded for the task. newPath is empty when that recorded path remains
    // valid.
    struct Case {
        const char* what;
        std::vector<Item> before;
        std::string folder;
        std::vector<std::string> others;
        std::string targetFilePath;
        bool released;
        std::optional<std::string> newPath;
        std::vector<Item> after;
    };
    // The outcome depends on what x in folder A is. If it is the only copy, it moves to the first
    // remaining folder and links to it are pointed at the new path; with no folder left or a
    // user's file in the way, nothing is released. If the recorded file is elsewhere, a second
    // hard name in A goes but a link or a user's file stays. If another hard name exists, the
    // record passes to it and A/x stays: with C before B, B/x is chosen because C/x is only a
    // link.
    const std::vector<Case> cases = {
        {"only copy and no other tag", {{"A/x", Is::TaskFile}}, "A", {}, "A/x", false, std::nullopt,
         {{"A/x", Is::TaskFile}}},
        {"only copy moves to the next tag; a link follows it",
         {{"A/x", Is::TaskFile}, {"C/x", Is::LinkTo, "A/x"}}, "A", {"B", "C"}, "A/x", true, "B/x",
         {{"A/x", Is::Absent}, {"B/x", Is::TaskFile}, {"C/x", Is::LinkTo, "B/x"}}},
        {"further tags on the same volume get a hard link", {{"A/x", Is::TaskFile}}, "A", {"B", "D"}, "A/x", true,
         "B/x", {{"A/x", Is::Absent}, {"B/x", Is::TaskFile}, {"D/x", Is::TaskFile}}},
        {"our link in the way is replaced", {{"A/x", Is::TaskFile}, {"B/x", Is::LinkTo, "A/x"}}, "A", {"B"}, "A/x",
         true, "B/x", {{"A/x", Is::Absent}, {"B/x", Is::TaskFile}}},
        {"only copy moves across volumes", {{"A/x", Is::TaskFile}}, "A", {"C"}, "A/x", true, "C/x",
         {{"A/x", Is::Absent}, {"C/x", Is::TaskFile}}},
        {"a user's file in the way: nothing changes", {{"A/x", Is::TaskFile}, {"B/x", Is::UserFile}}, "A", {"B"},
         "A/x", false, std::nullopt, {{"A/x", Is::TaskFile}, {"B/x", Is::UserFile}}},
        {"a failed move: nothing changes", {{"A/x", Is::TaskFile}, {"B", Is::UserFile}}, "A", {"B"}, "A/x", false,
         std::nullopt, {{"A/x", Is::TaskFile}, {"B", Is::UserFile}}},
        {"a user's file in a further tag's folder stays", {{"A/x", Is::TaskFile}, {"D/x", Is::UserFile}}, "A",
         {"B", "D"}, "A/x", true, "B/x", {{"A/x", Is::Absent}, {"B/x", Is::TaskFile}, {"D/x", Is::UserFile}}},
        {"a link here stays", {{"B/x", Is::TaskFile}, {"A/x", Is::LinkTo, "B/x"}}, "A", {"B"}, "B/x", true,
         std::nullopt, {{"A/x", Is::LinkTo, "B/x"}, {"B/x", Is::TaskFile}}},
        {"a second name here goes", {{"B/x", Is::TaskFile}, {"A/x", Is::TaskFile}}, "A", {"B"}, "B/x", true,
         std::nullopt, {{"A/x", Is::Absent}, {"B/x", Is::TaskFile}}},
        {"a user's file here stays", {{"B/x", Is::TaskFile}, {"A/x", Is::UserFile}}, "A", {"B"}, "B/x", true,
         std::nullopt, {{"A/x", Is::UserFile}, {"B/x", Is::TaskFile}}},
        {"nothing here", {{"B/x", Is::TaskFile}}, "A", {"B"}, "B/x", true, std::nullopt, {{"B/x", Is::TaskFile}}},
        {"the task's own name hands over to its second name",
         {{"A/x", Is::TaskFile}, {"B/x", Is::TaskFile}, {"C/x", Is::LinkTo, "A/x"}}, "A", {"C", "B"}, "A/x", true,
         "B/x", {{"A/x", Is::TaskFile}, {"B/x", Is::TaskFile}, {"C/x", Is::LinkTo, "B/x"}}},
        {"the hand-over leaves a user's file on another volume",
         {{"A/x", Is::TaskFile}, {"B/x", Is::TaskFile}, {"C/x", Is::UserFile}}, "A", {"B", "C"}, "A/x", true, "B/x",
         {{"A/x", Is::TaskFile}, {"B/x", Is::TaskFile}, {"C/x", Is::UserFile}}},
    };
    for (const Case& c : cases) {
        clear();
        make(c.before);

        std::vector<std::string> others;
        // Turns the letters into full paths and keeps their order, which decides where an only
        // copy goes.
        for (const std::string& other : c.others)
            others.push_back(folder(other));
        const TagFolders::Release release =
            TagFolders::releaseFromTagFolder(folder(c.folder), others, at(c.targetFilePath).string(), "x");
        EXPECT_EQ(release.released, c.released) << c.what;
        // An empty path and a changed one are different answers, so a record that needs no update
        // is told apart from one that does.
        EXPECT_EQ(release.targetFilePath, c.newPath ? std::optional(at(*c.newPath).string()) : std::nullopt) << c.what;
        // Where no new path was given, the recorded one must still lead to the task's file.
        expectState(c.after, at(c.newPath.value_or(c.targetFilePath)), c.what);
    }
}

TEST_F(TagFoldersTest, CompletedFilesMoveIntoTheFirstTagAndLinkIntoTheOthers)
{
    struct Case {
        const char* what;
        std::vector<Item> before;
        std::string folder;
        std::optional<std::string> moved;
        std::vector<Item> after;
    };
    // A path comes back only if the file really moved. On another volume it stays put and is not
    // copied, unlike with moveFile(), and a file already in the folder gives no path either.
    const std::vector<Case> cases = {
        {"same volume", {{"A/x", Is::TaskFile}}, "B", "B/x", {{"A/x", Is::Absent}, {"B/x", Is::TaskFile}}},
        {"a missing folder is made", {{"A/x", Is::TaskFile}}, "B/new", "B/new/x", {{"B/new/x", Is::TaskFile}}},
        {"another volume: the file stays", {{"A/x", Is::TaskFile}}, "C", std::nullopt, {{"A/x", Is::TaskFile}}},
        {"a user's file of that name stays", {{"A/x", Is::TaskFile}, {"B/x", Is::UserFile}}, "B", std::nullopt,
         {{"A/x", Is::TaskFile}, {"B/x", Is::UserFile}}},
        {"already there", {{"A/x", Is::TaskFile}}, "A", std::nullopt, {{"A/x", Is::TaskFile}}},
    };
    for (const Case& c : cases) {
        clear();
        make(c.before);
        const std::optional<fs::path> moved = TagFolders::moveIntoTagFolder(at("A/x"), folder(c.folder));
        EXPECT_EQ(moved, c.moved ? std::optional(at(*c.moved)) : std::nullopt) << c.what;
        // Without a move the file must still be in A under its old name.
        expectState(c.after, moved.value_or(at("A/x")), c.what);
    }

    clear();
    // Takes G away so that G/deep lacks its parent as well and both levels have to be made.
    fs::remove_all(at("G"));
    // F becomes a link to D, so two of the listed folders are one and the same: x is linked there
    // once and met again through F. B is the file's own folder, and E holds a user's file.
    make({{"B/x", Is::TaskFile}, {"E/x", Is::UserFile}, {"F", Is::LinkTo, "D"}});
    const std::vector<std::string> folders = {folder("B"), folder("D"), folder("C"), folder("E"), folder("F"),
                                              folder("G/deep")};
    // The device number of the file is passed in, and C, which lies on another one, gets a
    // symbolic link where D gets a hard one.
    TagFolders::linkIntoTagFolders(at("B/x"), folders, device(at("B/x")));
    expectState({{"B/x", Is::TaskFile}, {"D/x", Is::TaskFile}, {"C/x", Is::LinkTo, "B/x"}, {"E/x", Is::UserFile},
                 {"G/deep/x", Is::TaskFile}},
                at("B/x"), "linked");
}

} // namespace
