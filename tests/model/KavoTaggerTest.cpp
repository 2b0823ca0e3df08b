/*
 * Runs the tagger, its tags and the rule matcher against a store and a temporary downloads folder,
 * and checks both the stored objects and the files on disk. The fixture supplies the shared
 * `context`, `tagger` and `downloads`, so what one step inserts or renames is what the next one
 * sees. Many tests call allTags() first, because that first fetch is what fills an empty store
 * with the default tags. reopen() marks the point after which values must come from the store
 * again, and the tests rely on it keeping pending inserts. Order matters within a test: later
 * expectations build on ratings, tags and file names left by earlier ones.
 */
#include "TagsFixture.h"

#include "Model/Tags/RuleBounds.h"
#include "Model/Tags/SystemTags.h"
#include "Platform/ExtendedAttributes.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace xattr = Platform::ExtendedAttributes;
using TagsTest::TagsFixture;

namespace {

using KavoTaggerTest = TagsFixture;

TEST_F(KavoTaggerTest, AnEmptyStoreGetsTheDefaultTagsOnce)
{
    // A folder of the English name, one of the shown name, and a link that leads nowhere.
    fs::create_directories(downloads / "movie");
    fs::create_directories(downloads / "Pictures");
    // The link's target does not exist, so following it finds no folder. Music is therefore
    // expected at `downloads` itself, while Movies takes the existing "movie" folder.
    fs::create_symlink(downloads / "gone", downloads / "music");
    const std::vector<RVTag::Ptr>& tags = tagger->allTags();
    // Comparing addresses shows that a second call answers with the same kept list, not a fresh
    // vector.
    EXPECT_EQ(&tagger->allTags(), &tags);

    struct Expected {
        const char* name;
        fs::path path;
        int64_t order;
        bool iTunes;
        bool isOther;
        bool hasRule;
    };
    // Made in the order of `order`, answered by name as every later fetch answers them.
    const Expected expected[] = {
        {"Applications", downloads, 0, false, false, true},
        {"Movies", downloads / "movie", 1, true, false, true},
        {"Music", downloads, 2, true, false, true},
        {"Other", downloads, 4, false, true, false},
        {"Pictures", downloads / "Pictures", 3, false, false, true},
    };
    // This must stop the test on a mismatch: the loop runs to tags.size() and would index past the
    // end of `expected` if there were more tags.
    ASSERT_EQ(tags.size(), std::size(expected));
    for (size_t i = 0; i < tags.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(tags[i]->name(), e.name);
        EXPECT_EQ(tags[i]->path(), e.path.string());
        EXPECT_EQ(tags[i]->order().toInt64(), e.order);
        EXPECT_EQ(tags[i]->iTunes().toBool(), e.iTunes);
        EXPECT_EQ(tags[i]->isOther().toBool(), e.isOther);
        EXPECT_EQ(tags[i]->autoFilter().has_value(), e.hasRule);
        EXPECT_EQ(tags[i]->ratingValue(), 0u);
    }
    // Index 3 is Other in name order, although its `order` value is 4.
    EXPECT_EQ(tagger->defaultTag(), tags[3]);
    EXPECT_FALSE(context->hasChanges()) << "the default tags are saved";

    // The names are copied out first because `tags` refers to a list held by the tagger, which may
    // not outlive reopen().
    const std::vector<std::string> made = names(tags);
    reopen();
    EXPECT_EQ(names(tagger->allTags()), made);
    EXPECT_EQ(tagger->defaultTag()->name(), "Other");
}

TEST_F(KavoTaggerTest, AStoreWithTagsOrWithoutAStoreGetsNoDefaultTags)
{
    // Inserted through the context, not the tagger, so the store already holds a tag when the
    // tagger first fetches. With one tag present no defaults are added, and without an Other tag
    // there is no default tag either.
    RVTag::Ptr own = context->insertNewObject<RVTag>(RVTag::entityName);
    own->setName("Work");
    reopen();
    EXPECT_EQ(names(tagger->allTags()), std::vector<std::string>{"Work"});
    EXPECT_EQ(tagger->defaultTag(), nullptr);

    // A tagger given only a folder has no store: lists come back empty and makers answer null. The
    // final count of 1 shows that none of these calls reached the fixture's store.
    KavoTagger unconnected(downloads);
    EXPECT_TRUE(unconnected.allTags().empty());
    EXPECT_EQ(unconnected.addTagWithName("x"), nullptr);
    EXPECT_EQ(unconnected.addNewTag(), nullptr);
    EXPECT_EQ(context->fetch(RVTag::entityName).size(), 1u);
}

TEST_F(KavoTaggerTest, TagsAreFoundMadeAndNamed)
{
    tagger->allTags();
    RVTag::Ptr beta = tagger->addTagWithName("Beta");
    RVTag::Ptr alpha = tagger->addTagWithName("alpha");
    ASSERT_TRUE(beta && alpha);
    // An exact duplicate is refused with null; the existing tag is not handed back.
    EXPECT_EQ(tagger->addTagWithName("Beta"), nullptr);
    EXPECT_EQ(names(tagger->allTags()),
              (std::vector<std::string>{"alpha", "Applications", "Beta", "Movies", "Music", "Other", "Pictures"}));
    // The defaults hold orders 0 to 4, so Beta takes 5 and alpha 6. The list above is by name
    // regardless of case, which puts alpha before Applications.
    EXPECT_EQ(alpha->order().toInt64(), 6);
    EXPECT_TRUE(alpha->iTunes().toBool());
    // The expected path is canonical, so the comparison also holds where the temporary folder is
    // reached through a symbolic link.
    EXPECT_EQ(alpha->path(), fs::canonical(downloads).string());
    EXPECT_FALSE(alpha->autoFilter());
    EXPECT_TRUE(alpha->isInserted()) << "made tags wait for the caller's save";

    // Passing false only looks the tag up. Leaving the argument out, as for "gamma" below, makes
    // the tag when it is missing. The lookup is case sensitive even though the sorting is not.
    EXPECT_EQ(tagger->tagWithName("alpha", false), alpha);
    EXPECT_EQ(tagger->tagWithName("ALPHA", false), nullptr);
    EXPECT_TRUE(tagger->tagsExistWithName("gamma").empty());
    RVTag::Ptr gamma = tagger->tagWithName("gamma");
    ASSERT_TRUE(gamma);
    EXPECT_EQ(tagger->tagsExistWithName("gamma"), std::vector<RVTag::Ptr>{gamma});

    // The sender is reported only when the call has to make the tag: "gamma" exists and leaves
    // `reported` empty, "delta" does not and adds "Extension".
    EXPECT_EQ(tagger->tagWithNameFromSender("gamma", "NewTask"), gamma);
    EXPECT_TRUE(reported.empty());
    RVTag::Ptr delta = tagger->tagWithNameFromSender("delta", "Extension");
    EXPECT_EQ(delta->name(), "delta");
    EXPECT_EQ(reported, std::vector<std::string>{"Extension"});

    // Both names are taken beforehand, so addNewTag() has to count on to 2. The trailing space
    // belongs to the first name.
    tagger->addTagWithName("New tag ");
    tagger->addTagWithName("New tag 1");
    RVTag::Ptr fresh = tagger->addNewTag();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->name(), "New tag 2");
    EXPECT_TRUE(fresh->isNew());
}

