/*
 * Checks the property-list reader and writer in three ways: values go out to XML or a file and
 * come back, written text is compared byte for byte, and hand-made input must be read or refused.
 * The samples feed the round trips, with one helper stating the only loss allowed and another
 * comparing value, type and signedness. Binary input comes from libplist or from
 * CraftedPropertyList, which can lay down object tables no ordinary writer makes. Refusals must
 * also give an error text, and where its opening words are checked they tell which stage turned
 * the input away. The tests share no state, so they can run in any order.
 */
#include "Platform/PropertyList.h"
#include "support/CraftedPropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QtCore/QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

using namespace Platform;
using namespace std::chrono;
using TestSupport::CraftedPropertyList;

namespace {

Date utc(int y, unsigned m, unsigned d, int h, int mi, int s, int ms = 0)
{
    // The time of day is added to midnight UTC of the civil date, so the machine's time zone plays
    // no part. The sum is kept in milliseconds, and year 0 or a negative year is as good as any
    // other.
    return Date(sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms));
}

struct Sample {
    const char* name;
    Value value;
};

// One of every kind, with the edges that broke property-list codecs before.
std::vector<Sample> samples()
{
    // The names double as dictionary keys in the file round trip, so two samples must not share
    // one: the second would be lost there without a failure.
    return {
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"minus one", -1},
        {"INT64_MIN", std::numeric_limits<int64_t>::min()},
        {"INT64_MAX", std::numeric_limits<int64_t>::max()},
        {"UINT64_MAX", std::numeric_limits<uint64_t>::max()},
        {"2^63 unsigned", uint64_t(1) << 63},
        {"2^40", int64_t(1) << 40},
        {"2^32 + 1", (int64_t(1) << 32) + 1},
        {"real 0.1", 0.1},
        {"real -2.5e-300", -2.5e-300},
        {"real 1", 1.0},
        {"+infinity", std::numeric_limits<double>::infinity()},
        {"-infinity", -std::numeric_limits<double>::infinity()},
        {"empty string", ""},
        {"markup and unicode", "a<b>&c\"d'e é 日本 \t\n\r end"},
        {"empty data", Data{}},
        {"bytes", Data{0, 1, 2, 0x7f, 0x80, 0xff}},
        {"epoch", Date{}},
        {"date with milliseconds", utc(2023, 3, 4, 5, 6, 7, 123)},
        {"one millisecond before 1970", Date(milliseconds(-1))},
        {"reference date 2001", utc(2001, 1, 1, 0, 0, 0)},
        {"beyond 2038", utc(2100, 12, 31, 23, 59, 59, 999)},
        {"first moment of year 0", utc(0, 1, 1, 0, 0, 0)},
        {"last millisecond of 9999", utc(9999, 12, 31, 23, 59, 59, 999)},
        {"empty array", Array{}},
        {"empty dictionary", Dictionary{}},
        {"nested", Dictionary{{"list", Array{Value(1), Value(Dictionary{{"deep", Array{Value(Array{})}}}), Value("x")}},
                              {"map", Dictionary{{"", "empty key"}, {"k", Data{9}}}}}},
    };
}

// What the XML form keeps of a value: a date in whole seconds.
Value asWrittenInXml(const Value& value)
{
    // Rounds down rather than towards zero, which matters before 1970: -1 ms becomes -1 s, that is
    // 1969-12-31T23:59:59, where truncation would give 0 and move the date into 1970.
    return value.isDate() ? Value(Date(floor<seconds>(value.toDate()))) : value;
}

