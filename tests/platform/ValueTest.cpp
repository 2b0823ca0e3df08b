/*
 * Pins down how Platform::Value converts, compares, looks up and copies. The getters take a
 * fallback, which they return when the stored kind does not convert. A missing key gives an absent
 * Value, which can itself be looked into, so chained lookups need no checks on the way. Nested
 * arrays and dictionaries belong to the value that holds them, and a copy duplicates them.
 */
#include "Platform/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Platform;

namespace {

constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t uint64Max = std::numeric_limits<uint64_t>::max();

TEST(Value, AbsentIsNotZero)
{
    const Value absent;
    EXPECT_TRUE(absent.isAbsent());
    EXPECT_EQ(absent.type(), Value::Type::Absent);
    EXPECT_FALSE(Value(0).isAbsent());
    EXPECT_FALSE(absent == Value(0));
    EXPECT_FALSE(absent == Value(false));
    EXPECT_FALSE(absent == Value(""));
    // The fallback applies to absent values only, never to a stored zero.
    EXPECT_EQ(absent.toInt64(7), 7);
    EXPECT_EQ(Value(0).toInt64(7), 0);
    EXPECT_TRUE(absent.toBool(true));
    EXPECT_FALSE(Value(false).toBool(true));
}

TEST(Value, ConvertsNumbersLikeNSNumberAndNotStrings)
{
    struct Case {
        const char* name;
        Value value;
        // With true as the fallback, strings, arrays, dates and absent values all show true; a
        // stored false or zero is what gives false. NaN counts as true.
        bool asBool;
        // Real numbers are cut toward zero, so -2.9 gives -2. Numbers out of range stop at the
        // limit, so UINT64_MAX and 1e300 give INT64_MAX, and NaN gives 0.
        int64_t asInt64;
        // Negative numbers stop at 0 and do not wrap: -1 gives 0, not UINT64_MAX.
        uint64_t asUInt64;
        double asDouble;
        // Numbers turn into text although text does not turn into numbers; arrays, dates and
        // absent values take the fallback.
        std::string asString;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fallbacks are true / 99 / 99 / 99.5 / "fallback" so that a fallback shows.
    const Case cases[] = {
        {"true", true, true, 1, 1, 1.0, "1"},
        {"false", false, false, 0, 0, 0.0, "0"},
        {"zero", 0, false, 0, 0, 0.0, "0"},
        {"minus one", -1, true, -1, 0, -1.0, "-1"},
        {"INT64_MIN", int64Min, true, int64Min, 0, -9223372036854775808.0, "-9223372036854775808"},
        {"UINT64_MAX", uint64Max, true, int64Max, uint64Max, 18446744073709551615.0, "18446744073709551615"},
        {"2^40", int64_t(1) << 40, true, int64_t(1) << 40, uint64_t(1) << 40, 1099511627776.0, "1099511627776"},
        {"2.9", 2.9, true, 2, 2, 2.9, "2.9"},
        {"-2.9", -2.9, true, -2, 0, -2.9, "-2.9"},
        {"1e300", 1e300, true, int64Max, uint64Max, 1e300, "1e+300"},
        {"NaN", nan, true, 0, 0, nan, "nan"},
        {"string 12", "12", true, 99, 99, 99.5, "12"},
        {"empty string", "", true, 99, 99, 99.5, ""},
        {"array", Array{Value(1)}, true, 99, 99, 99.5, "fallback"},
        {"date", Date(std::chrono::milliseconds(5)), true, 99, 99, 99.5, "fallback"},
        {"absent", Value(), true, 99, 99, 99.5, "fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toBool(true), c.asBool);
        EXPECT_EQ(c.value.toInt64(99), c.asInt64);
        EXPECT_EQ(c.value.toUInt64(99), c.asUInt64);
        // NaN is unequal even to itself, so it needs a check of its own.
        if (std::isnan(c.asDouble))
            EXPECT_TRUE(std::isnan(c.value.toDouble(99.5)));
        else
            EXPECT_EQ(c.value.toDouble(99.5), c.asDouble);
        EXPECT_EQ(c.value.toString("fallback"), c.asString);
    }
}

TEST(Value, ComparesIntegersByNumberAndKindsStrictly)
{
    EXPECT_TRUE(Value(int64_t(5)) == Value(uint64_t(5)));
    EXPECT_TRUE(Value(uint8_t(200)) == Value(200));
    EXPECT_FALSE(Value(-1) == Value(uint64Max)); // same bits, different numbers
    // Another pair with the same 64 bits: one is -2^63, the other 2^63.
    EXPECT_FALSE(Value(int64Min) == Value(uint64_t(1) << 63));
    EXPECT_FALSE(Value(true) == Value(1));
    EXPECT_FALSE(Value(1.0) == Value(1));
    EXPECT_TRUE(Value(uint64Max).isUnsigned());
    EXPECT_FALSE(Value(-1).isUnsigned());
    // The rule for integers holds inside arrays too: signed 1 equals unsigned 1.
    EXPECT_TRUE((Value(Array{Value(1), Value("a")}) == Value(Array{Value(uint64_t(1)), Value("a")})));
}

TEST(Value, DictionaryLiteralsAndLookupsOfMissingKeys)
{
    const Value v = Dictionary{
        {"count", 3},
        {"name", "kavo"},
        {"nested", Dictionary{{"flag", true}}},
        {"list", Array{Value(1), Value(2.5)}},
    };
    ASSERT_TRUE(v.isDictionary());
    EXPECT_EQ(v["count"].toInt64(), 3);
    EXPECT_EQ(v["name"].toString(), "kavo");
    EXPECT_TRUE(v["nested"]["flag"].toBool());
    EXPECT_EQ(v["list"].asArray()->size(), 2u);
    // Missing keys, and lookups into things that are no dictionary, answer an absent value.
    EXPECT_TRUE(v["missing"].isAbsent());
    EXPECT_TRUE(v["missing"]["deeper"].isAbsent());
    // "count" holds a number, and looking into it gives an absent value instead of failing.
    EXPECT_TRUE(v["count"]["x"].isAbsent());
    EXPECT_EQ(lookup(*v.asDictionary(), "missing").toInt64(42), 42);
    // asArray() gives a pointer, null for any other kind, while toDictionary() answers an empty
    // dictionary.
    EXPECT_EQ(v["name"].asArray(), nullptr);
    EXPECT_TRUE(v["name"].toDictionary().empty());
}

TEST(Value, CopiesOfDictionariesAreDeepAndMovesKeepTheContents)
{
    const Value original = Dictionary{{"outer", Dictionary{{"inner", 1}}}, {"list", Array{Value(Dictionary{})}}};
    // The next two edits reach two levels into the copy. If nested contents were shared, the
    // original's "inner" would read 2 and its listed dictionary would hold "added".
    Value copy = original;
    (*(*copy.asDictionary())["outer"].asDictionary())["inner"] = 2;
    (*copy.asDictionary())["list"].asArray()->front().asDictionary()->emplace("added", true);
    EXPECT_EQ(original["outer"]["inner"].toInt64(), 1);
    EXPECT_TRUE(original["list"].asArray()->front().asDictionary()->empty());
    EXPECT_FALSE(copy == original);

    Value assigned = Value(3);
    // Assigning replaces the number 3 with a whole dictionary, again as a separate copy: erasing
    // "outer" below leaves it in place in the source.
    assigned = copy;
    EXPECT_TRUE(assigned == copy);
    assigned.asDictionary()->erase("outer");
    EXPECT_EQ(copy["outer"]["inner"].toInt64(), 2);

    // The source is not read after this; the edited contents are looked for in the new value
    // alone.
    Value moved = std::move(copy);
    EXPECT_EQ(moved["outer"]["inner"].toInt64(), 2);
    EXPECT_TRUE(moved["list"].asArray()->front()["added"].toBool());
}

} // namespace