TEST_F(KavoTaggerTest, TagsAreSortedByNameByPositionOrByRating)
{
    // One tag comes from the store and three are added after reopen(), so the sorting has to merge
    // fetched and pending tags. The stored tag also keeps the defaults from being made, which
    // leaves exactly four names.
    RVTag::Ptr stored = context->insertNewObject<RVTag>(RVTag::entityName);
    stored->setName("beta");
    stored->setOrder(0);
    stored->setPosition(2);
    stored->setRatingValue(5);
    reopen();
    struct Made {
        const char* name;
        int64_t position;
        uint32_t rating;
    };
    for (const Made& m : {Made{"gamma", 1, 7}, Made{"\u00C9mile", 0, 5}, Made{"Alpha", 1, 0}}) {
        RVTag::Ptr tag = tagger->addTagWithName(m.name);
        tag->setPosition(m.position);
        tag->setRatingValue(m.rating);
    }
    // The kept list takes each new tag at the place a fetch gives it.
    const std::vector<std::string> byName = {"Alpha", "beta", "gamma", "\u00C9mile"};
    // Case is ignored, but the accented letter is not treated as a plain E, so it lands after
    // gamma.
    EXPECT_EQ(names(tagger->allTags()), byName);

    struct Case {
        int type;
        std::vector<std::string> expected;
    };
    // Ties show the second key at work. By position, gamma and Alpha both have 1 and gamma was
    // made first. By rating, beta and the accented name both have 5 and beta has order 0.
    const Case cases[] = {
        {1, byName},
        {2, {"\u00C9mile", "gamma", "Alpha", "beta"}}, // position, then order
        {3, {"gamma", "beta", "\u00C9mile", "Alpha"}}, // rating descending, then order
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(context->fetch<RVTag>(RVTag::entityName, {}, KavoTagger::sortDiscriptorByType(c.type))),
                  c.expected)
            << "type " << c.type;
}