// The XML text is made only when the comparison fails, as the message of a passing expectation is
// not evaluated.
void expectSame(const Value& back, const Value& original)
{
    EXPECT_TRUE(back == original) << *propertyListXML(back);
    // Checked apart from equality, so that an integer 1 coming back for a real 1.0 is caught
    // however the comparison treats the two.
    EXPECT_EQ(back.type(), original.type());
    // XML text does not say whether an integer was unsigned, so only a number too large for
    // int64_t comes back as such. 2^63 is one above INT64_MAX and stays unsigned; an unsigned 5
    // would come back signed. For a value that is not unsigned the right side is false at once and
    // no conversion is made.
    EXPECT_EQ(back.isUnsigned(), original.isUnsigned() && original.toUInt64() > uint64_t(INT64_MAX));
}

TEST(PropertyList, XmlRoundTripKeepsEveryKind)
{
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        std::string error;
        std::optional<std::string> xml = propertyListXML(s.value, &error);
        ASSERT_TRUE(xml) << error;
        std::optional<Value> back = parsePropertyList(*xml, &error);
        ASSERT_TRUE(back) << error << "\n" << *xml;
        expectSame(*back, asWrittenInXml(s.value));
    }
    // NaN stands apart from the samples because it is unequal even to itself, so comparing it with
    // the original could not succeed.
    std::optional<Value> nan = parsePropertyList(*propertyListXML(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(nan && nan->isReal());
    EXPECT_TRUE(std::isnan(nan->toDouble()));
}

// The XML form holds four-digit years: a date beyond them is written as the nearest it holds, never as
// text that cannot be read back.
TEST(PropertyList, DatesBeyondFourDigitYearsAreWrittenAsTheNearestOne)
{
    const Date first = utc(0, 1, 1, 0, 0, 0);
    const Date last = utc(9999, 12, 31, 23, 59, 59);
    // The first two dates lie one millisecond outside the range on either side, to pin down the
    // exact edge. The last two are the ends of the 64-bit millisecond count, some 292 million
    // years from 1970, where careless arithmetic in finding the nearest date would overflow. The
    // expected dates are in whole seconds, as that is all the text holds.
    const struct {
        const char* name;
        Date date;
        Date written;
    } cases[] = {
        {"year -1", utc(-1, 12, 31, 23, 59, 59, 999), first},
        {"year 10000", utc(10000, 1, 1, 0, 0, 0), last},
        {"earliest value", Date(milliseconds(std::numeric_limits<int64_t>::min())), first},
        {"latest value", Date(milliseconds(std::numeric_limits<int64_t>::max())), last},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<std::string> xml = propertyListXML(Value(c.date), &error);
        ASSERT_TRUE(xml) << error;
        const std::optional<Value> back = parsePropertyList(*xml, &error);
        ASSERT_TRUE(back) << error << "\n" << *xml;
        EXPECT_TRUE(*back == Value(c.written)) << *xml;
    }
}

TEST(PropertyList, FileRoundTripOfAllKindsInOneDictionary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // All kinds stand side by side under one root here, so a value whose text spilled over into
    // its neighbour would show, which the one-value round trips cannot tell.
    Dictionary all;
    for (const Sample& s : samples())
        all.emplace(s.name, s.value);
    const std::filesystem::path file = dir.filePath("all.plist").toStdString();
    std::string error;
    ASSERT_TRUE(writePropertyList(file, all, 0644, &error)) << error;
    std::optional<Value> back = readPropertyList(file, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_TRUE(back->isDictionary());
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        expectSame((*back)[s.name], asWrittenInXml(s.value));
    }
}

// The form has no fraction of a second, and other readers refuse one: dates are written in whole seconds,
// and a fraction another writer gave is still read.
TEST(PropertyList, DatesAreWrittenInWholeSecondsAndReadWithOrWithoutAFraction)
{
    // The fraction is dropped, never rounded: 308 ms and 999 ms both give second 26. The date
    // before 1970 goes down to the second before, not up to midnight.
    const struct {
        const char* name;
        Date date;
        const char* text;
    } written[] = {
        {"milliseconds", utc(2026, 12, 15, 6, 54, 26, 308), "2026-12-15T06:54:26Z"},
        {"the last millisecond of a second", utc(2026, 12, 15, 6, 54, 26, 999), "2026-12-15T06:54:26Z"},
        {"before 1970", Date(milliseconds(-1)), "1969-12-31T23:59:59Z"},
        {"whole", utc(2001, 1, 1, 0, 0, 0), "2001-01-01T00:00:00Z"},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> xml = propertyListXML(Value(c.date));
        ASSERT_TRUE(xml);
        // The closing tag is part of the text looked for, so a fraction or anything else after the
        // seconds makes the match fail.
        EXPECT_NE(xml->find(std::string("<date>") + c.text + "</date>"), std::string::npos) << *xml;
    }
    // The digits after the point are a decimal fraction, not a count of milliseconds: ".3" is 300
    // ms, not 3.
    const struct {
        const char* text;
        Date date;
    } read[] = {
        {"2026-12-15T06:54:26.308Z", utc(2026, 12, 15, 6, 54, 26, 308)},
        {"2026-12-15T06:54:26.3Z", utc(2026, 12, 15, 6, 54, 26, 300)},
        {"2026-12-15T06:54:26Z", utc(2026, 12, 15, 6, 54, 26)},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.text);
        const std::optional<Value> back = parsePropertyList(std::string("<plist><date>") + c.text + "</date></plist>");
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == Value(c.date));
    }
}

