/*
 * Checks folder lookup, directory creation, free space, volume and device queries, trashing and
 * extended attributes against real files in a scratch folder. The fixture redirects the
 * environment variables that decide the user's folders before each test and puts them back
 * afterwards, so paths such as "~" or the data folder resolve inside the scratch folder. Most
 * checks compare a returned value with what is then found on disk. Free space is the exception:
 * its limits are tested with injected functions, because the space on a real volume can't be fixed
 * in advance.
 */
#include "Model/Helpers/FindSystemFolder.h"

#include "Platform/ExtendedAttributes.h"
#include "Platform/PropertyList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace xattr = Platform::ExtendedAttributes;

namespace {

// Points HOME and XDG_DATA_HOME into a scratch folder for the test's lifetime.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old values are saved before the first setenv below. A variable that was not set is
        // kept as nullopt, distinct from one set to an empty text.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        setenv("HOME", dir.pathOf("home").c_str(), 1);
        setenv("XDG_DATA_HOME", dir.pathOf("home/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.pathOf("home/config").c_str(), 1);
        // Only home is made. home/data stays missing so that UserFolders can see a lookup create
        // it.
        dir.makeDir("home");
    }
    void TearDown() override
    {
        // A variable that was unset before must be removed again; setting it to an empty text
        // would leave the process in a different state.
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Skips the test where the scratch folder's file system has no user attributes.
    void requireUserAttributes(const fs::path& file)
    {
        // The probe writes a real attribute and leaves it on the file, so tests use other names
        // for their own. Only Unsupported marks a skip; another failure is left for the test's own
        // checks to show.
        if (xattr::set(file, "user.kavo.probe", "1") == xattr::Status::Unsupported)
            GTEST_SKIP() << "no user extended attributes on " << file;
    }

    TestSupport::TempDir dir{"kavo-folders"};
    std::map<std::string, std::optional<std::string>> saved;
};

TEST_F(FolderTest, CreatingDirectories)
{
    dir.writeFile("plain", "x");
    dir.makeDir("existing");
    struct Case {
        std::string path;
        bool created;
    };
    // A directory that already exists counts as created, while a plain file at the path, or in the
    // middle of it, gives false. "one/two" needs its missing parent made too, and the "." and
    // trailing slash must not get in the way.
    const Case cases[] = {
        {dir.pathOf("one/two"), true},
        {dir.pathOf("existing"), true},
        {dir.pathOf("existing/./deeper/"), true},
        {dir.pathOf("plain"), false},
        {dir.pathOf("plain/below"), false},
        {"~/made/here", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindSystemFolder::createDirectoryAtPath(c.path), c.created) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(dir.pathOf("one/two")));
    EXPECT_TRUE(fs::is_directory(dir.pathOf("existing/deeper")));
    // "~" stands for HOME, which SetUp points at home in the scratch folder, so "~/made/here" ends
    // up here.
    EXPECT_TRUE(fs::is_directory(dir.pathOf("home/made/here")));
    EXPECT_FALSE(fs::exists(dir.pathOf("plain/below")));
}

TEST_F(FolderTest, UserFolders)
{
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    // A named user's home comes from the account entry, not from HOME, which points into the
    // scratch folder at this moment.
    EXPECT_EQ(FindSystemFolder::getHomeDirectory(me->pw_name), fs::path(me->pw_dir));
    EXPECT_EQ(FindSystemFolder::getHomeDirectory("no-such-user-kavo"), std::nullopt);

    // The data folder is XDG_DATA_HOME itself, with no program name appended.
    const fs::path data = dir.pathOf("home/data");
    EXPECT_EQ(FindSystemFolder::appSupportDirectory(), data);
    EXPECT_EQ(FindSystemFolder::findSystemFolderType(FindSystemFolder::kApplicationSupportFolderType,
                                                     FindSystemFolder::kUserDomain),
              data);
    // SetUp did not make this folder, so it exists only because of the lookups above.
    EXPECT_TRUE(fs::is_directory(data)) << "the folder is created when missing";
    EXPECT_EQ(FindSystemFolder::findSystemFolderType(FindSystemFolder::kPreferencesFolderType,
                                                     FindSystemFolder::kUserDomain),
              dir.pathOf("home/config"));
    // A known folder type in a domain that isn't served gives nullopt, and so does an unknown type
    // in a known domain.
    EXPECT_EQ(FindSystemFolder::findSystemFolderType(FindSystemFolder::kApplicationSupportFolderType, -32766),
              std::nullopt);
    EXPECT_EQ(FindSystemFolder::findSystemFolderType(FindSystemFolder::fourCharCode("zzzz"),
                                                     FindSystemFolder::kUserDomain),
              std::nullopt);
}

TEST_F(FolderTest, FreeSpaceIsStrictlyMoreThanTheRequest)
{
    const fs::path folder = dir.makeDir("volume");
    const fs::path missing = folder / "not-yet.bin";
    // A volume with 1000 bytes free that answers only for the folder.
    const FindSystemFolder::FreeSpace thousand = [&folder](const fs::path& p) -> std::optional<uint64_t> {
        // Answering only for the folder proves the fallback: 999 bytes at the missing file can
        // succeed only if its parent was asked.
        return p == folder ? std::optional<uint64_t>(1000) : std::nullopt;
    };
    // With no answer at all even a request for 0 bytes is refused.
    const FindSystemFolder::FreeSpace unknown = [](const fs::path&) { return std::optional<uint64_t>(); };
    struct Case {
        double bytes;
        fs::path path;
        // Held by reference, so the function objects must outlive the table, as the locals above
        // do.
        const FindSystemFolder::FreeSpace& freeSpace;
        bool hasSpace;
    };
    // With 1000 bytes free, 999 fits because 1000 > 999, but 1000 does not because the comparison
    // is strict.
    const Case cases[] = {
        {999, folder, thousand, true},
        {1000, folder, thousand, false},
        {999, missing, thousand, true},    // a path not made yet asks its folder
        {1000, missing, thousand, false},
        {0, folder, unknown, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSystemFolder::isDiskHasSpace(c.bytes, c.path, c.freeSpace), c.hasSpace)
            << c.bytes << " at " << c.path;

    // A volume that reports 0 free blocks is asked for its attributes instead.
    const FindSystemFolder::FreeSpace none = [](const fs::path&) { return std::optional<uint64_t>(0); };
    const auto attributes = FindSystemFolder::getVolumeAttributes(folder);
    ASSERT_TRUE(attributes);
    const double reported = double(Platform::lookup(*attributes, "fSize").toUInt64());
    // The expected result is computed, since it depends on the real volume: 0 bytes fit only when
    // the attributes report more than 0.
    EXPECT_EQ(FindSystemFolder::isDiskHasSpace(0, folder, none), reported > 0);
    // The added 1e15 keeps the request above the reported size even when that is 0, where four
    // times the size would still be 0.
    EXPECT_FALSE(FindSystemFolder::isDiskHasSpace(reported * 4 + 1e15, folder, none));

    EXPECT_GT(FindSystemFolder::systemFreeSpace(folder).value_or(0), 0u);
    // Unlike isDiskHasSpace, this does not fall back to the parent folder of a missing path.
    EXPECT_EQ(FindSystemFolder::systemFreeSpace(missing), std::nullopt);
}

TEST_F(FolderTest, VolumeAttributesAndNumbers)
{
    const auto attributes = FindSystemFolder::getVolumeAttributes(dir.path());
    ASSERT_TRUE(attributes);
    EXPECT_GT(Platform::lookup(*attributes, "vSize").toInt64(), 0);
    for (const char* key : {"type", "description"})
        EXPECT_TRUE(Platform::lookup(*attributes, key).isString()) << key;
    for (const char* key : {"unmountable", "removable", "isWritable"})
        EXPECT_TRUE(Platform::lookup(*attributes, key).isBool()) << key;
    EXPECT_TRUE(Platform::lookup(*attributes, "isWritable").toBool());
    // Neither the path nor its parent exists, so there is no volume to describe.
    EXPECT_EQ(FindSystemFolder::getVolumeAttributes(dir.pathOf("missing/deeper")), std::nullopt);

    const fs::path file = dir.writeFile("file", "x");
    EXPECT_EQ(FindSystemFolder::diskNumberAtPath(file), FindSystemFolder::diskNumberAtPath(dir.path()));
    EXPECT_NE(FindSystemFolder::diskNumberValueAtPath(file), 0u);
    // A link counts where it lies, not where it leads.
    const fs::path link = dir.pathOf("link");
    // On Linux /proc is a file system of its own, so the target's device number differs from the
    // scratch folder's. Following the link would therefore give the wrong number below.
    fs::create_symlink("/proc/self/status", link);
    EXPECT_EQ(FindSystemFolder::diskNumberAtPath(link), FindSystemFolder::diskNumberAtPath(file));
    EXPECT_NE(FindSystemFolder::diskNumberAtPath(link), FindSystemFolder::diskNumberAtPath("/proc/self/status"));
    EXPECT_EQ(FindSystemFolder::diskNumberAtPath(dir.pathOf("missing")), std::nullopt);
    // The plain number has no room for "none", so 0 takes that role where the optional form gives
    // nullopt.
    EXPECT_EQ(FindSystemFolder::diskNumberValueAtPath(dir.pathOf("missing")), 0u);
}

TEST_F(FolderTest, Trash)
{
    // A file that is already gone counts as trashed.
    EXPECT_TRUE(FindSystemFolder::trashFileAtPath(dir.pathOf("missing")));

    dir.makeDir("home/data");
    const fs::path file = dir.writeFile("home/old.bin", "bytes");
    EXPECT_TRUE(FindSystemFolder::trashFileAtPath(file));
    EXPECT_FALSE(fs::exists(file));
    // The trash lies under XDG_DATA_HOME, in the Trash/files layout of the freedesktop.org trash,
    // and the file keeps its name.
    EXPECT_TRUE(fs::exists(dir.pathOf("home/data/Trash/files/old.bin")));
}

TEST_F(FolderTest, CommentIsWrittenAsTextWithoutAnyProcess)
{
    const fs::path file = dir.writeFile("file.zip", "x");
    requireUserAttributes(file);
    // Quotes, backslashes and shell characters stay text.
    const std::string comment = "it's \"done\" \\ $(touch pwned); `id` & more";
    EXPECT_TRUE(FindSystemFolder::setCommentForPath(comment, file));
    EXPECT_EQ(xattr::fileComment(file), comment);
    // A shell given this comment would run the touch and leave a file named pwned. The scratch
    // folder and the working directory are both checked for it.
    EXPECT_FALSE(fs::exists(dir.pathOf("pwned")));
    EXPECT_FALSE(fs::exists("pwned"));

    // Nothing at the path: nothing happens.
    FindSystemFolder::setCommentForFolder("x", dir.pathOf("missing"));
    EXPECT_FALSE(fs::exists(dir.pathOf("missing")));
}

TEST_F(FolderTest, ExtendedAttributesFromDataObjectsAndTexts)
{
    const fs::path file = dir.writeFile("file.bin", "x");
    requireUserAttributes(file);

    // The leading 0 byte would cut the value short if it were handled as a C string.
    FindSystemFolder::setMetaData(Platform::Data{0, 1, 2, 255}, "user.kavo.raw", file, false);
    EXPECT_EQ(xattr::get(file, "user.kavo.raw"), (Platform::Data{0, 1, 2, 255}));
    // No data, or an empty attribute name, must pass without writing or failing.
    FindSystemFolder::setMetaData(std::nullopt, "user.kavo.none", file, false);
    FindSystemFolder::setMetaData(Platform::Data{1}, "", file, false);
    EXPECT_EQ(xattr::get(file, "user.kavo.none"), std::nullopt);

    const Platform::Value object = Platform::Array{"http://example.test/a", "http://example.test/"};
    FindSystemFolder::setExternalArtibuteFileTraverseLinkKeyObject(file, true, "user.kavo.list", object);
    const auto stored = xattr::get(file, "user.kavo.list");
    ASSERT_TRUE(stored);
    // The object is stored as a property list. Parsing it back compares the values, so the test
    // does not depend on the list's format.
    EXPECT_EQ(Platform::parsePropertyList(std::string_view(reinterpret_cast<const char*>(stored->data()),
                                                           stored->size())),
              object);

    FindSystemFolder::setExternalArtibuteFileTraverseLinkKeyString(file, true, "user.kavo.text", "\xC3\xA4 text");
    const auto text = xattr::get(file, "user.kavo.text");
    ASSERT_TRUE(text);
    // A text is stored as its bare UTF-8 bytes, not wrapped in a property list; C3 A4 is one
    // two-byte character.
    EXPECT_EQ(std::string(text->begin(), text->end()), "\xC3\xA4 text");
}

} // namespace