TEST_F(KavoTaggerTest, RatingsAndTheMediaLibraryOption)
{
    tagger->allTags();
    RVTag::Ptr music = tagger->tagWithName("Music", false);
    tagger->incRatingForTag(music);
    tagger->incRatingForTag(music);
    tagger->decRatingForTag(music);
    EXPECT_EQ(music->ratingValue(), 1u);
    // The rating goes 1, 0 and then stays at 0. It is unsigned, so a decrement without a floor
    // would wrap to a huge number and put the tag first when sorting by rating.
    tagger->decRatingForTag(music);
    tagger->decRatingForTag(music);
    EXPECT_EQ(music->ratingValue(), 0u);

    RVTag::Ptr uploads = tagger->addTagWithName("My uploads");
    ASSERT_TRUE(uploads->iTunes().toBool());
    // This call does more than list: it also clears the media library flag on "My uploads", which
    // was true just before. Movies and Music are left out, so the flag alone does not decide who
    // is listed.
    EXPECT_EQ(names(tagger->allNotITunesTags()), (std::vector<std::string>{"Applications", "My uploads", "Other", "Pictures"}));
    EXPECT_FALSE(uploads->iTunes().toBool());
}

TEST_F(KavoTaggerTest, RemovingATagMovesItsTasksToTheDefaultTag)
{
    tagger->allTags();
    ASSERT_TRUE(tagger->defaultTag());
    // The default tag takes over tasks that lose their last tag, so removing it is refused.
    EXPECT_FALSE(tagger->removeTag(tagger->defaultTag()));
    RVTag::Ptr movies = tagger->tagWithName("Movies", false);
    RVTag::Ptr music = tagger->tagWithName("Music", false);
    RVUrl::Ptr alone = finishedTask(downloads / "clip.mkv");
    RVUrl::Ptr both = finishedTask(downloads / "song.mp4");
    alone->addTagsObject(movies);
    both->addTagsObject(movies);
    both->addTagsObject(music);
    // Not every file system stores user attributes. The result is remembered so that the attribute
    // checks below run only where they can succeed. "Favourite" stands for a tag the user set on
    // the file.
    const bool attributes = xattr::setFileTags(alone->targetFile(), {"Movies", "Favourite"}) == xattr::Status::Done;
    // Saving here leaves the context without changes, so the hasChanges() check after the removal
    // shows that removeTag() saves its own work.
    ASSERT_TRUE(tagger->save());

    ASSERT_TRUE(tagger->removeTag(movies));
    EXPECT_FALSE(context->hasChanges());
    // A task whose only tag goes gets Other; a task that still has Music does not.
    EXPECT_EQ(names(alone->tags()), std::vector<std::string>{"Other"});
    EXPECT_EQ(names(both->tags()), std::vector<std::string>{"Music"});
    EXPECT_EQ(names(tagger->allTags()), (std::vector<std::string>{"Applications", "Music", "Other", "Pictures"}));
    if (attributes) {
        // The file's attributes follow the task: Movies is dropped, the user's Favourite stays and
        // Other is appended.
        EXPECT_EQ(xattr::fileTags(alone->targetFile()), (std::vector<std::string>{"Favourite", "Other"}));
        EXPECT_EQ(xattr::fileTags(both->targetFile()), std::vector<std::string>{"Music"});
    }
    reopen();
    EXPECT_TRUE(tagger->tagsExistWithName("Movies").empty());
}