TEST(PropertyList, WritesTheUsualXmlForm)
{
    // The keys are given in sorted order, so the expected text does not hang on whether the
    // dictionary sorts them or keeps them as inserted.
    const Value v = Dictionary{
        {"a", 1},
        {"b", Array{Value(true), Value("x&y")}},
        {"c", utc(2001, 1, 1, 0, 0, 0)},
        {"d", Data{'k', 'a', 'v', 'o'}},
        {"e", Dictionary{}},
        {"f", 0.5},
    };
    // The root dictionary is not indented, and its contents have one tab for each container around
    // them. An empty container is a single closed tag, and "&" is escaped.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n"
                                 "<dict>\n"
                                 "\t<key>a</key>\n"
                                 "\t<integer>1</integer>\n"
                                 "\t<key>b</key>\n"
                                 "\t<array>\n"
                                 "\t\t<true/>\n"
                                 "\t\t<string>x&amp;y</string>\n"
                                 "\t</array>\n"
                                 "\t<key>c</key>\n"
                                 "\t<date>2001-01-01T00:00:00Z</date>\n"
                                 "\t<key>d</key>\n"
                                 "\t<data>a2F2bw==</data>\n"
                                 "\t<key>e</key>\n"
                                 "\t<dict/>\n"
                                 "\t<key>f</key>\n"
                                 "\t<real>0.5</real>\n"
                                 "</dict>\n"
                                 "</plist>\n";
    // An optional without a value is unequal to any string, so a failure to write fails here too.
    EXPECT_EQ(propertyListXML(v), expected);
}

TEST(PropertyList, ReadsXmlAsOtherToolsWriteIt)
{
    // Strays from the form written here on purpose: spaces around an integer, a real without a
    // decimal point, keys and values on one line, base64 broken over indented lines, a numeric
    // character reference and an empty string as a closed tag.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>size</key>\t<integer> 4294967296 </integer>\n"
                            "\t<key>ratio</key><real>2</real>\n"
                            "\t<key>when</key><date>2024-02-29T12:00:01Z</date>\n"
                            "\t<key>blob</key><data>\n\tAAEC\n\tAw==\n\t</data>\n"
                            "\t<key>text</key><string>caf&#233; &lt;1&gt;</string>\n"
                            "\t<key>empty</key><string/>\n"
                            "</dict>\n</plist>\n";
    std::string error;
    std::optional<Value> v = parsePropertyList(xml, &error);
    ASSERT_TRUE(v) << error;
    // 4294967296 is 2^32, one more than 32 bits can hold. "AAEC" gives the bytes 0, 1, 2 and
    // "Aw==" the byte 3, so the two lines must be joined into one run of data.
    const Value expected = Dictionary{
        {"size", int64_t(1) << 32}, {"ratio", 2.0},       {"when", utc(2024, 2, 29, 12, 0, 1)},
        {"blob", Data{0, 1, 2, 3}}, {"text", "café <1>"}, {"empty", ""},
    };
    EXPECT_TRUE(*v == expected) << *propertyListXML(*v);
}

