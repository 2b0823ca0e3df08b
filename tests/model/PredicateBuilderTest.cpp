/*
 * Pins down how a rule dictionary becomes predicate text, and how a rule built from the same
 * dictionary judges an object. Each test feeds rows through the field list in fields(), which
 * settles the type and so the form of the text, and passes a fixed "now", so the results don't
 * depend on the day of the run. The first table checks single rows, the second how pieces are
 * joined and corrected, and the last evaluates rules right at their bounds. The fixture must have
 * set the time zone before a date is cut into days, because the expected texts are written as UTC
 * instants of Berlin midnights.
 */
#include "Model/Tags/PredicateBuilder.h"
#include "Model/Tags/AutoTagRule.h"

#include "RuleDictionaries.h"
#include "ValuePrinter.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using Platform::Array;
using Platform::Date;
using Platform::Dictionary;
using Platform::Value;

namespace {

using namespace std::chrono;

// The text has to end in Z: Qt reads an ISO time without an offset as local time, which would
// shift the instant by the zone set in the fixture. Milliseconds are kept, as the bounds are
// tested 1 ms to either side.
Date utc(const char* iso)
{
    return Date(milliseconds(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch()));
}

// A date as the rule text writes it.
std::string cast(const char* iso)
{
    // NSDate counts seconds from the start of 2001 in UTC, so the Unix time is moved by that
    // distance. The division drops milliseconds. For example, 2026-03-29T22:00:00Z is 1774821600
    // in Unix time and gives CAST(796514400, "NSDate").
    const auto seconds = utc(iso).time_since_epoch().count() / 1000 - 978307200;
    return "CAST(" + std::to_string(seconds) + ", \"NSDate\")";
}

using namespace RuleDictionaries;

// A field of every type and subtype.
const Array& fields()
{
    // A row is matched to its entry by "compare_object", not by "name". "enum" and "enum_objects"
    // run in parallel: the title at an index stands for the values at the same index, so "clips"
    // means avi and mp4. "objectClassKey" separates the two enums: the array one gives ANY or NONE
    // over the object's list, the string one a plain IN or NOT IN.
    static const Array list{
        Dictionary{{"name", "Name"}, {"compare_object", "name"}, {"type", "string"}},
        Dictionary{{"name", "Size"}, {"compare_object", "fileSize"}, {"type", "number"}, {"subtype", "size"}},
        Dictionary{{"name", "Ratio"}, {"compare_object", "ratio"}, {"type", "number"}, {"subtype", "float"}},
        Dictionary{{"name", "Count"}, {"compare_object", "count"}, {"type", "number"}},
        Dictionary{{"name", "Added"}, {"compare_object", "added"}, {"type", "date"}},
        Dictionary{{"name", "Kind"},
                   {"compare_object", "extensions"},
                   {"type", "enum"},
                   {"subtype", "doubleEnum"},
                   {"enum", Array{"clips"}},
                   {"enum_objects", Array{Value(Array{"avi", "mp4"})}},
                   {"objectClassKey", kArrayClass}},
        Dictionary{{"name", "State"},
                   {"compare_object", "state"},
                   {"type", "enum"},
                   {"enum", Array{"failed"}},
                   {"enum_objects", Array{Value(Array{"11", "12"})}},
                   {"objectClassKey", "String"}},
        Dictionary{{"name", "Labels"}, {"compare_object", "labels"}, {"type", "token"}},
    };
    return list;
}

// Dates are cut into local days: the cases are written for Berlin, whose clocks move on 29 March and
// 25 October 2026.
class PredicateBuilderTest : public ::testing::Test {
protected:
    // The old zone is saved before it is overwritten, so that later tests in the same process get
    // it back.
    void SetUp() override
    {
        // The text is copied at once, since the pointer from getenv may not outlive the setenv
        // below.
        if (const char* tz = std::getenv("TZ"))
            _oldZone = tz;
        setenv("TZ", "Europe/Berlin", 1);
        // The C library may keep the zone it has already read; tzset makes it take up the new
        // value.
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ is not the same as an empty one, so a variable that wasn't there is removed
        // again instead of being set to "".
        if (_oldZone)
            setenv("TZ", _oldZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set before the test.
    std::optional<std::string> _oldZone;
};

// Checks the text of one row at a time, with no joining and no parentheses around the whole. A row
// that can't be expressed, such as one with an unknown field or a compare type of another field
// type, gives nullopt and not an empty string.
TEST_F(PredicateBuilderTest, EachRowGivesThePieceOfItsTypeAndCompareType)
{
    // This is 10:00 in Berlin, at UTC+2, so "today" starts at 22:00Z on 30 March. Midnights before
    // the change lie at 23:00Z, which is why two weeks back gives 16 March 23:00Z: the step is
    // counted in calendar days, not in 336 hours. One month back from the 31st lands on 28
    // February, the last day there is.
    const Date tuesday = utc("2026-03-31T08:00:00Z"); // two days after the clocks went forward
    const Date sunday = utc("2026-03-29T10:00:00Z"); // the day they did
    // 23:59:59.999 in Berlin, at UTC+1. "this mounth" must still start on 1 November, which is 31
    // October 23:00Z.
    const Date monthEnd = utc("2026-11-30T22:59:59.999Z"); // the last moment of November
    const Date yearEnd = utc("2026-12-31T22:59:59.999Z"); // and of the year
    // In UTC this is still 2026, so the case would fail if the year were taken from the UTC date.
    // The week starts on Sunday 27 December, in the old year.
    const Date newYear = utc("2026-12-31T23:30:00Z"); // a Friday, half an hour into 2027
    // Yesterday, 25 October, runs from 24 October 22:00Z to 25 October 23:00Z, which is 25 hours.
    // Taking 24 hours off today's start would miss its first hour.
    const Date autumn = utc("2026-10-26T11:00:00Z"); // the day after the clocks went back
    // 15:00 in Berlin. "exacly" widens it to the whole local day, while "before" and "after" keep
    // the time of day as the bound.
    const Value stored = utc("2026-03-29T13:00:00Z"); // a date with a time of day

    struct Case {
        const char* what;
        Value row;
        // nullopt means that the row gives no piece at all.
        std::optional<std::string> piece;
        Date now;
    };
    // Equality on sizes and floats is a half-open range one step wide. 2 MB covers 2097152 up to
    // but not including 3145728, and 1.23456 is cut to three decimals, giving 1.234 up to 1.235. A
    // plain number is compared with ==. An unknown size unit counts as 0, so both bounds are 0 and
    // nothing can match, whereas an unknown time unit gives no piece. Text constants escape double
    // quotes and backslashes but leave a single quote alone. A sub-value narrows an enum to that
    // one value.
    const Case cases[] = {
        {"contain", row("name", "contain", "a\"b\\c"), "name CONTAINS[cd] \"a\\\"b\\\\c\"", tuesday},
        {"begin with", row("name", "begin with", "x"), "name BEGINSWITH[cd] \"x\"", tuesday},
        {"end with", row("name", "end with", ".zip"), "name ENDSWITH[cd] \".zip\"", tuesday},
        {"is on a text is a wildcard match", row("name", "is", "*.zip"), "name LIKE[cd] \"*.zip\"", tuesday},
        {"matches: quotes and a backslash stay inside one constant", row("name", "matches", "it's \"x\\"),
         "name MATCHES \"it's \\\"x\\\\\"", tuesday},
        {"matches: empty", row("name", "matches", ""), std::nullopt, tuesday},
        {"a date type on a text", row("name", "today"), std::nullopt, tuesday},
        {"a token type on a text", row("name", "Contains ALL", Array{"a"}), std::nullopt, tuesday},
        {"size equals 0 KB", row("fileSize", "equals", amount(0, "KB")), "fileSize >= 0 AND 1024 > fileSize", tuesday},
        {"size equals 2 MB", row("fileSize", "equals", amount(2, "MB")), "fileSize >= 2097152 AND 3145728 > fileSize",
         tuesday},
        {"size less", row("fileSize", "is less then", amount(5, "MB")), "fileSize < 5242880", tuesday},
        {"size greater", row("fileSize", "is greater than", amount(1, "GB")), "fileSize > 1073741824", tuesday},
        {"size is not", row("fileSize", "is not", amount(1, "KB")), "fileSize != 1024", tuesday},
        {"size before", row("fileSize", "before", amount(1, "KB")), "fileSize <= 1024", tuesday},
        {"size with an unknown unit", row("fileSize", "equals", amount(3, "TB")), "fileSize >= 0 AND 0 > fileSize",
         tuesday},
        {"float equals", row("ratio", "equals", 1.23456), "ratio >= 1.234 AND 1.235 > ratio", tuesday},
        {"float less", row("ratio", "is less then", 0.5), "ratio < 0.5", tuesday},
        {"whole equals", row("count", "equals", 7), "count == 7", tuesday},
        {"whole is not", row("count", "is not", 7), "count != 7", tuesday},
        {"whole after", row("count", "after", 3), "count >= 3", tuesday},
        {"within last days", row("added", "within last", amount(1, "day")), "added >= " + cast("2026-03-29T22:00:00Z"),
         tuesday},
        {"within last weeks, back across the clock change", row("added", "within last", amount(2, "week")),
         "added >= " + cast("2026-03-16T23:00:00Z"), tuesday},
        {"within last month from the 31st", row("added", "within last", amount(1, "month")),
         "added >= " + cast("2026-02-27T23:00:00Z"), tuesday},
        {"within last year", row("added", "within last", amount(1, "year")), "added >= " + cast("2025-03-30T22:00:00Z"),
         tuesday},
        {"within last month at the year's end", row("added", "within last", amount(1, "month")),
         "added >= " + cast("2026-11-29T23:00:00Z"), yearEnd},
        {"within last with an unknown unit", row("added", "within last", amount(1, "fortnight")), std::nullopt,
         tuesday},
        {"exacly: a day of 23 hours", row("added", "exacly", stored),
         "added >= " + cast("2026-03-28T23:00:00Z") + " AND added <= " + cast("2026-03-29T22:00:00Z"), tuesday},
        {"exacly with a text", row("added", "exacly", "2026-03-29"), std::nullopt, tuesday},
        {"before", row("added", "before", stored), "added <= " + cast("2026-03-29T13:00:00Z"), tuesday},
        {"after", row("added", "after", stored), "added >= " + cast("2026-03-29T13:00:00Z"), tuesday},
        {"today", row("added", "today"), "added >= " + cast("2026-03-30T22:00:00Z"), tuesday},
        {"today at the month's end", row("added", "today"), "added >= " + cast("2026-11-29T23:00:00Z"), monthEnd},
        {"yesterday", row("added", "yesterday"),
         "added >= " + cast("2026-03-29T22:00:00Z") + " AND added <= " + cast("2026-03-30T22:00:00Z"), tuesday},
        {"yesterday: a day of 25 hours", row("added", "yesterday"),
         "added >= " + cast("2026-10-24T22:00:00Z") + " AND added <= " + cast("2026-10-25T23:00:00Z"), autumn},
        {"yesterday over the new year", row("added", "yesterday"),
         "added >= " + cast("2026-12-30T23:00:00Z") + " AND added <= " + cast("2026-12-31T23:00:00Z"), newYear},
        {"this week starts on Sunday", row("added", "this week"), "added >= " + cast("2026-03-28T23:00:00Z"), tuesday},
        {"this week on its Sunday", row("added", "this week"), "added >= " + cast("2026-03-28T23:00:00Z"), sunday},
        {"this week over the new year", row("added", "this week"), "added >= " + cast("2026-12-26T23:00:00Z"), newYear},
        {"this week after the clocks went back", row("added", "this week"), "added >= " + cast("2026-10-24T22:00:00Z"),
         autumn},
        {"this mounth", row("added", "this mounth"), "added >= " + cast("2026-02-28T23:00:00Z"), tuesday},
        {"this mounth at its last moment", row("added", "this mounth"), "added >= " + cast("2026-10-31T23:00:00Z"),
         monthEnd},
        {"this year at its last moment", row("added", "this year"), "added >= " + cast("2025-12-31T23:00:00Z"),
         yearEnd},
        {"this year just begun", row("added", "this year"), "added >= " + cast("2026-12-31T23:00:00Z"), newYear},
        {"a text type on a date", row("added", "contain", "x"), std::nullopt, tuesday},
        {"kind is", row("extensions", "is", "clips"), "ANY extensions IN {\"avi\", \"mp4\"}", tuesday},
        {"kind is not", row("extensions", "is not", "clips"), "NONE extensions IN {\"avi\", \"mp4\"}", tuesday},
        {"kind with a sub-value", row("extensions", "is", Dictionary{{"enum", "clips"}, {"doubleEnum", "mp4"}}),
         "ANY extensions IN {\"mp4\"}", tuesday},
        {"kind not offered", row("extensions", "is", "books"), std::nullopt, tuesday},
        {"enum of single values is", row("state", "is", "failed"), "state IN {\"11\", \"12\"}", tuesday},
        {"enum of single values is not", row("state", "is not", "failed"), "NOT state IN {\"11\", \"12\"}", tuesday},
        {"Contains ALL", row("labels", "Contains ALL", Array{"a", "b"}), "ALL {\"a\", \"b\"} IN labels", tuesday},
        {"Contains Any", row("labels", "Contains Any", Array{"a", "b"}), "ANY labels IN {\"a\", \"b\"}", tuesday},
        {"Not Contains", row("labels", "Not Contains", Array{"a", "b"}), "NONE {\"a\", \"b\"} IN labels", tuesday},
        {"Narrowly", row("labels", "Narrowly", Array{"a", "b"}),
         "(ALL labels IN {\"a\", \"b\"}) AND (ALL {\"a\", \"b\"} IN labels)", tuesday},
        {"no tokens", row("labels", "Contains Any", Array{}), std::nullopt, tuesday},
        {"is on tokens", row("labels", "is", Array{"a"}), std::nullopt, tuesday},
        {"a field not offered", row("speed", "equals", 1), std::nullopt, tuesday},
    };
    // EXPECT and not ASSERT, so one failing row doesn't hide the others; the trace tells which row
    // it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PredicateBuilder::predicateComponentString(c.row, fields(), c.now), c.piece);
    }
}

// Covers the step from rows to a whole rule: pieces are put in parentheses, even a single one, and
// joined with && for "All" and with || otherwise. Rows without a piece leave no gap, and a rule
// left with no pieces gives nullopt.
TEST_F(PredicateBuilderTest, PiecesAreJoinedAndCorrected)
{
    const Date now = utc("2026-03-31T08:00:00Z");
    // The empty "matches" row is valid but yields no piece, which makes it the probe for skipped
    // rows.
    const Value a = row("name", "contain", "a"), none = row("name", "matches", ""), c = row("count", "equals", 3);
    const std::string pa = "name CONTAINS[cd] \"a\"", pc = "count == 3";

    PredicateCorrector replacing;
    // The hook is also called for a row that gave no piece, so it can supply one: here the empty
    // row becomes "x".
    replacing.predicateComponentForItem = [&](const Value& r, const std::optional<std::string>& piece) {
        return r == none ? std::optional<std::string>("x") : piece;
    };
    PredicateCorrector dropping;
    // Returning nullopt takes a row out although it had a piece of its own.
    dropping.predicateComponentForItem = [&](const Value& r, const std::optional<std::string>& piece) {
        return r == a ? std::nullopt : piece;
    };
    PredicateCorrector whole;
    // Lives outside the hook so that the pieces can be checked after the loop. Only the case using
    // "whole" writes to it.
    PredicateCorrector::Pieces seen;
    whole.correctPredicateString = [&](const std::string& joined, const Value& predicate,
                                       const PredicateCorrector::Pieces& pieces) {
        seen = pieces;
        return joined + " / " + predicate["firstItem"].toString();
    };
    PredicateCorrector declining;
    // No answer from the whole-text hook means that the joined text stands as it was, not that the
    // rule is dropped.
    declining.correctPredicateString = [](const std::string&, const Value&, const PredicateCorrector::Pieces&) {
        return std::optional<std::string>();
    };

    struct Case {
        const char* what;
        Value rule;
        // Null means no correction.
        const PredicateCorrector* corrector;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"one row", rule("All", {a}), nullptr, "(" + pa + ")"},
        {"all", rule("All", {a, c}), nullptr, "(" + pa + ") && (" + pc + ")"},
        {"any whose middle row gives no piece", rule("Any", {a, none, c}), nullptr, "(" + pa + ") || (" + pc + ")"},
        {"no first item joins with or", rule("", {a, c}), nullptr, "(" + pa + ") || (" + pc + ")"},
        {"no row gives a piece", rule("All", {none}), nullptr, std::nullopt},
        {"no rows", rule("All", {}), nullptr, std::nullopt},
        {"no predicate", Dictionary{{"name", "Movie"}}, nullptr, std::nullopt},
        {"a corrector gives a piece", rule("All", {a, none}), &replacing, "(" + pa + ") && (x)"},
        {"a corrector drops a piece", rule("Any", {a, c}), &dropping, "(" + pc + ")"},
        {"a corrector drops every piece", rule("Any", {a}), &dropping, std::nullopt},
        {"a corrector replaces the whole", rule("Any", {a, none, c}), &whole, "(" + pa + ") || (" + pc + ") / Any"},
        {"a corrector without an answer", rule("Any", {a}), &declining, "(" + pa + ")"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(PredicateBuilder::predicateStringWithOptions(fields(), k.rule, k.corrector, now), k.text);
        // fromDictionary takes no corrector, so its text can be compared only where none was used.
        if (k.corrector)
            continue;
        // The rule that auto-tagging evaluates reads the same.
        const std::optional<AutoTagRule> built = AutoTagRule::fromDictionary(k.rule, fields(), now);
        // A rule that can't be built must go with a missing text, so both sides are brought to an
        // optional before comparing.
        EXPECT_EQ(built ? std::optional(built->text()) : std::nullopt, k.text);
    }
    // The whole-text hook saw each kept row with its piece.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::pair(a, pa));
    EXPECT_EQ(seen[1], std::pair(c, pc));
}

TEST_F(PredicateBuilderTest, TheVocabularyOfTheRows)
{
    // Nine is also the number of distinct compare types that give a piece for the date field in
    // the first table.
    EXPECT_EQ(PredicateBuilder::dateCompareTypes().size(), 9u);
    EXPECT_EQ(PredicateBuilder::tokenCompareTypes().back(), "Narrowly");
    // Keys are looked up exactly as the rows spell them and only the shown text differs. A key
    // without an entry comes back unchanged.
    EXPECT_EQ(PredicateBuilder::localizedStringsArray({"is less then", "this mounth", "no such key"}),
              (std::vector<std::string>{"is less than", "this month", "no such key"}));
    const Dictionary* added = PredicateBuilder::optionsItemWithName("added", fields());
    // Stops the test here, since the pointer is dereferenced next.
    ASSERT_TRUE(added);
    EXPECT_EQ(Platform::lookup(*added, "type"), Value("date"));
    EXPECT_FALSE(PredicateBuilder::optionsItemWithName("Added", fields())); // by key path, not by title
    EXPECT_FALSE(PredicateBuilder::optionsItemWithName("added", Array{}));
}

// Evaluates built rules against objects, to show which side of each bound belongs to the range.
// Objects lie exactly on a bound or 1 ms beyond it, so a change from >= to > would show up.
TEST_F(PredicateBuilderTest, DatesAndTokensHoldUpToTheirBounds)
{
    const Date now = utc("2026-03-31T08:00:00Z");
    const Value stored = utc("2026-03-29T13:00:00Z");
    const auto at = [](const char* iso) { return Dictionary{{"added", utc(iso)}}; };
    const auto labelled = [](Array labels) { return Dictionary{{"labels", std::move(labels)}}; };
    // The token rows share this list, so their results differ only by compare type and by the
    // object's labels.
    const Array ab{"a", "b"};

    struct Case {
        const char* what;
        Value row;
        Dictionary object;
        bool holds;
    };
    // Both ends of "yesterday" are inclusive, so 30 March 22:00Z counts as yesterday and as today.
    // "Narrowly" compares as sets: b, a, b matches a, b, but a missing or an extra label fails.
    // When the object has no list, "Not Contains" holds, because nothing forbidden is found, while
    // "Narrowly" does not. A missing date or one stored as text fails the comparison.
    const Case cases[] = {
        {"today at its start", row("added", "today"), at("2026-03-30T22:00:00Z"), true},
        {"today 1 ms before", row("added", "today"), at("2026-03-30T21:59:59.999Z"), false},
        {"yesterday at its start", row("added", "yesterday"), at("2026-03-29T22:00:00Z"), true},
        {"yesterday 1 ms before", row("added", "yesterday"), at("2026-03-29T21:59:59.999Z"), false},
        {"yesterday up to today's start", row("added", "yesterday"), at("2026-03-30T22:00:00Z"), true},
        {"yesterday not after it", row("added", "yesterday"), at("2026-03-30T22:00:00.001Z"), false},
        {"this week at Sunday's start", row("added", "this week"), at("2026-03-28T23:00:00Z"), true},
        {"this week 1 ms before", row("added", "this week"), at("2026-03-28T22:59:59.999Z"), false},
        {"within last 2 days", row("added", "within last", amount(2, "day")), at("2026-03-28T23:00:00Z"), true},
        {"within last 2 days, 1 ms before", row("added", "within last", amount(2, "day")),
         at("2026-03-28T22:59:59.999Z"), false},
        {"exacly at the day's start", row("added", "exacly", stored), at("2026-03-28T23:00:00Z"), true},
        {"exacly 1 ms before", row("added", "exacly", stored), at("2026-03-28T22:59:59.999Z"), false},
        {"before at the date", row("added", "before", stored), at("2026-03-29T13:00:00Z"), true},
        {"before 1 ms after it", row("added", "before", stored), at("2026-03-29T13:00:00.001Z"), false},
        {"after at the date", row("added", "after", stored), at("2026-03-29T13:00:00Z"), true},
        {"after 1 ms before it", row("added", "after", stored), at("2026-03-29T12:59:59.999Z"), false},
        {"a date compared with a text", row("added", "today"), Dictionary{{"added", "2026-03-31"}}, false},
        {"a date not there", row("added", "after", stored), Dictionary{}, false},
        {"after on a number", row("count", "after", 3), Dictionary{{"count", 3}}, true},
        {"after on a smaller number", row("count", "after", 3), Dictionary{{"count", 2.99}}, false},
        {"Narrowly: reordered and repeated", row("labels", "Narrowly", ab), labelled({"b", "a", "b"}), true},
        {"Narrowly: one missing", row("labels", "Narrowly", ab), labelled({"a"}), false},
        {"Narrowly: one more", row("labels", "Narrowly", ab), labelled({"a", "b", "c"}), false},
        {"Narrowly: no list", row("labels", "Narrowly", ab), Dictionary{}, false},
        {"Contains ALL", row("labels", "Contains ALL", ab), labelled({"c", "b", "a"}), true},
        {"Contains ALL: one missing", row("labels", "Contains ALL", ab), labelled({"a", "c"}), false},
        {"Contains Any", row("labels", "Contains Any", ab), labelled({"c", "b"}), true},
        {"Contains Any: none", row("labels", "Contains Any", ab), labelled({"c"}), false},
        {"Not Contains", row("labels", "Not Contains", ab), labelled({"c"}), true},
        {"Not Contains: one there", row("labels", "Not Contains", ab), labelled({"c", "a"}), false},
        {"Not Contains: no list", row("labels", "Not Contains", ab), Dictionary{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "now" goes in when the rule is built and evaluate gets only the object, so a rule with
        // relative dates keeps the day it was built on. With a single row, "All" adds no condition
        // of its own.
        const std::optional<AutoTagRule> built = AutoTagRule::fromDictionary(rule("All", {c.row}), fields(), now);
        // Ends the test at the first row that can't be built, because the optional is dereferenced
        // below.
        ASSERT_TRUE(built);
        EXPECT_EQ(built->evaluate(c.object), c.holds) << built->text();
    }
}

} // namespace