TEST(SystemTags, OurTagsGiveWayAndTheUsersStay)
{
    TestSupport::TempDir dir{"systemtags"};
    const fs::path file = dir.pathOf("clip.mkv");
    std::ofstream(file) << "x";
    // A trial write finds out whether attributes work here; each case below overwrites it with its
    // own starting tags.
    if (xattr::setFileTags(file, {"probe"}) != xattr::Status::Done)
        GTEST_SKIP() << "no user attributes on " << dir.path();

    const std::vector<std::string> ours = {"Movies", "Music", "Films, old"};
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> names;
        std::vector<std::string> after;
    };
    // Each case drops the names listed in `ours`, keeps the rest in place and appends the new
    // names. A comma in a tag name is matched as a space: "Films, old" appears on the file as
    // "Films  old" with two spaces, and is still recognised and replaced.
    const Case cases[] = {
        {"none yet", {}, {"Movies", "Music"}, {"Movies", "Music"}},
        {"ours replaced, the user's kept", {"Movies", "Red", "Music"}, {"Music"}, {"Red", "Music"}},
        {"a name with a comma is ours too", {"Films  old", "Red"}, {"Movies"}, {"Red", "Movies"}},
        {"no names left", {"Movies"}, {}, {}},
    };
    for (const Case& c : cases) {
        xattr::setFileTags(file, c.before);
        updateSystemTags(c.names, ours, file);
        EXPECT_EQ(xattr::fileTags(file), c.after) << c.what;
    }
    // Nothing is there: nothing is made.
    updateSystemTags({"Movies"}, ours, dir.pathOf("missing"));
    EXPECT_FALSE(fs::exists(dir.pathOf("missing")));
}

TEST_F(KavoTaggerTest, MissingTagFoldersAreMadeAgainOrFallBackToDownloads)
{
    tagger->allTags();
    RVTag::Ptr made = tagger->addTagWithName("Made");
    // Only the last folder is missing here, so it is made again and the path kept. The path of
    // Lost has missing parents too, so that tag falls back to `downloads`.
    made->setPath((downloads / "made").string());
    RVTag::Ptr lost = tagger->addTagWithName("Lost");
    lost->setPath((downloads / "no/such/place").string());
    tagger->validateTags();
    EXPECT_TRUE(fs::is_directory(downloads / "made"));
    EXPECT_EQ(made->path(), (downloads / "made").string());
    EXPECT_EQ(lost->path(), downloads.string());
}

TEST_F(KavoTaggerTest, NewDownloadsGetTheTagsWhoseRulesHold)
{
    // A copy, so it keeps the five defaults while later additions change the tagger's own list.
    const std::vector<RVTag::Ptr> tags = tagger->allTags();
    const auto download = [](const std::string& name, const std::string& extension) {
        return Platform::Dictionary{{"url", "http://example.com/" + name},
                                    {"targetFileName", name},
                                    {"extensions", Platform::Array{extension}},
                                    {"taskTypeValue", "0"}};
    };
    EXPECT_EQ(names(RVAutoTagHelper::autoTagsForObject(download("Clip.MKV", "mkv"), tags)),
              std::vector<std::string>{"Movies"});
    EXPECT_EQ(names(RVAutoTagHelper::autoTagsForObject(download("setup.deb", "deb"), tags)),
              std::vector<std::string>{"Applications"});
    // Without an extension no default rule holds, and the matcher does not fall back to Other by
    // itself.
    EXPECT_TRUE(RVAutoTagHelper::autoTagsForObject(download("notes", ""), tags).empty());

    // A tag's own rule, stored and read back; tags without a rule never match.
    RVTag::Ptr work = tagger->addTagWithName("Work");
    // The value is in capitals while the address has "example.com", so the match has to ignore
    // case. After reopen() two rules hold for the same file, and both tags are given.
    work->setAutoFilter(Platform::Dictionary{
        {"predicate", Platform::Dictionary{{"firstItem", "Any"},
                                           {"predicateItems",
                                            Platform::Array{Platform::Dictionary{{"compare_object", "url"},
                                                                                 {"compareType", "contain"},
                                                                                 {"value", "EXAMPLE.com"}}}}}}});
    reopen();
    EXPECT_EQ(names(RVAutoTagHelper::autoTagsForObject(download("Clip.mkv", "mkv"), tagger->allTags())),
              (std::vector<std::string>{"Movies", "Work"}));
}