// libplist writes the binary form the way the original platform does; we only read it.
TEST(PropertyList, ReadsBinary)
{
    plist_t root = plist_new_dict();
    plist_t list = plist_new_array();
    // All 64 bits set: an eight-byte integer in the binary form is signed, so this must come back
    // as -1 and not as UINT64_MAX. The larger number is covered by "big" below.
    plist_array_append_item(list, plist_new_uint(static_cast<uint64_t>(-1)));
    plist_array_append_item(list, plist_new_uint(uint64_t(1) << 40));
    plist_array_append_item(list, plist_new_real(0.25));
    // The dictionary takes over each node put into it, and the array likewise, so freeing the root
    // later frees them all.
    plist_dict_set_item(root, "list", list);
    plist_dict_set_item(root, "flag", plist_new_bool(1));
    plist_dict_set_item(root, "name", plist_new_string("naïve"));
    // The length is given because the data starts with a NUL, at which a C string would end.
    plist_dict_set_item(root, "bytes", plist_new_data("\0\xff", 2));
    plist_dict_set_item(root, "when", plist_new_date(700000000, 123000)); // seconds since 2001
    // Values above INT64_MAX only exist in the binary form as 128-bit integers, which libplist
    // makes when it reads them from XML.
    const char big[] = "<plist><integer>18446744073709551615</integer></plist>";
    plist_t bigNode = nullptr;
    // The size leaves out the literal's closing NUL, which is no part of the XML.
    plist_from_xml(big, sizeof big - 1, &bigNode);
    ASSERT_NE(bigNode, nullptr);
    plist_dict_set_item(root, "big", bigNode);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    plist_free(root);
    ASSERT_NE(bin, nullptr);
    // Copied by length, as the binary form is full of NUL bytes. The copy lets libplist's buffer
    // be freed before the parser runs.
    const std::string bytes(bin, length);
    std::free(bin);

    std::string error;
    std::optional<Value> v = parsePropertyList(bytes, &error);
    ASSERT_TRUE(v) << error;
    // For the date, 978307200000 is the start of 2001 in milliseconds since 1970, 700000000000 is
    // the 700000000 seconds given above, and 123 is the 123000 microseconds.
    const Value expected = Dictionary{
        {"list", Array{Value(-1), Value(int64_t(1) << 40), Value(0.25)}},
        {"flag", true},
        {"name", "naïve"},
        {"bytes", Data{0, 0xff}},
        {"when", Date(milliseconds(978307200000LL + 700000000000LL + 123))},
        {"big", std::numeric_limits<uint64_t>::max()},
    };
    EXPECT_TRUE(*v == expected) << *propertyListXML(*v);
    EXPECT_TRUE((*v)["big"].isUnsigned());
}

// Arrays nested `levels` deep around `true`.
std::string nestedBinary(int levels)
{
    // Object i is an array whose one item is object i + 1, and the boolean comes last. For two
    // levels: object 0 holds 1, object 1 holds 2, and object 2 is true. The nesting lies in the
    // references alone, so building it takes no recursion here.
    CraftedPropertyList list;
    for (int i = 0; i < levels; ++i)
        list.add(CraftedPropertyList::array({uint64_t(i) + 1}));
    list.add(CraftedPropertyList::boolean(true));
    return list.bytes();
}

