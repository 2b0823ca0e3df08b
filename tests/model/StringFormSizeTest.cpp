/*
 * Compares the texts made by the StringFormSize helpers with exact expected strings, mostly
 * through tables of input and output run in a loop. The subjects are sizes, speeds, the strings
 * table behind the unit texts, durations, relative dates, middle truncation, percent decoding and
 * the hash text. Failure messages in most loops print the input, since one test covers many rows.
 * Two tests change state outside themselves: one loads the English strings table, another sets
 * Qt's default locale, which stays set for the rest of the process.
 */
#include "Model/Helpers/StringFormSize.h"

#include "Platform/LocalizedStrings.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Format = std::string (*)(int64_t, bool);

// The unit is chosen from the raw value before any rounding, so 999999999 stays in megabytes and
// prints as 1000.00 MB. Negative values fall below the first step and stay in bytes, whatever
// their magnitude.
TEST(StringFormSize, SizesAndSpeedsAtUnitBoundaries)
{
    struct Case {
        // A function pointer lets one table drive the decimal and the binary variants of both
        // sizes and speeds.
        Format format;
        int64_t value;
        bool showDecimal;
        const char* expected;
    };
    using namespace StringFormSize;
    // Without decimals the fraction is cut, not rounded: 1999 / 1000 gives 1 KB. In the binary
    // variants the step to KB still comes at 1000 but the divisor is 1024, so 1000 bytes read 0.98
    // KB, and 3145727, one byte short of three times 1048576, reads 2 MB.
    const Case cases[] = {
        {stringFromSizeDec, 0, false, "0 B"},
        {stringFromSizeDec, 999, true, "999 B"},
        {stringFromSizeDec, -5, true, "-5 B"},
        {stringFromSizeDec, -5000, true, "-5000 B"},
        {stringFromSizeDec, 1000, true, "1.00 KB"},
        {stringFromSizeDec, 1999, false, "1 KB"},
        {stringFromSizeDec, 999999, false, "999 KB"},
        {stringFromSizeDec, 1500000, true, "1.50 MB"},
        {stringFromSizeDec, 999999999, true, "1000.00 MB"},
        {stringFromSizeDec, 1000000000, true, "1.00 GB"},
        {stringFromSizeDec, 5000000000000, false, "5000 GB"},
        // Powers of 1024 behind the same decimal steps.
        {stringFromSizeBin, 999, true, "999 B"},
        {stringFromSizeBin, 1000, true, "0.98 KB"},
        {stringFromSizeBin, 2047, false, "1 KB"},
        {stringFromSizeBin, 1000000, true, "0.95 MB"},
        {stringFromSizeBin, 3145727, false, "2 MB"},
        {stringFromSizeBin, 2147483648, true, "2.00 GB"},
        // Speeds stop at megabytes.
        {stringFromSpeedDec, 999, true, "999 B/s"},
        {stringFromSpeedDec, 1000, false, "1 KB/s"},
        {stringFromSpeedDec, 2048, true, "2.05 KB/s"},
        {stringFromSpeedDec, 5000000000, true, "5000.00 MB/s"},
        {stringFromSpeedBin, 2048, true, "2.00 KB/s"},
        {stringFromSpeedBin, 5000000000, true, "4768.37 MB/s"},
        {stringFromSpeedBin, 5000000000, false, "4768 MB/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format(c.value, c.showDecimal), c.expected) << c.value << " decimals " << c.showDecimal;
}

TEST(StringFormSize, UnitTextsComeFromTheStringsTable)
{
    // The English table our resources ship; unit texts fall back to their defaults without it.
    const auto table = std::filesystem::path(KAVO_SOURCE_DIR) / "resources/strings/Localizable.plist";
    // Stops the test if the table cannot be read; with the default texts in place the checks below
    // could pass without it.
    ASSERT_TRUE(Platform::loadStringsTable(Platform::defaultStringsTable, table));
    using namespace StringFormSize;
    EXPECT_EQ(sizeSpecifier(3), "GB");
    EXPECT_EQ(speedSpecifier(2), "MB/s");
    // Sizes have indexes 0 to 3 and speeds 0 to 2. Both ends are tried, because an index outside
    // the range must answer a question mark, not read past the units.
    for (int index : {-1, 4, 100})
        EXPECT_EQ(sizeSpecifier(index), "?") << index;
    for (int index : {-1, 3})
        EXPECT_EQ(speedSpecifier(index), "?") << index;
    // %.0f rounds by itself, so a caller who wants 1999 bytes shown as 1 KB has to cut the
    // fraction before formatting.
    EXPECT_STREQ(intTemplate(), "%.0f ");
    EXPECT_STREQ(floatTemplate(), "%.2f ");
}

TEST(StringFormSize, Durations)
{
    // Hours do not wrap at a day and grow past two digits. UINT32_MAX is 4294967295 seconds:
    // 1193046 full hours leave 1695 seconds, which is 28:15.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00:00:00"},      {59, "00:00:59"},      {600, "00:10:00"},       {3725, "01:02:05"},
        {35999, "09:59:59"},  {36000, "10:00:00"},   {359999, "99:59:59"},    {360000, "100:00:00"},
        {UINT32_MAX, "1193046:28:15"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(StringFormSize::timeStringFromSeconds(seconds), expected) << seconds;
}

// Reads the fields as local wall-clock time, so the day boundaries in the table hold in the
// machine's own time zone.
Platform::Date localDate(int year, int month, int day, int hour, int minute)
{
    return Platform::Date(std::chrono::milliseconds(
        QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch()));
}

TEST(StringFormSize, NaturalDates)
{
    // Dates like 3/13/24 and times with AM or PM depend on the locale, so it is fixed here instead
    // of taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        Platform::Date now;
        Platform::Date date;
        const char* day;
        const char* natural;
    };
    const Platform::Date friday = localDate(2024, 3, 15, 10, 0);
    // Calendar days count, not spans of 24 hours: 23:59 on the 14th is about ten hours before now
    // and is still Yesterday.
    const Case cases[] = {
        {friday, localDate(2024, 3, 15, 0, 0), "Today", "Today, 12:00 AM"},
        {friday, localDate(2024, 3, 14, 23, 59), "Yesterday", "Yesterday, 11:59 PM"},
        {friday, localDate(2024, 3, 16, 0, 0), "Tomorrow", "Tomorrow, 12:00 AM"},
        {friday, localDate(2024, 3, 13, 9, 5), "3/13/24", "3/13/24, 9:05 AM"},
        {friday, localDate(2024, 3, 17, 21, 5), "3/17/24", "3/17/24, 9:05 PM"},
        // Across the new year the calendar day still counts.
        {localDate(2024, 1, 1, 8, 0), localDate(2023, 12, 31, 22, 15), "Yesterday", "Yesterday, 10:15 PM"},
        {localDate(2023, 12, 31, 22, 0), localDate(2024, 1, 1, 0, 30), "Tomorrow", "Tomorrow, 12:30 AM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringFormSize::naturalStringFromDate(c.date, c.now), c.natural);
        EXPECT_EQ(StringFormSize::shortFormatDate(c.date, c.now), c.day);
    }
}

TEST(StringFormSize, TruncationCutsTheMiddleAndNeverMoreThanThereIs)
{
    // One point per character.
    const StringFormSize::TextWidth width = [](const std::string& text, int) {
        // Counts code points, not bytes: the last row's text takes 17 bytes in UTF-8 but measures
        // 8.
        return int(QString::fromStdString(text).toStdU32String().size());
    };
    struct Case {
        const char* text;
        int maxWidth;
        const char* expected;
    };
    // A text that fits comes back whole. Otherwise the dots appear even if they are wider than the
    // limit, and an empty text, width 0, is already too wide for -1.
    const Case cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefghij", 8, "ab...j"},
        {"abc", 1, "..."},
        {"ab", 0, "..."},
        {"a", 0, "..."},
        {"", -1, "..."},
        {"äöüßäöü€", 5, "ä..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringFormSize::truncateString(c.text, 12, c.maxWidth, width), c.expected) << c.text;
}

TEST(StringFormSize, PercentDecodingAnswersUndecodableTextsUnchanged)
{
    // Decoding is all or nothing: in ok%20%FF the lone byte FF is not UTF-8, so the valid %20
    // stays encoded too. It also runs once, so %252F becomes %2F and not a slash.
    const std::pair<const char*, const char*> cases[] = {
        {"a%20b", "a b"},       {"%C3%A4pfel", "\xC3\xA4pfel"}, {"%252F", "%2F"},
        {"%zz", "%zz"},         {"100%", "100%"},               {"%2", "%2"},
        {"%FF", "%FF"},         {"ok%20%FF", "ok%20%FF"},       {"", ""},
        {"plain", "plain"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringFormSize::stringRemovingPercentEncoding(text), expected) << text;
}

TEST(StringFormSize, HashTextCopiesEscapesAndHexesTheRest)
{
    // For a%20b the letters give 61 and 62 and the escape's own digits 20 are copied between them.
    // Other characters give their code point, not their UTF-8 bytes, so ä is e4. An escape cut
    // short copies the digits it has.
    const std::pair<const char*, const char*> cases[] = {
        {"a%20b", "612062"}, {"", ""},    {"A", "41"},      {"\xC3\xA4", "e4"}, {"\xE2\x82\xAC", "20ac"},
        {"%", ""},           {"a%", "61"}, {"a%2", "612"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringFormSize::convertHash(text), expected) << text;
}

} // namespace