// What changes the rules compiles them a step at a time, a rule a step when the time is up, each as it stands at
// that step; a download before the step meets the changed rule all the same.
TEST_F(KavoTaggerTest, RulesAreCompiledARuleAStepAndADownloadMeetsThemAsTheyStand)
{
    const auto urlRule = [](const std::string& text) {
        return Platform::Dictionary{
            {"predicate",
             Platform::Dictionary{
                 {"firstItem", "Any"},
                 {"predicateItems", Platform::Array{Platform::Dictionary{
                                        {"compare_object", "url"}, {"compareType", "contain"}, {"value", text}}}}}}};
    };
    const Platform::Dictionary download{{"url", "http://example.com/invoice-7.pdf"},
                                        {"targetFileName", "invoice-7.pdf"},
                                        {"extensions", Platform::Array{"pdf"}},
                                        {"taskTypeValue", "0"}};
    std::vector<RVTag::Ptr> tags;
    for (const char* name : {"One", "Two", "Three"}) {
        tags.push_back(tagger->addTagWithName(name));
        tags.back()->setAutoFilter(urlRule("invoice"));
    }
    // A deadline that has already passed, so each compileRules() call handles one rule and
    // returns.
    const auto gone = std::chrono::steady_clock::time_point::min();
    // Asks about each tag alone, because areRulesCompiled() on the full list could not tell how
    // many are ready.
    const auto compiledCount = [&] {
        return std::count_if(tags.begin(), tags.end(),
                             [](const RVTag::Ptr& tag) { return RVAutoTagHelper::areRulesCompiled({tag}); });
    };
    for (size_t step = 1; step <= tags.size(); ++step) {
        SCOPED_TRACE(step);
        // With three tags the calls answer false, false, true, while the count goes 1, 2, 3: true
        // means that nothing is left to compile.
        EXPECT_EQ(RVAutoTagHelper::compileRules(tags, gone), step == tags.size());
        EXPECT_EQ(size_t(compiledCount()), step);
    }

    struct Change {
        const char* name;
        std::function<void()> apply;
        std::vector<std::string> tagged;
    };
    // Each change touches only the second tag, so One and Three must match throughout. After two
    // edits the last one counts: "invoice-7" is in the address, "receipt" is not. The last case is
    // one character over RuleBounds::longestText.
    const Change changes[] = {
        {"a rule edited not to hold", [&] { tags[1]->setAutoFilter(urlRule("receipt")); }, {"One", "Three"}},
        {"a rule edited twice",
         [&] {
             tags[1]->setAutoFilter(urlRule("receipt"));
             tags[1]->setAutoFilter(urlRule("invoice-7"));
         },
         {"One", "Two", "Three"}},
        {"a rule cleared", [&] { tags[1]->setAutoFilter(std::nullopt); }, {"One", "Three"}},
        {"a rule stored over its bounds",
         [&] { tags[1]->setAutoFilter(urlRule(std::string(RuleBounds::longestText + 1, 'i'))); },
         {"One", "Three"}},
    };
    // Each change is tried both ways: met by a download while still uncompiled, and compiled by a
    // step beforehand. The resulting tags must be the same.
    for (const bool compiledFirst : {false, true}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + (compiledFirst ? ", compiled first" : ", met first"));
            // Puts back the matching rule so that cases do not affect each other. One step is
            // enough, since the other two tags are still compiled.
            tags[1]->setAutoFilter(urlRule("invoice"));
            ASSERT_TRUE(RVAutoTagHelper::compileRules(tags, gone));
            change.apply();
            // Changing a rule makes only that tag uncompiled, even when the rule was cleared.
            EXPECT_EQ(compiledCount(), 2);
            if (compiledFirst) {
                EXPECT_TRUE(RVAutoTagHelper::compileRules(tags, gone));
            }
            EXPECT_EQ(names(RVAutoTagHelper::autoTagsForObject(download, tags)), change.tagged);
            // In the "met first" runs no step came between, so the matching itself must have
            // compiled the changed rule.
            EXPECT_TRUE(RVAutoTagHelper::areRulesCompiled(tags));
        }
    }
}

