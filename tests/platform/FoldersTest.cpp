/*
 * Checks where the program's folders lie and that names from elsewhere cannot lead out of a
 * folder. The tests steer the lookups through environment variables, which ScopedEnv puts back,
 * and work on temporary folders. The safeJoin tests run the same names alone and inside a
 * BurstScope, which may reuse earlier lookups, so the answers must not depend on what was kept.
 * The environment belongs to the whole process, so these tests must not run at the same time on
 * several threads.
 */
#include "Platform/Folders.h"
#include "Platform/BurstScope.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <cstdlib>
#include <fstream>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for the scope of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name)
    {
        // Copied before setenv(), which may invalidate the pointer that getenv() returned.
        if (const char* old = std::getenv(name))
            _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // No old value means the variable was unset, which is not the same as empty, so it is
        // removed again.
        if (_old)
            setenv(_name, _old->c_str(), 1);
        else
            unsetenv(_name);
    }

private:
    // Kept as a pointer, not copied: the name has to outlive the object, as a literal does.
    const char* _name;
    std::optional<std::string> _old;
};

TEST(Folders, FollowTheXdgVariablesAndFallBackBelowHome)
{
    // A value counts only when it is an absolute path: "config", the empty string and "./state"
    // all fall back to the folders below HOME.
    const struct {
        const char* name;
        const char* config;
        const char* data;
        const char* state;
        const char* expectedConfig;
        const char* expectedData;
        const char* expectedState;
    } cases[] = {
        {"variables set", "/x/config", "/x/data", "/x/state", "/x/config", "/x/data", "/x/state"},
        {"variables unset", nullptr, nullptr, nullptr, "/home/u/.config", "/home/u/.local/share",
         "/home/u/.local/state"},
        {"relative values are ignored", "config", "", "./state", "/home/u/.config", "/home/u/.local/share",
         "/home/u/.local/state"},
    };
    ScopedEnv home("HOME", "/home/u");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv config("XDG_CONFIG_HOME", c.config), data("XDG_DATA_HOME", c.data),
            state("XDG_STATE_HOME", c.state);
        const fs::path cfg = c.expectedConfig, dat = c.expectedData, sta = c.expectedState;
        EXPECT_EQ(Folders::configHome(), cfg);
        EXPECT_EQ(Folders::applicationSupport(), dat);
        EXPECT_EQ(Folders::applicationFiles(), dat / "Tarvex Software/Kavo3");
        EXPECT_EQ(Folders::logs(), sta / "Tarvex Software/Logs");
        EXPECT_EQ(Folders::groupContainer(), cfg / "com.tarvex.Kavo3.group");
        EXPECT_EQ(UserDefaults::fileForDomain(Folders::applicationIdentifier), cfg / "com.tarvex.Kavo3.plist");
    }
}

TEST(Folders, DownloadsFollowTheUserDirsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    // The temporary paths need to live only for this statement, because setenv() copies the value.
    ScopedEnv home("HOME", root.c_str()), config("XDG_CONFIG_HOME", (root / "cfg").c_str());
    fs::create_directories(root / "cfg");
    // Asked before and after the file exists: first the fallback below HOME, then the file's entry
    // with $HOME replaced. The first answer must not be remembered.
    EXPECT_EQ(Folders::downloads(), root / "Downloads");
    std::ofstream(root / "cfg/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
    EXPECT_EQ(Folders::downloads(), root / "Incoming");
}

TEST(Folders, SafeJoinKeepsNamesInsideTheFolder)
{
    QTemporaryDir dir, outside;
    ASSERT_TRUE(dir.isValid() && outside.isValid());
    const fs::path folder = dir.path().toStdString();
    fs::create_directory(folder / "sub");
    // Two links to folders: "out" leaves the folder and is refused, "in" stays inside and is
    // allowed.
    fs::create_directory_symlink(outside.path().toStdString(), folder / "out");
    fs::create_directory_symlink(folder / "sub", folder / "in");
    // A dangling link is as dangerous as any: writing through it creates its target.
    fs::create_symlink(fs::path(outside.path().toStdString()) / "file", folder / "escape");
    // Resolved from "sub": up to the folder, into "sub", back to the folder, then up to its
    // parent, so it ends beside the folder.
    fs::create_symlink("../sub/../../elsewhere", folder / "sub/relative-escape");
    // A link to itself never resolves, so a name through it has to be refused.
    fs::create_symlink("loop", folder / "loop");

    // Rule: a relative name, subfolders allowed; no "..", no absolute name, no NUL; links must not lead out.
    const struct {
        // A std::string because one name holds a NUL: it is built with length 5, where a plain
        // literal would end after "na".
        std::string name;
        const char* expected; // relative to the folder; null when refused
    } cases[] = {
        {"name", "name"},
        {"sub/name", "sub/name"},
        {"new/deeper/name", "new/deeper/name"},
        {"./name", "name"},
        {"in/name", "in/name"},
        {"..", nullptr},
        {"/abs", nullptr},
        {"a/../../b", nullptr},
        {"a/../b", nullptr},
        {"sub/..", nullptr},
        {"", nullptr},
        {".", nullptr},
        {std::string("na\0me", 5), nullptr},
        {"out/name", nullptr},
        {"escape", nullptr},
        {"sub/relative-escape", nullptr},
        {"loop/name", nullptr},
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::optional<fs::path> joined = Folders::safeJoin(folder, c.name);
            if (c.expected) {
                // Returns from the lambda only, so the later checks still run.
                ASSERT_TRUE(joined);
                // "./name" loses its dot, but "in/name" keeps the link's name and is not replaced
                // by the folder it points to.
                EXPECT_EQ(*joined, folder / c.expected);
            } else {
                EXPECT_FALSE(joined) << *joined;
            }
        }
    };
    check("alone");
    // In a burst, the second time from what the first kept.
    BurstScope burst;
    check("in a burst");
    check("again in the burst");
    // A burst past the most it keeps starts afresh.
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(Folders::safeJoin(folder, "many/" + std::to_string(i)));
    check("in a burst past what it keeps");
}

// A burst keeps where paths lead only while it lasts: a link made between two bursts is followed by the second.
TEST(Folders, SafeJoinFollowsALinkMadeSinceTheLastBurst)
{
    QTemporaryDir dir, outside;
    ASSERT_TRUE(dir.isValid() && outside.isValid());
    const fs::path folder = dir.path().toStdString();
    fs::create_directory(folder / "sub");
    {
        // The inner braces end this burst before the folder is swapped for a link.
        BurstScope burst;
        EXPECT_TRUE(Folders::safeJoin(folder, "sub/name"));
    }
    // remove() deletes a folder only when it is empty, and it is: safeJoin() works out a path and
    // creates nothing.
    fs::remove(folder / "sub");
    fs::create_directory_symlink(outside.path().toStdString(), folder / "sub");
    BurstScope burst;
    EXPECT_FALSE(Folders::safeJoin(folder, "sub/name"));
}

TEST(Folders, MoveToTrashUsesTheUsersTrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    // The trash lies below this variable, so the test fills a trash of its own and leaves the
    // person's alone.
    ScopedEnv data("XDG_DATA_HOME", (root / "data").c_str());
    fs::create_directories(root / "data");
    const fs::path victim = root / "finished.iso";
    std::ofstream(victim) << "bytes";

    std::string error;
    ASSERT_TRUE(Folders::moveToTrash(victim, &error)) << error;
    EXPECT_FALSE(fs::exists(victim));
    // A trashed file comes as a pair: its content under files and its record under info, with the
    // same name.
    EXPECT_TRUE(fs::exists(root / "data/Trash/files/finished.iso"));
    EXPECT_TRUE(fs::exists(root / "data/Trash/info/finished.iso.trashinfo"));

    // A missing file is an error with a reason, not a quiet success.
    EXPECT_FALSE(Folders::moveToTrash(root / "missing", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