// What libplist reads well, written the way no writer would: keys and values in UTF-16, NUL inside a value,
// one object referenced from many places, nesting up to the bound.
TEST(PropertyList, ReadsCraftedBinaryWithinTheBounds)
{
    // Each name is the index of the object in the table, so the calls to add below must keep this
    // very order; an object added in between would shift every reference after it.
    enum : uint64_t { root, shared, umlautKey, listKey, withNul, hundred, both };
    CraftedPropertyList list;
    // The keys come first and then the values, paired by position: the umlaut key leads to the
    // shared string, and "list" to the array holding the other two.
    list.add(CraftedPropertyList::dictionary({umlautKey, listKey}, {shared, both}));
    list.add(CraftedPropertyList::ascii("shared"));
    list.add(CraftedPropertyList::utf16(u"schl\u00fcssel"));
    list.add(CraftedPropertyList::ascii("list"));
    // The length of 3 is spelled out, since the constructor that takes only a pointer would stop
    // at the NUL and leave just "a".
    list.add(CraftedPropertyList::utf16(std::u16string(u"a\0b", 3)));
    // All hundred items point at the string that is also the value of the umlaut key, so sharing
    // by itself must not be refused.
    list.add(CraftedPropertyList::array(std::vector<uint64_t>(100, shared)));
    list.add(CraftedPropertyList::array({withNul, hundred}));

    std::string error;
    std::optional<Value> v = parsePropertyList(list.bytes(root), &error);
    ASSERT_TRUE(v) << error;
    const Value expected = Dictionary{
        {"schl\u00fcssel", "shared"},
        {"list", Array{Value(std::string("a\0b", 3)), Value(Array(100, Value("shared")))}},
    };
    EXPECT_TRUE(*v == expected);

    // Accepted at 500 levels, while 513 are refused in the test of binary refusals; the two hold
    // the bound from both sides.
    std::optional<Value> deepest = parsePropertyList(nestedBinary(500), &error);
    ASSERT_TRUE(deepest) << error;
}