TEST_F(KavoTaggerTest, FinishedFilesFollowTheirTags)
{
    tagger->allTags();
    RVTag::Ptr movies = tagger->tagWithName("Movies", false);
    RVTag::Ptr archive = tagger->addTagWithName("Archive");
    // This folder lies outside `downloads`, and the flag set below lets the test see
    // addCompletedTask() clear it.
    archive->setPath((fs::path(dir.path()) / "archive/films").string());
    archive->setIsFolderInvalid(true);
    movies->setPath((downloads / "movies").string());
    RVUrl::Ptr task = finishedTask(downloads / "movies/clip.mkv");
    task->addTagsObject(movies);

    // The only copy with no other tag cannot go.
    EXPECT_FALSE(movies->removeCompletedTask(task));
    EXPECT_EQ(names(task->tags()), std::vector<std::string>{"Movies"});

    archive->addCompletedTask(task);
    EXPECT_FALSE(archive->isFolderInvalid());
    EXPECT_EQ(archive->ratingValue(), 1u);
    EXPECT_EQ(names(task->tags()), (std::vector<std::string>{"Movies", "Archive"}));
    const fs::path archived = fs::path(dir.path()) / "archive/films/clip.mkv";
    // equivalent() holds only when both paths lead to the same file, so a separate copy with equal
    // bytes would fail here.
    EXPECT_TRUE(fs::equivalent(archived, downloads / "movies/clip.mkv"));

    // A second name elsewhere: the file stays and the task follows the second name.
    ASSERT_TRUE(movies->removeCompletedTask(task));
    EXPECT_EQ(task->targetFilePath(), archived.string());
    EXPECT_EQ(movies->ratingValue(), 0u);
    EXPECT_EQ(names(task->tags()), std::vector<std::string>{"Archive"});

    // Tagged again, then the archive's name is the only one: leaving the archive moves the file.
    movies->addCompletedTask(task);
    EXPECT_EQ(movies->ratingValue(), 1u);
    // Deletes one of the file's two names; the bytes stay reachable through the archive's name.
    // Leaving the archive must then carry the file back to the folder of Movies, the one remaining
    // tag.
    fs::remove(downloads / "movies/clip.mkv");
    ASSERT_TRUE(archive->removeCompletedTask(task));
    EXPECT_EQ(names(task->tags()), std::vector<std::string>{"Movies"});
    EXPECT_EQ(task->targetFilePath(), (downloads / "movies/clip.mkv").string());
    EXPECT_TRUE(fs::is_regular_file(downloads / "movies/clip.mkv"));
    EXPECT_FALSE(fs::exists(archived));
}

TEST_F(KavoTaggerTest, AFileThatMovesKeepsItsNameExactly)
{
    tagger->allTags();
    RVTag::Ptr first = tagger->addTagWithName("First");
    // Both folder names contain a literal percent sign. Decoding "100%25" as an escape would turn
    // it into "100%", a different folder.
    first->setPath((downloads / "50% off").string());
    RVTag::Ptr second = tagger->addTagWithName("Second");
    second->setPath((downloads / "100%25").string());
    // Stored decoded once: the file's real name has "%41" in it. The second folder's name has "%25".
    RVUrl::Ptr task = finishedTask(downloads / "50% off/x%2541.mkv");
    // One decoding turns "x%2541.mkv" into "x%41.mkv", because "%25" stands for a percent sign. A
    // second one would give "xA.mkv".
    ASSERT_EQ(task->targetFilePath(), (downloads / "50% off/x%41.mkv").string());
    std::ofstream(*task->targetFilePath()) << "bytes";
    task->addTagsObject(first);
    task->addTagsObject(second);

    // Leaving First moves the file to Second's folder. Any extra decoding on the way would show up
    // in the folder name or the file name checked next.
    ASSERT_TRUE(first->removeCompletedTask(task));
    EXPECT_EQ(task->targetFilePath(), (downloads / "100%25/x%41.mkv").string());
    EXPECT_TRUE(fs::is_regular_file(*task->targetFilePath()));
}

} // namespace
