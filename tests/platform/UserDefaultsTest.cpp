/*
 * Exercises a settings store kept in a property-list file. Values set on one UserDefaults reach
 * the disk through synchronize() or when the object is destroyed, and are then checked through a
 * second instance, through readPropertyList or as raw bytes. The braces inside the tests end the
 * first instance's life, so the checks after them see the file and not memory. Further tests cover
 * typed getters, edits inside stored dictionaries, files that cannot be read, and the shared
 * instance changing its file.
 */
#include "Platform/UserDefaults.h"
#include "Platform/PropertyList.h"
#include "support/CraftedPropertyList.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with an empty folder and no
    // settings file; the folder is removed with the fixture.
    QTemporaryDir dir;
    fs::path file() const { return fs::path(dir.path().toStdString()) / "com.tarvex.Kavo3.plist"; }
};

TEST_F(UserDefaultsTest, ValuesSurviveAReopenAndTheFileIsPrivate)
{
    const Dictionary settings{{"errorRetryCount", 100}, {"UserAgentType", 7}, {"Name", "x"}};
    {
        UserDefaults defaults(file());
        defaults.setObject(settings, "GeneralUserSettings");
        defaults.setObject(Array{Value("/a"), Value("/b")}, "RecentFolders");
        defaults.setObject(true, "VisibleTagsPanel");
        // This number does not fit int64_t, so it must come back as an unsigned value and not wrap
        // to -1.
        defaults.setObject(std::numeric_limits<uint64_t>::max(), "Big");
        defaults.setObject(Data{1, 2, 3}, "bookmarks");
        ASSERT_TRUE(defaults.synchronize());
    }
    // The mask drops bits such as set-user-ID, so the comparison is with exactly 0600: the owner
    // reads and writes, group and others get nothing.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    UserDefaults reopened(file());
    EXPECT_EQ(reopened.dictionaryForKey("GeneralUserSettings"), settings);
    EXPECT_EQ(reopened.arrayForKey("RecentFolders"), (Array{Value("/a"), Value("/b")}));
    EXPECT_TRUE(reopened.boolForKey("VisibleTagsPanel"));
    EXPECT_TRUE(reopened.objectForKey("Big").isUnsigned());
    EXPECT_EQ(reopened.objectForKey("bookmarks").toData(), (Data{1, 2, 3}));
    // An empty path means that the file was accepted as it stood and no copy was set aside.
    EXPECT_TRUE(reopened.corruptCopy().empty());
}

// Other readers of the settings file refuse a fraction of a second (Python's plistlib does): a date is stored in
// whole seconds, and one stored with a fraction by an earlier Kavo is still read.
TEST_F(UserDefaultsTest, DatesAreStoredInWholeSecondsAndReadWithAFraction)
{
    using namespace std::chrono;
    // sys_days counts in UTC, so the expected text below does not depend on the machine's time
    // zone.
    const Date start(sys_days(year(2026) / 12 / 15) + hours(6) + minutes(54) + seconds(26));
    {
        UserDefaults defaults(file());
        defaults.setObject(Dictionary{{"SpeedLimitStartTime", start + milliseconds(308)}}, "GeneralUserSettings");
        ASSERT_TRUE(defaults.synchronize());
    }
    const std::string text = TestSupport::ReadFileBytes(file().string());
    EXPECT_NE(text.find("<date>2026-12-15T06:54:26Z</date>"), std::string::npos) << text;
    EXPECT_EQ(text.find(".308"), std::string::npos) << text;
    // The fraction is lost on writing: 26.308 s was set, and 26 s comes back.
    EXPECT_EQ(UserDefaults(file()).dictionaryForKey("GeneralUserSettings"),
              (Dictionary{{"SpeedLimitStartTime", start}}));

    std::string earlier = text;
    // The replaced text, "26Z" with the closing tag, is 10 characters long, so just the seconds
    // gain a fraction and the rest of the file stays as the store wrote it.
    earlier.replace(earlier.find("26Z</date>"), 10, "26.308Z</date>");
    // The temporary stream closes at the end of this statement, so the text is complete on disk
    // before the next line opens it.
    std::ofstream(file(), std::ios::trunc) << earlier;
    EXPECT_EQ(UserDefaults(file()).dictionaryForKey("GeneralUserSettings"),
              (Dictionary{{"SpeedLimitStartTime", start + milliseconds(308)}}));
}