TEST(PropertyList, RefusesMalformedInput)
{
    // Every array is closed again, so the text is well-formed and only its depth can be the reason
    // to refuse it.
    std::string deep = "<plist>";
    for (int i = 0; i < 2000; ++i)
        deep += "<array>";
    for (int i = 0; i < 2000; ++i)
        deep += "</array>";
    deep += "</plist>";
    // Several cases would pass with a lenient reader: "12x" must not be read as 12, nor a short
    // date as midnight. 99999999999999999999 is above UINT64_MAX, and -9223372036854775809 is one
    // below INT64_MIN. The garbage case has the opening bytes of the binary form and nothing valid
    // after them.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not xml", "hello"},
        {"unclosed", "<plist><dict><key>a</key><integer>1</integer>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>x</string></dict></plist>"},
        {"two values", "<plist><true/><false/></plist>"},
        {"empty plist", "<plist></plist>"},
        {"bad integer", "<plist><integer>12x</integer></plist>"},
        {"integer overflow", "<plist><integer>99999999999999999999</integer></plist>"},
        {"below INT64_MIN", "<plist><integer>-9223372036854775809</integer></plist>"},
        {"bad real", "<plist><real>one</real></plist>"},
        {"month 13", "<plist><date>2023-13-01T00:00:00Z</date></plist>"},
        {"short date", "<plist><date>2023-01-01</date></plist>"},
        {"bad base64", "<plist><data>@@@@</data></plist>"},
        {"unknown element", "<plist><integr>1</integr></plist>"},
        {"text in a dict", "<plist><dict>stray</dict></plist>"},
        {"content inside true", "<plist><true><false/></true></plist>"},
        {"garbage binary", "bplist00 this is not a property list at all"},
        {"hostile nesting", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parsePropertyList(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Each of these crashed libplist (assertion, stack overflow) or made it copy objects without end.
TEST(PropertyList, RefusesBinaryListsLibplistCannotTakeSafely)
{
    // Object 0 is a dictionary with one pair, object 1 its key and object 2 its value, so nothing
    // but the key can be at fault.
    auto keyed = [](std::string key) {
        CraftedPropertyList list;
        list.add(CraftedPropertyList::dictionary({1}, {2}));
        list.add(std::move(key));
        list.add(CraftedPropertyList::ascii("value"));
        return list.bytes();
    };
    // Object 0 holds object 1 and object 1 holds object 0, so following the references never comes
    // to an end.
    auto selfHolding = [] {
        CraftedPropertyList list;
        list.add(CraftedPropertyList::array({1}));
        list.add(CraftedPropertyList::array({0}));
        return list.bytes();
    };
    // Every level references the next one twice: 2^40 objects once expanded.
    auto doubling = [] {
        // Forty levels are well within the nesting that is accepted, and the table has only 41
        // objects. What must be refused is the expanded count, which neither the depth nor the
        // file size gives away.
        CraftedPropertyList list;
        for (uint64_t i = 0; i < 40; ++i)
            list.add(CraftedPropertyList::array({i + 1, i + 1}));
        list.add(CraftedPropertyList::boolean(false));
        return list.bytes();
    };
    // A few kilobytes referenced from everywhere: 80 MB once libplist has copied it for each reference.
    auto sharedBlob = [] {
        CraftedPropertyList list;
        list.add(CraftedPropertyList::array(std::vector<uint64_t>(20000, 1)));
        list.add(CraftedPropertyList::ascii(std::string(4096, 'x')));
        return list.bytes();
    };
    auto sharedKey = [] {
        CraftedPropertyList list;
        // The items point at a dictionary, not at the long string, which is only its key. The size
        // of keys must therefore count towards the expanded total as that of values does: 20000
        // times 4096 bytes again.
        list.add(CraftedPropertyList::array(std::vector<uint64_t>(20000, 1)));
        list.add(CraftedPropertyList::dictionary({2}, {3}));
        list.add(CraftedPropertyList::ascii(std::string(4096, 'k')));
        list.add(CraftedPropertyList::boolean(true));
        return list.bytes();
    };
    // Puts one object in the table and lets a case claim otherwise about the list: a top object of
    // 3 where only object 0 exists, or a count of 1000 where there is one.
    auto single = [](std::string object, uint64_t top = 0, uint64_t claimedCount = 0) {
        CraftedPropertyList list;
        list.add(std::move(object));
        return list.bytes(top, claimedCount);
    };
    // The array of {5} points past a table of one object, and the string announces 2^60 characters
    // but brings three. A length that size also tests that adding it to an offset is not trusted
    // blindly.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-16 key holding U+0000", keyed(CraftedPropertyList::utf16(std::u16string(u"a\0b", 3)))},
        {"ASCII key holding NUL", keyed(CraftedPropertyList::ascii(std::string("a\0b", 3)))},
        {"key that is no string", keyed(CraftedPropertyList::integer(7))},
        {"87,000 levels of nesting", nestedBinary(87000)},
        {"nesting one past the bound", nestedBinary(513)},
        {"arrays holding each other", selfHolding()},
        {"shared references doubling 40 times", doubling()},
        {"one string shared 20,000 times", sharedBlob()},
        {"one key shared 20,000 times", sharedKey()},
        {"reference past the object table", single(CraftedPropertyList::array({5}))},
        {"string longer than the file", single(CraftedPropertyList::ascii("abc", uint64_t(1) << 60))},
        {"top object past the table", single(CraftedPropertyList::boolean(true), 3)},
        {"more objects claimed than listed", single(CraftedPropertyList::boolean(true), 0, 1000)},
        {"object count beyond the bound", single(CraftedPropertyList::boolean(true), 0, uint64_t(1) << 40)},
        {"unknown object kind", single(std::string(1, '\x70'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parsePropertyList(c.bytes, &error));
        // Refused by the check, before libplist has seen them.
        EXPECT_TRUE(error.starts_with("binary property list: ")) << error;
    }
}

// A flat list of many references to one object is read in time linear in its length (sized so that finding
// each item by walking from the first would not end within the test's time limit).
TEST(PropertyList, ReadsALongListOfSharedReferences)
{
    // Walking from the first item to each one would take about 260000 squared over two, some 34
    // thousand million steps.
    constexpr size_t count = 260000;
    CraftedPropertyList list;
    list.add(CraftedPropertyList::array(std::vector<uint64_t>(count, 1)));
    list.add(CraftedPropertyList::integer(7));
    std::string error;
    const std::optional<Value> v = parsePropertyList(list.bytes(), &error);
    ASSERT_TRUE(v) << error;
    ASSERT_TRUE(v->asArray());
    EXPECT_EQ(v->asArray()->size(), count);
    // The last item is looked at as well, since the right size alone would not show that the end
    // of the list was filled in.
    EXPECT_TRUE(v->asArray()->back() == Value(7));
}

// Refused before the XML reader sees it: each would cost it quadratic time. Counted by the outcome, not
// the clock: these are well-formed XML that the reader would accept after a long stall.
TEST(PropertyList, RefusesXmlTheReaderWouldStallOn)
{
    // Each attribute has a name of its own, as a repeated one would make the tag malformed and the
    // refusal would prove nothing about their number.
    std::string attributes = "<plist";
    for (int i = 0; i < 20000; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    attributes += "><true/></plist>";
    // Every declaration gives arrays one more default attribute, so the few short array tags in
    // the body would each carry 10,000 of them.
    std::string declarations = "<!DOCTYPE plist [";
    for (int i = 0; i < 10000; ++i)
        declarations += "<!ATTLIST array a" + std::to_string(i) + " CDATA \"x\">";
    declarations += "]><plist><array><array/><array/></array></plist>";
    // The last case guards against refusing too much: equals signs in a comment, an instruction
    // and a string are no attributes, a bracket inside the quoted DOCTYPE address opens no
    // declarations, and ">" inside a quoted attribute value does not end the tag.
    const struct {
        const char* name;
        std::string bytes;
        bool readable;
    } cases[] = {
        {"20,000 attributes on one tag", attributes, false},
        {"declarations inside the DOCTYPE", declarations, false},
        {"entity inside the DOCTYPE", "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>", false},
        {"elements in a namespace", "<plist><p:true xmlns:p=\"urn:x\"/></plist>", false},
        {"signs, brackets and quotes where they are only text",
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://x/[y].dtd\">"
         "<!-- " +
             std::string(500, '=') + " --><?pi " + std::string(100, '=') +
             "?>"
             "<plist version=\"1.0\" x='a>b'><string>" +
             std::string(500, '=') + "</string></plist>",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(parsePropertyList(c.bytes, &error).has_value(), c.readable) << error;
    }
}

// Files this program writes itself come back only in the form it writes.
TEST(PropertyList, XmlOnlyReadingRefusesTheBinaryForm)
{
    CraftedPropertyList list;
    list.add(CraftedPropertyList::dictionary({1}, {2}));
    list.add(CraftedPropertyList::ascii("key"));
    list.add(CraftedPropertyList::ascii("value"));
    const std::string binary = list.bytes();
    // Shows first that the list itself is good, so the refusal that follows can only be due to its
    // form.
    ASSERT_TRUE(parsePropertyList(binary));

    std::string error;
    EXPECT_FALSE(parseXMLPropertyList(binary, &error));
    EXPECT_FALSE(error.empty());
    const std::string xml = *propertyListXML(Dictionary{{"key", "value"}});
    EXPECT_EQ(parseXMLPropertyList(xml), Value(Dictionary{{"key", "value"}}));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path file = dir.filePath("own.plist").toStdString();
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before it is read.
    std::ofstream(file, std::ios::binary) << binary;
    EXPECT_FALSE(readXMLPropertyList(file));
    EXPECT_TRUE(readPropertyList(file));
}

TEST(PropertyList, RefusesToWriteWhatCannotBeReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path file = dir.filePath("keep.plist").toStdString();
    // Puts a good file in place first, so that each failed write below has something it could
    // destroy.
    ASSERT_TRUE(writePropertyList(file, Dictionary{{"old", 1}}));
    const std::optional<Value> before = readPropertyList(file);

    // XML 1.0 has no way to hold the control characters U+0007 and U+0001, not even escaped. The
    // byte 0xff never occurs in UTF-8, and ed a0 80 would encode U+D800, half of a surrogate pair.
    // Absent values are tried at the root and inside both containers, as the check has to reach
    // every level.
    const Sample cases[] = {
        {"absent", Value()},
        {"absent inside an array", Array{Value(1), Value()}},
        {"absent inside a dictionary", Dictionary{{"k", Value()}}},
        {"control character", "bell\a"},
        {"control character in a key", Dictionary{{"k\x01", 1}}},
        {"invalid UTF-8", "\xff\xfe"},
        {"unpaired surrogate", "\xed\xa0\x80"},
    };
    for (const Sample& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(propertyListXML(c.value, &error));
        EXPECT_FALSE(error.empty());
        // A refused value must leave the former file as it was, so it has to be found out before
        // the old contents are given up.
        EXPECT_FALSE(writePropertyList(file, c.value));
        std::optional<Value> after = readPropertyList(file);
        ASSERT_TRUE(after);
        EXPECT_TRUE(*after == *before);
    }
}

TEST(PropertyList, ReadsCompiledInResourcesAndFailsOnMissingOnes)
{
    // The ":/" prefix names a Qt resource, so the table has to be built into the test program and
    // does not depend on the working directory.
    std::optional<Value> table = readPropertyList(":/strings/Localizable.plist");
    ASSERT_TRUE(table && table->isDictionary());
    EXPECT_EQ((*table)["byte"], Value("B"));

    // One path on disk and one among the resources: both must fail alike, with the path in the
    // message just as it was passed in.
    for (const char* missing : {"/nonexistent/kavo/none.plist", ":/nonexistent/none.plist"}) {
        std::string error;
        EXPECT_FALSE(readPropertyList(missing, &error)) << missing;
        EXPECT_TRUE(error.starts_with(std::string("cannot read ") + missing)) << error;
    }
}

// A path where something other than a file stands is refused at once, without reading without end or waiting
// for a writer.
TEST(PropertyList, ReadsOnlyRegularFilesAndWithinABound)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const std::filesystem::path folder = root / "folder.plist";
    std::filesystem::create_directory(folder);
    const std::filesystem::path fifo = root / "fifo.plist";
    // Opening a FIFO for reading ordinarily blocks until someone opens it for writing, which
    // nobody does here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path zero = root / "zero.plist";
    // The link leads to a device that gives zeros for ever and never reports an end, so what
    // counts is what the path leads to, not the link.
    std::filesystem::create_symlink("/dev/zero", zero);
    // Sparse: 32 MB and one byte that take no room.
    const std::filesystem::path huge = root / "huge.plist";
    // Creates the file, which has to exist before it can be resized, and closes it at the end of
    // the statement.
    std::ofstream(huge).put('<');
    std::filesystem::resize_file(huge, (uintmax_t(1) << 25) + 1);
    for (const std::filesystem::path& path : {folder, fifo, zero, huge}) {
        SCOPED_TRACE(path.filename().string());
        std::string error;
        // The huge file would not parse either, so failure alone proves little; the wording
        // checked next shows that reading was refused, not the contents.
        EXPECT_FALSE(readPropertyList(path, &error));
        EXPECT_TRUE(error.starts_with("cannot read " + path.string() + ": ")) << error;
    }
}

} // namespace
