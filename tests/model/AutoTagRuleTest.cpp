/*
 * Checks how rules that tag downloads are read, evaluated and written out as text. Rules and
 * downloads are both dictionaries: AutoTagRule::fromDictionary builds a rule against a list of
 * fields, and evaluate answers for one download. RVAutoTagHelper::autoTagsForObject gives the same
 * answers for rules stored in tags. The table from ruleCases serves both ways, once asked directly
 * and once through tags in a store. The field list is shared state, read from the file last set,
 * so the fixture sets it again before each of its tests.
 */
#include "Model/Tags/AutoTagRule.h"
#include "Model/Records/RVTag.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Model/Tags/RuleBounds.h"
#include "Model/Tags/TextMatching.h"

#include "Platform/ObjectStore/ObjectContext.h"
#include "RuleDictionaries.h"
#include "app/LogCapture.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

namespace {

// The list in the source tree, so the groups the tests name, such as "video", must stay in that
// file.
const std::filesystem::path kAutoTags = std::filesystem::path(KAVO_SOURCE_DIR) / "resources/AutoTags.plist";

using namespace RuleDictionaries;

// A new download as the intake describes it.
Dictionary download(std::string_view fileName, std::string_view extension, Dictionary more = {})
{
    // The url ends in the file name, so a condition on the url can also find text from the name.
    // There is no fileSize unless the caller adds one through `more`, and the size cases without a
    // size depend on that.
    Dictionary object{{"url", "http://example.com/files/" + std::string(fileName)},
                      {"targetFileName", fileName},
                      {"extensions", Array{extension}},
                      {"taskTypeValue", "0"}};
    object.merge(more);
    return object;
}

class AutoTagRuleTest : public ::testing::Test {
protected:
    // Some tests switch to a missing file or to the built-in list; without this the next test in
    // the same process would run with their choice.
    void SetUp() override { RVAutoTagHelper::setAutoTagsFile(kAutoTags); }
    // Asked anew at each use instead of being kept, because the list changes with the file.
    const Array& options() { return RVAutoTagHelper::predicateOptionsForTag(); }
};

// Wildcards work on the folded text and must cover all of it: "a.zip.exe" fails "*.zip" because
// something follows the match. A question mark stands for exactly one character, counted as a code
// point and not as bytes, so the four-byte emoji passes as one while an empty text fails.
TEST(TextMatching, FoldsCaseAndAccentsAndMatchesWildcardsLiterally)
{
    EXPECT_EQ(TextMatching::foldCaseAndDiacritics("Crème BRÛLÉE"), "creme brulee");
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // The long run of "a" has no "c", so the pattern with seven stars can't match. A matcher that
    // tried every way to share the letters among the stars would take very long to find that out.
    const Case cases[] = {
        {"A.ZIP", "*.zip", true},
        {"a.zip.exe", "*.zip", false},
        {"Café.txt", "cafe*", true},
        {"ab.zip", "a?.zip", true},
        {"abc.zip", "a?.zip", false},
        {"\xF0\x9F\x98\x80.png", "?.png", true}, // one character outside the basic plane
        {"", "*", true},
        {"", "?", false},
        {"aXbXc", "a*b*c", true},
        {"abab", "*ab", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
        // Backslashes and quotes are ordinary characters.
        {"a\\b", "a\\b", true},
        {"a*b", "a\\*b", false},
        {"say \"hi\"", "*\"hi\"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextMatching::likeMatch(c.text, c.pattern), c.matches) << c.text << " LIKE " << c.pattern;
}

// `what` names the case in failure messages, `rule` is the stored form before it is built, and
// `holds` is the answer expected for `object`.
struct RuleCase {
    const char* what;
    Value rule;
    Dictionary object;
    bool holds;
};

// Rules of every kind of condition, each with a download and whether the rule holds for it.
std::vector<RuleCase> ruleCases()
{
    // The upper-case ending in the name and the lower-case extension are deliberate: they let the
    // cases tell conditions that ignore case from those that count it.
    const Dictionary clip = download("Clip.MKV", "mkv");
    const Dictionary song = download("Song.mp3", "mp3", {{"referrer", "https://Música.example/list"}});
    // 5 << 20 is 5242880 bytes, exactly 5 MB. The archive thus sits on the edge: it equals 5 MB,
    // is not greater than 5 MB, and falls just outside 4 MB.
    const Dictionary archive = download("A.ZIP", "zip", {{"fileSize", int64_t(5) << 20}});
    const Dictionary quoted = download("it's \"q\\uoted\".txt", "txt", {{"commentRepresentation", "Résumé draft"}});
    // Equality on sizes takes a whole unit: 2 MB covers 2097152 up to but not including 3145728,
    // and 2621440 lies between them.
    const Value bigger = int64_t(2621440); // 2.5 MB

    // A field the download lacks makes a condition false, except "is not", which then holds. A row
    // that can't be understood drops out and leaves the others to decide, whereas an invalid
    // expression stays in as a condition that is false, so it fails an "All" rule. Rules without a
    // first item join their rows as "Any" does. Each rule here must still build, or the tests that
    // use the table stop or go astray.
    return {
        {"kind: the extension is in the group", rule("All", {row("extensions", "is", "video")}), clip, true},
        {"kind: another group", rule("All", {row("extensions", "is", "video")}), song, false},
        {"kind is not: in the group", rule("All", {row("extensions", "is not", "video")}), clip, false},
        {"kind is not: outside", rule("All", {row("extensions", "is not", "video")}), song, true},
        {"kind is not: no extension at all", rule("All", {row("extensions", "is not", "video")}), Dictionary{}, true},
        {"kind: one extension chosen",
         rule("All", {row("extensions", "is", Dictionary{{"enum", "video"}, {"doubleEnum", "mkv"}})}), clip, true},
        {"kind: another extension chosen",
         rule("All", {row("extensions", "is", Dictionary{{"enum", "video"}, {"doubleEnum", "avi"}})}), clip, false},
        {"is: wildcard, any case", rule("All", {row("targetFileName", "is", "*.zip")}), archive, true},
        {"is: the whole name", rule("All", {row("targetFileName", "is", "A")}), archive, false},
        {"is not on a text: the exact text", rule("All", {row("targetFileName", "is not", "Clip.MKV")}), clip, false},
        {"is not on a text: case counts", rule("All", {row("targetFileName", "is not", "clip.mkv")}), clip, true},
        {"contain: accents and case ignored", rule("All", {row("referrer", "contain", "MUSICA")}), song, true},
        {"contain: the field is absent", rule("All", {row("referrer", "contain", "x")}), clip, false},
        {"contain: an empty text finds nothing", rule("All", {row("url", "contain", "")}), clip, false},
        {"begin with", rule("All", {row("url", "begin with", "HTTP://EXAMPLE")}), clip, true},
        {"begin with: not at the start", rule("All", {row("url", "begin with", "example")}), clip, false},
        {"end with", rule("All", {row("targetFileName", "end with", ".mkv")}), clip, true},
        {"comment", rule("All", {row("commentRepresentation", "contain", "resume")}), quoted, true},
        // Quotes and backslashes are compared as they are, never read as syntax.
        {"contain: quotes and backslash", rule("All", {row("targetFileName", "contain", "'s \"q\\u")}), quoted, true},
        {"contain: a quote that is not there", rule("All", {row("targetFileName", "contain", "\") OR (1")}), quoted,
         false},
        {"is: a quote breaking out", rule("All", {row("targetFileName", "is", "*\" OR url LIKE \"*")}), clip, false},
        {"matches: a quote in the expression", rule("All", {row("targetFileName", "matches", "it's .*")}), quoted,
         true},
        {"matches: the whole text", rule("All", {row("targetFileName", "matches", "Clip\\.MKV")}), clip, true},
        {"matches: part of the text is not enough", rule("All", {row("targetFileName", "matches", "Clip")}), clip,
         false},
        {"matches: an alternative cannot escape", rule("All", {row("targetFileName", "matches", "x|Clip")}), clip,
         false},
        {"matches: case counts", rule("All", {row("targetFileName", "matches", ".*\\.mkv")}), clip, false},
        {"matches: an invalid expression matches nothing", rule("Any", {row("targetFileName", "matches", "([")}), clip,
         false},
        {"matches: nor does a group it tries to close",
         rule("Any", {row("targetFileName", "matches", "x)|(?:Clip.MKV")}), clip, false},
        {"size: less than 5 MB without a size", rule("All", {row("fileSize", "is less then", amount(5, "MB"))}), clip,
         false},
        {"size: greater without a size", rule("All", {row("fileSize", "is greater than", amount(0, "KB"))}), clip,
         false},
        {"size: equals without a size", rule("All", {row("fileSize", "equals", amount(0, "KB"))}), clip, false},
        {"size: is not without a size", rule("All", {row("fileSize", "is not", amount(5, "MB"))}), clip, true},
        {"size: equals 5 MB takes the whole megabyte", rule("All", {row("fileSize", "equals", amount(5, "MB"))}),
         archive, true},
        {"size: equals 4 MB stops below 5 MB", rule("All", {row("fileSize", "equals", amount(4, "MB"))}), archive,
         false},
        {"size: 2.5 MB equals 2 MB", rule("All", {row("fileSize", "equals", amount(2, "MB"))}),
         download("b.bin", "bin", {{"fileSize", bigger}}), true},
        {"size: less than", rule("All", {row("fileSize", "is less then", amount(6, "MB"))}), archive, true},
        {"size: greater than", rule("All", {row("fileSize", "is greater than", amount(5, "MB"))}), archive, false},
        {"size: an unknown unit is 0 bytes", rule("All", {row("fileSize", "is greater than", amount(5, "TB"))}),
         archive, true},
        {"all: every condition", rule("All", {row("extensions", "is", "video"), row("url", "contain", "nowhere")}),
         clip, false},
        {"any: one condition", rule("Any", {row("extensions", "is", "video"), row("url", "contain", "nowhere")}), clip,
         true},
        {"no first item joins with or", rule("", {row("extensions", "is", "music"), row("url", "contain", "files")}),
         clip, true},
        {"all with an invalid expression fails",
         rule("All", {row("extensions", "is", "video"), row("targetFileName", "matches", "(")}), clip, false},
        {"all: a row of an unknown field drops out",
         rule("All", {row("extensions", "is", "video"), row("downloadSpeed", "contain", "x")}), clip, true},
        {"all: a row with a wrongly typed value drops out",
         rule("All", {row("extensions", "is", "video"), row("fileSize", "equals", "big")}), clip, true},
    };
}

// Asks each rule directly, without tags or a store, so a failure here points at the rule's reading
// or evaluation.
TEST_F(AutoTagRuleTest, RulesHoldForTheRightDownloads)
{
    for (const RuleCase& c : ruleCases()) {
        const std::optional<AutoTagRule> built = AutoTagRule::fromDictionary(c.rule, options());
        // An invalid expression still gives a rule, one that doesn't match; only rules with no
        // usable condition give none.
        ASSERT_TRUE(built) << c.what;
        EXPECT_EQ(built->evaluate(c.object), c.holds) << c.what << ": " << built->text();
    }
}

// The tags of a new download come from each tag's rule compiled once: they are the tags the stored rules, parsed
// anew, give, also after a rule, the field list or the tag itself changed.
TEST_F(AutoTagRuleTest, CompiledRulesTagAsTheStoredRulesParsedAnew)
{
    const TestSupport::TempDir dir("rules");
    std::unique_ptr<Platform::ObjectContext> context = TestSupport::openTaskStore(dir);
    ASSERT_TRUE(context);
    // Kept in a variable because tags[i] and cases[i] are paired by position through the whole
    // test.
    const std::vector<RuleCase> cases = ruleCases();
    std::vector<RVTag::Ptr> tags;
    for (const RuleCase& c : cases) {
        tags.push_back(context->insertNewObject<RVTag>(RVTag::entityName));
        tags.back()->setAutoFilter(*c.rule.asDictionary());
    }
    // Reads the rule back from the tag and parses it with the field list of the moment, then
    // compares that with the helper's answer. A compiled rule that outlived a change would differ
    // from the fresh one for at least the cases whose answer changed.
    const auto expectParsedAnswers = [&] {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            const std::optional<Dictionary> stored = tags[i]->autoFilter();
            // A tag without a rule, or with one that doesn't build, counts as not holding, just as
            // the helper gives no tag for it.
            const std::optional<AutoTagRule> parsed =
                stored ? AutoTagRule::fromDictionary(*stored, options()) : std::nullopt;
            const bool holds = parsed && parsed->evaluate(cases[i].object);
            EXPECT_EQ(!RVAutoTagHelper::autoTagsForObject(cases[i].object, {tags[i]}).empty(), holds);
        }
    };
    expectParsedAnswers();
    // The comparison above would pass if both ways were wrong alike, so the answers are also held
    // against the table once, while each tag still has its own case's rule.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(!RVAutoTagHelper::autoTagsForObject(cases[i].object, {tags[i]}).empty(), cases[i].holds)
            << cases[i].what;

    // Each tag takes the next case's rule.
    for (size_t i = 0; i < cases.size(); ++i)
        tags[i]->setAutoFilter(*cases[(i + 1) % cases.size()].rule.asDictionary());
    // Tag i now has the rule of case i + 1, the last tag that of case 0, but is still asked about
    // object i. The table's `holds` no longer applies, so only the freshly parsed rule can say
    // what is right.
    expectParsedAnswers();
    // A rule taken away.
    tags[0]->setAutoFilter(std::nullopt);
    // The first tag has had a rule compiled by now, so this shows that the old one isn't used once
    // the tag has none.
    expectParsedAnswers();
    // Fields without file-kind groups.
    RVAutoTagHelper::setAutoTagsFile("/nonexistent/AutoTags.plist");
    // No tag has changed since the last check, only the field list. Rules whose sole condition is
    // a file kind stop building, so a compiled rule has to give way to a new list as well.
    expectParsedAnswers();
    // The list is put back before the new tags are made, so the last check runs with groups again.
    RVAutoTagHelper::setAutoTagsFile(kAutoTags);
    // Tags deleted and saved, new ones made with the first rules.
    for (const RVTag::Ptr& tag : tags)
        context->deleteObject(tag);
    ASSERT_TRUE(context->save());
    // The test lets go of the deleted tags before it makes new ones. The old tag i ended with
    // another rule than the new one starts with, so an answer carried over from old to new could
    // show as a difference.
    tags.clear();
    for (const RuleCase& c : cases) {
        tags.push_back(context->insertNewObject<RVTag>(RVTag::entityName));
        tags.back()->setAutoFilter(*c.rule.asDictionary());
    }
    expectParsedAnswers();
}

// Each rule is matched on the main thread for every new download: a stored rule holding more than a rule may (a
// longer text, more rows, a stored form too large to read) is refused where it is read, with a line in the log,
// and rules up to the bounds tag as ever.
TEST_F(AutoTagRuleTest, AStoredRuleOverTheBoundsIsRefusedWithALogLine)
{
    // Repeats one url row `count` times; with "Any" a single row that holds is enough.
    const auto rows = [](size_t count, const std::string& text) { return Array(count, row("url", "contain", text)); };
    // Exactly as long as a text may be, so this length is accepted and one more "n" is refused.
    const std::string longest(RuleBounds::longestText, 'n');
    struct Case {
        const char* name;
        Value rule;
        bool used;
    };
    // The pairs stand on both sides of each bound: the largest value that is used, then one step
    // beyond it. The overlong key sits in a row that is otherwise valid, so the bound covers keys
    // as well as values. 20 << 20 is 20971520 characters.
    const Case cases[] = {
        {"the longest text", rule("Any", rows(1, longest)), true},
        {"a text longer", rule("Any", rows(1, longest + "n")), false},
        {"a key longer",
         rule("Any",
              {Dictionary{{"compare_object", "url"}, {"compareType", "contain"}, {"value", "n"}, {longest + "n", 1}}}),
         false},
        {"the most rows", rule("Any", rows(RuleBounds::mostRows, "n")), true},
        {"a row more", rule("Any", rows(RuleBounds::mostRows + 1, "n")), false},
        {"a stored form of 20 MB", rule("Any", rows(1, std::string(20 << 20, 'n'))), false},
    };
    const TestSupport::TempDir dir("rules");
    std::unique_ptr<Platform::ObjectContext> context = TestSupport::openTaskStore(dir);
    ASSERT_TRUE(context);
    // The name holds one "n" more than the longest text, so even the refused text of that length
    // occurs in the url. An empty answer for it therefore comes from the refusal and not from a
    // text that wasn't found.
    const Dictionary object = download(longest + "n.zip", "zip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVTag::Ptr tag = context->insertNewObject<RVTag>(RVTag::entityName);
        // The log line names the tag, so the name has to be set before the rule is first read.
        tag->setName(c.name);
        tag->setAutoFilter(*c.rule.asDictionary());
        // Made anew for each case, just before the rule is used, so that a line from an earlier
        // case isn't counted.
        const AppTests::LogCapture log;
        EXPECT_EQ(RVAutoTagHelper::autoTagsForObject(object, {tag}).size(), c.used ? 1u : 0u);
        // Checks both directions: a refused rule must leave its line, and a rule within the bounds
        // must leave none.
        EXPECT_EQ(log.contains(std::string("The rule of the tag ") + c.name + " is not used"), !c.used);
    }
}

// Such rules give no value at all, which differs from a rule that evaluates to false.
TEST_F(AutoTagRuleTest, RulesWithoutAConditionToEvaluateAreNoRules)
{
    // The rows fail in different ways: an unknown field, an unknown group, an empty expression, a
    // condition without a value. An amount of 2^40 GB is 2^70 bytes and drops its row, unlike an
    // unknown unit, which counts as 0 bytes and keeps it.
    const Value rules[] = {
        Dictionary{},
        Dictionary{{"name", "Movie"}},
        rule("All", {}),
        rule("All", {row("nonsense", "is", "x")}),
        rule("All", {row("extensions", "is", "no such group")}),
        rule("All", {row("targetFileName", "matches", "")}),
        rule("All", {row("targetFileName", "today")}),
        rule("Any", {row("fileSize", "equals", amount(int64_t(1) << 40, "GB"))}), // beyond 64 bits
        Value("not a rule"),
    };
    for (const Value& r : rules)
        EXPECT_FALSE(AutoTagRule::fromDictionary(r, options()));
}

TEST_F(AutoTagRuleTest, RunawayExpressionsGiveUp)
{
    // The nested plus signs can split a run of "a" in very many ways, and each is tried when no
    // "b" or "c" follows.
    const auto built =
        AutoTagRule::fromDictionary(rule("All", {row("url", "matches", "(a+)+[bc]")}), options());
    ASSERT_TRUE(built);
    const auto start = std::chrono::steady_clock::now();
    // Without a limit this backtracks 2^40 times.
    EXPECT_FALSE(built->evaluate({{"url", std::string(40, 'a')}}));
    // A far longer text checks that the effort stays bounded whatever the length.
    EXPECT_FALSE(built->evaluate({{"url", std::string(20000, 'a')}}));
    // The two evaluations share the 2 seconds, since a rule is matched on the main thread.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Giving up doesn't spoil the rule: on "aaab" the group takes "aaa" and the class takes "b",
    // so the same object still matches.
    EXPECT_TRUE(built->evaluate({{"url", "aaab"}}));
}

// The expected texts fix the rule's written form exactly, down to spaces, brackets and escapes, so
// any change to that form must be made here too.
TEST(AutoTagRuleText, ShowsTheRuleInThePredicateLanguage)
{
    // Fields made by hand keep the texts independent of the list file and add a float field.
    // "clips" and its extensions are paired by position in enum and enum_objects.
    const Array fields{
        Dictionary{{"compare_object", "url"}, {"type", "string"}},
        Dictionary{{"compare_object", "fileSize"}, {"type", "number"}, {"subtype", "size"}},
        Dictionary{{"compare_object", "ratio"}, {"type", "number"}, {"subtype", "float"}},
        Dictionary{{"compare_object", "extensions"},
                   {"type", "enum"},
                   {"enum", Array{"clips"}},
                   {"enum_objects", Array{Value(Array{"avi", "mp4"})}},
                   {"objectClassKey", kArrayClass}},
    };
    struct Case {
        Value rule;
        std::string text;
    };
    // "Any" joins with || and "All" with &&, and a dropped row leaves no empty place between its
    // neighbours. Equality becomes a half-open range: 0 KB gives 0 up to 1024, and 1.23456 is cut
    // to 1.234 with 1.235 as the upper bound. Quotes and backslashes from the user's text are
    // escaped in the written form.
    const Case cases[] = {
        {rule("Any", {row("fileSize", "is less then", amount(5, "MB")), row("url", "contain", "abc")}),
         "(fileSize < 5242880) || (url CONTAINS[cd] \"abc\")"},
        {rule("Any", {row("url", "begin with", "a"), row("nonsense", "is", "x"), row("url", "end with", "z")}),
         "(url BEGINSWITH[cd] \"a\") || (url ENDSWITH[cd] \"z\")"},
        {rule("All", {row("fileSize", "equals", amount(0, "KB"))}), "(fileSize >= 0 AND 1024 > fileSize)"},
        {rule("All", {row("fileSize", "equals", amount(2, "MB"))}), "(fileSize >= 2097152 AND 3145728 > fileSize)"},
        {rule("All", {row("ratio", "equals", 1.23456)}), "(ratio >= 1.234 AND 1.235 > ratio)"},
        {rule("All", {row("extensions", "is", "clips"), row("extensions", "is not", "clips")}),
         "(ANY extensions IN {\"avi\", \"mp4\"}) && (NONE extensions IN {\"avi\", \"mp4\"})"},
        {rule("All", {row("url", "is", "*\"q\\*"), row("url", "matches", "a'b")}),
         "(url LIKE[cd] \"*\\\"q\\\\*\") && (url MATCHES \"a'b\")"},
    };
    for (const Case& c : cases) {
        const std::optional<AutoTagRule> built = AutoTagRule::fromDictionary(c.rule, fields);
        ASSERT_TRUE(built) << c.text;
        EXPECT_EQ(built->text(), c.text);
    }
    // Floats: the value is cut to thousandths, and the bounds hold on both sides.
    const auto ratio = AutoTagRule::fromDictionary(rule("All", {row("ratio", "equals", 1.23456)}), fields);
    // 1.2349 lies below the upper bound 1.235 and so counts as equal, although it is larger than
    // the 1.23456 asked for; 1.235 itself no longer does.
    EXPECT_TRUE(ratio->evaluate({{"ratio", 1.2349}}));
    EXPECT_FALSE(ratio->evaluate({{"ratio", 1.235}}));
}

TEST_F(AutoTagRuleTest, FieldsAndGroupsComeFromTheAutoTagsList)
{
    const Array& fields = options();
    // Stops the test on another count, because the checks below use fixed positions.
    ASSERT_EQ(fields.size(), 6u);
    // The order matters here: position 4 is taken as the size and position 5 as the kind of file.
    const char* keys[] = {"targetFileName", "commentRepresentation", "url", "referrer", "fileSize", "extensions"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(fields[i]["compare_object"], Value(keys[i]));
    EXPECT_EQ(fields[4]["subtype"], Value("size"));
    const Value& kind = fields[5];
    EXPECT_EQ(kind["subtype"], Value("doubleEnum"));
    EXPECT_EQ(kind["objectClassKey"], Value(kArrayClass));
    const Array groups = kind["enum"].toArray();
    // The three arrays run in parallel: a group's name, its shown name and its extensions share
    // one index, so their lengths must agree.
    EXPECT_EQ(kind["enumLoc"].toArray().size(), groups.size());
    ASSERT_EQ(kind["enum_objects"].toArray().size(), groups.size());

    // Every default rule names a group the list has, and the groups hold what a user would expect.
    for (const auto& [name, defaultRule] : RVAutoTagHelper::defaultAutoTags()) {
        // The group is the value of the rule's first condition; at(0) expects each default rule to
        // have one.
        const Value group = defaultRule["predicate"]["predicateItems"].toArray().at(0)["value"];
        EXPECT_NE(std::find(groups.begin(), groups.end(), group), groups.end()) << name;
        EXPECT_TRUE(RVAutoTagHelper::getExtensionsForTag(group.toString())) << name;
    }
    struct Case {
        const char* group;
        const char* extension;
    };
    // One typical extension for each group is enough to notice a group that was emptied or mixed
    // up with another.
    const Case expected[] = {{"video", "mkv"}, {"music", "mp3"}, {"images", "jpg"}, {"applications", "deb"},
                             {"archives", "zip"}, {"documents", "pdf"}};
    for (const Case& c : expected) {
        const std::optional<Array> extensions = RVAutoTagHelper::getExtensionsForTag(c.group);
        ASSERT_TRUE(extensions) << c.group;
        EXPECT_NE(std::find(extensions->begin(), extensions->end(), Value(c.extension)), extensions->end()) << c.group;
    }
    // An unknown group gives no value, not an empty list.
    EXPECT_FALSE(RVAutoTagHelper::getExtensionsForTag("no such group"));
}

// Without the file the fields themselves remain, still with the kind at position 5, but it has no
// groups, so a rule that names one has no condition left and isn't built.
TEST_F(AutoTagRuleTest, AMissingListLeavesTheKindWithoutGroups)
{
    RVAutoTagHelper::setAutoTagsFile("/nonexistent/AutoTags.plist");
    EXPECT_TRUE(options()[5]["enum"].toArray().empty());
    EXPECT_FALSE(RVAutoTagHelper::getExtensionsForTag("video"));
    EXPECT_FALSE(AutoTagRule::fromDictionary(rule("All", {row("extensions", "is", "video")}), options()));
}

} // namespace

namespace {

TEST_F(AutoTagRuleTest, TheProgramCarriesItsOwnListOfKinds)
{
    // The ":/" prefix is Qt's path into resources built into the program, so this works without a
    // file on disk and shows that the list is compiled in.
    RVAutoTagHelper::setAutoTagsFile(":/AutoTags.plist");
    EXPECT_TRUE(RVAutoTagHelper::getExtensionsForTag("video"));
}

} // namespace