TEST_F(UserDefaultsTest, TypedGettersConvertNumbersButNotStrings)
{
    UserDefaults defaults(file());
    // Each row gives one stored value and what all four getters answer for it. 2.75 is cut to 2 as
    // an integer, while the string "5" is not parsed: it reads as false, 0 and 0.0, and only
    // stringForKey returns it.
    const struct {
        const char* key;
        Value stored;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        std::string asString;
    } cases[] = {
        {"SchedulerAsInteger", 1, true, 1, 1.0, "1"},
        {"SchedulerAsBool", true, true, 1, 1.0, "1"},
        {"Zero", 0, false, 0, 0.0, "0"},
        {"Real", 2.75, true, 2, 2.75, "2.75"},
        {"NumberInText", "5", false, 0, 0.0, "5"},
        {"Missing", Value(), false, 0, 0.0, ""},
        {"List", Array{Value(1)}, false, 0, 0.0, ""},
    };
    // Storing an absent Value leaves "Missing" without an entry, so its getters answer false, 0,
    // 0.0 and "". No synchronize() follows, so the getters must see changes that are still
    // pending.
    for (const auto& c : cases)
        defaults.setObject(c.stored, c.key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.boolForKey(c.key), c.asBool);
        EXPECT_EQ(defaults.integerForKey(c.key), c.asInteger);
        EXPECT_EQ(defaults.doubleForKey(c.key), c.asDouble);
        EXPECT_EQ(defaults.stringForKey(c.key), c.asString);
    }
}

TEST_F(UserDefaultsTest, RemovingAndSettingAbsentDropTheKeyOnDisk)
{
    {
        UserDefaults defaults(file());
        defaults.setObject(1, "a");
        defaults.setObject(2, "b");
        defaults.setObject(3, "c");
        // All three keys are on disk before two of them go, so the later write has to drop entries
        // the file already holds, not merely leave out new ones.
        ASSERT_TRUE(defaults.synchronize());
        defaults.removeObjectForKey("a");
        defaults.setObject(Value(), "b");
        // Pending changes are written when the object goes away.
    }
    std::optional<Value> onDisk = readPropertyList(file());
    ASSERT_TRUE(onDisk);
    // Comparing the whole dictionary also catches a key left behind with some empty value.
    EXPECT_TRUE(*onDisk == Value(Dictionary{{"c", 3}}));
}

TEST_F(UserDefaultsTest, AnEntrySetInADictionaryKeepsTheOtherEntriesAndReachesTheDisk)
{
    {
        UserDefaults defaults(file());
        defaults.setObject(Dictionary{{"1", "one"}, {"2", "two"}}, "table");
        defaults.setObject("text", "notATable");
        ASSERT_TRUE(defaults.synchronize());
        // The arguments are the object, the entry's key and then the key of the dictionary. From
        // {1: one, 2: two}, this replaces 2, the next call adds 3, and the absent value after it
        // removes 1, leaving {2: second, 3: third}.
        defaults.setObjectInDictionary("second", "2", "table");
        defaults.setObjectInDictionary("third", "3", "table");
        defaults.setObjectInDictionary(Value(), "1", "table");
        // The string stored here is no dictionary, so it gives way to a new one that holds just
        // this entry. The next call does the same for a key that holds nothing.
        defaults.setObjectInDictionary("first", "1", "notATable");
        defaults.setObjectInDictionary(4, "4", "new");
        EXPECT_EQ(defaults.dictionaryForKey("table"), (Dictionary{{"2", "second"}, {"3", "third"}}));
    }
    std::optional<Value> onDisk = readPropertyList(file());
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(*onDisk == Value(Dictionary{{"table", Dictionary{{"2", "second"}, {"3", "third"}}},
                                            {"notATable", Dictionary{{"1", "first"}}},
                                            {"new", Dictionary{{"4", 4}}}}));
}

TEST_F(UserDefaultsTest, AnEntryTakenFromADictionaryLeavesTheOtherEntriesAndReachesTheDisk)
{
    const struct {
        const char* name;
        const char* key;
        const char* entry;
        // An absent Value inside the optional is a different answer: something is stored at the
        // key, but it has no such entry or is no dictionary.
        std::optional<Value> taken; // none: nothing at the key
    } cases[] = {
        {"an entry there", "table", "2", Value("two")},
        {"an entry not there", "table", "9", Value()},
        {"no such key", "missing", "1", std::nullopt},
        {"not a dictionary", "notATable", "1", Value()},
    };
    {
        UserDefaults defaults(file());
        defaults.setObject(Dictionary{{"1", "one"}, {"2", "two"}, {"3", "three"}}, "table");
        defaults.setObject("text", "notATable");
        ASSERT_TRUE(defaults.synchronize());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::optional<Value> taken = defaults.takeObjectFromDictionary(c.entry, c.key);
            // This check must stop the test on a mismatch, because the comparison below
            // dereferences both optionals.
            ASSERT_EQ(taken.has_value(), c.taken.has_value());
            if (taken) {
                EXPECT_TRUE(*taken == *c.taken);
            }
        }
    }
    std::optional<Value> onDisk = readPropertyList(file());
    ASSERT_TRUE(onDisk);
    // Only entry "2" is gone. The failed takes neither created "missing" nor replaced the string
    // at "notATable".
    EXPECT_TRUE(*onDisk ==
                Value(Dictionary{{"table", Dictionary{{"1", "one"}, {"3", "three"}}}, {"notATable", "text"}}));
}

