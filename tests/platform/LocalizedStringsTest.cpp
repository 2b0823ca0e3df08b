/*
 * Exercises string lookup in three steps: the tables compiled into the program, lookups in tables
 * loaded from property lists, and loads that fail. Each loading test writes its plists to a
 * temporary directory, registers them under a table name and then looks keys up. Nothing here
 * unloads a table, so what one test loads stays registered for later ones in the same process, and
 * the loading tests use different table names.
 */
#include "Platform/LocalizedStrings.h"
#include "Platform/PropertyList.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <fstream>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// The program's own tables are compiled in: every entry of the source table is found without loading
// anything. First in this file, before a test replaces the default table.
TEST(LocalizedStrings, OwnTablesAreCompiledIn)
{
    const fs::path source = fs::path(KAVO_SOURCE_DIR) / "resources/strings/Localizable.plist";
    const std::optional<Value> table = readPropertyList(source);
    ASSERT_TRUE(table && table->isDictionary());
    ASSERT_FALSE(table->asDictionary()->empty());
    // The fallback differs from the key, so an entry missing from the compiled table shows up as
    // "not compiled in" even where its text equals its key.
    for (const auto& [key, text] : *table->asDictionary())
        EXPECT_EQ(localizedStringForKey(key, "not compiled in"), text.toString()) << key;
}

TEST(LocalizedStrings, LooksUpTablesAndShowsTheKeyWhenMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path text = fs::path(dir.path().toStdString()) / "text.plist";
    const fs::path main = fs::path(dir.path().toStdString()) / "Localizable.plist";
    ASSERT_TRUE(writePropertyList(text, Dictionary{{"OKButton", "OK"}, {"msgStartFailed", "Kavo could not start"}}));
    ASSERT_TRUE(writePropertyList(main, Dictionary{{"TagOther", "Other"}}));
    ASSERT_TRUE(loadStringsTable("text", text));
    ASSERT_TRUE(loadStringsTable(defaultStringsTable, main));

    // An empty value counts as no fallback, so NoSuchKey in "text" yields the key itself, while
    // "Fallback" is returned when given. An empty table name selects the default table, which is
    // how TagOther gives "Other".
    const struct {
        const char* key;
        const char* value;
        const char* table;
        const char* expected;
    } cases[] = {
        {"OKButton", "", "text", "OK"},
        {"OKButton", "Fallback", "text", "OK"},
        {"msgStartFailed", "", "text", "Kavo could not start"},
        {"NoSuchKey", "", "text", "NoSuchKey"},
        {"NoSuchKey", "Fallback", "text", "Fallback"},
        {"TagOther", "", "", "Other"},
        {"OKButton", "", "", "OKButton"}, // tables do not mix
        {"OKButton", "", "NoSuchTable", "OKButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "/" + c.key);
        EXPECT_EQ(localizedStringForKey(c.key, c.value, c.table), c.expected);
    }
}

TEST(LocalizedStrings, AnUnreadableTableLeavesTheLoadedOneInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path good = fs::path(dir.path().toStdString()) / "good.plist";
    const fs::path bad = fs::path(dir.path().toStdString()) / "bad.plist";
    const fs::path list = fs::path(dir.path().toStdString()) / "list.plist";
    ASSERT_TRUE(writePropertyList(good, Dictionary{{"YesButton", "Yes"}}));
    ASSERT_TRUE(writePropertyList(list, Array{Value("Yes")}));
    // The temporary stream closes at the end of the statement, so the cut-off XML is on disk
    // before it is loaded.
    std::ofstream(bad) << "<plist><dict><key>x";
    ASSERT_TRUE(loadStringsTable("ErrorCodes", good));
    EXPECT_FALSE(loadStringsTable("ErrorCodes", bad));
    EXPECT_FALSE(loadStringsTable("ErrorCodes", list));
    EXPECT_EQ(localizedStringForKey("YesButton", "", "ErrorCodes"), "Yes");
}

} // namespace