TEST_F(UserDefaultsTest, NothingIsWrittenWithoutChanges)
{
    {
        UserDefaults defaults(file());
        EXPECT_TRUE(defaults.objectForKey("anything").isAbsent());
        EXPECT_TRUE(defaults.synchronize());
    }
    // Checked after the destructor has run, so neither synchronize() nor the end of the object may
    // create an empty file.
    EXPECT_FALSE(fs::exists(file()));
}

// A binary dictionary holding `key`.
std::string binaryDefaults(std::u16string key)
{
    using TestSupport::CraftedPropertyList;
    CraftedPropertyList list;
    // The numbers are positions in the order of adding: the dictionary is object 0, its key object
    // 1 and its value object 2. Adding them in another order would break the references.
    list.add(CraftedPropertyList::dictionary({1}, {2}));
    list.add(CraftedPropertyList::utf16(key));
    list.add(CraftedPropertyList::integer(1));
    return list.bytes();
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideNeverOverwritten)
{
    // The last key is built with an explicit length of 3, since a plain literal would end at the
    // NUL and leave only "a".
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage", "not a property list"},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>GeneralUserSettings</key><dict>"},
        {"array at the top", "<plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
        {"binary garbage", "bplist00\x01\x02\x03 broken"},
        // We write XML only; a binary list in its place was not written by us.
        {"binary dictionary", binaryDefaults(u"GeneralUserSettings")},
        {"binary dictionary with NUL in a key", binaryDefaults(std::u16string(u"a\0b", 3))},
    };
    std::vector<fs::path> keptAside;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round writes over the valid file that the round before left at the same path.
        std::ofstream(file(), std::ios::binary) << c.bytes;
        UserDefaults defaults(file());
        const fs::path aside = defaults.corruptCopy();
        // A failure here leaves the test, so the loop at the end can count on one kept path for
        // each case.
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(aside.parent_path(), file().parent_path());
        EXPECT_EQ(TestSupport::ReadFileBytes(aside), c.bytes);
        // Nothing is salvaged from a refused file: the store starts out empty.
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        defaults.setObject(1, "fresh");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(readPropertyList(file())->toDictionary(), (Dictionary{{"fresh", 1}}));
        // Read again after the new file was written, to show that saving leaves the copy alone.
        EXPECT_EQ(TestSupport::ReadFileBytes(aside), c.bytes);
        keptAside.push_back(aside);
    }
    // Every copy kept aside is a file of its own: a later corruption does not replace an earlier one.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(TestSupport::ReadFileBytes(keptAside[i]), cases[i].bytes);
}

TEST_F(UserDefaultsTest, TheSharedInstanceMovesToAnotherFile)
{
    const fs::path first = fs::path(dir.path().toStdString()) / "first.plist";
    const fs::path second = fs::path(dir.path().toStdString()) / "second.plist";
    ASSERT_TRUE(writePropertyList(second, Dictionary{{"there", "before"}}));

    UserDefaults::setStandardFile(first);
    UserDefaults& shared = UserDefaults::standardUserDefaults();
    EXPECT_EQ(shared.file(), first);
    // Left pending without synchronize(), so that setStandardFile itself has to write it to the
    // first file before it switches.
    shared.setObject("pending", "key");
    UserDefaults::setStandardFile(second);
    // The same object is kept, so references fetched before the move stay valid and see the second
    // file.
    EXPECT_EQ(&UserDefaults::standardUserDefaults(), &shared);
    EXPECT_EQ(shared.file(), second);
    EXPECT_EQ(shared.stringForKey("there"), "before");
    EXPECT_TRUE(shared.objectForKey("key").isAbsent());
    // The change made before the move reached the first file.
    EXPECT_EQ(readPropertyList(first)->toDictionary(), (Dictionary{{"key", "pending"}}));
}

} // namespace
