/*
 * Checks the tag rules of the new-download dialog without opening the dialog. The first tests feed
 * tables of plain lists and strings to functions that complete, filter and merge tag names and
 * build the object the tag rules are matched against. The later ones need stored tags: they add
 * them to a task store in a temporary folder, save, and then ask the tagger which folders deserve
 * an alert and which tags a URL or comment earns. Tags have to be saved and the tagger reset
 * before such a question is put.
 */
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"
#include "support/ui/UnwritableFolder.h"

#include "Model/Tags/KavoTagger.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/NewTaskTags.h"

#include <filesystem>

using namespace UiTest;
namespace fs = std::filesystem;
using Platform::Array;
using Platform::Dictionary;

namespace {

TEST(NewTaskTagsTest, CompletionsIgnoreCaseAndDiacriticsAndKeepOrder)
{
    // Only the start of a name counts, so "usic" finds nothing. Typing with or without the accent
    // finds both spellings, and they come back in this list's order, not sorted.
    const QStringList all{"Documents", "música", "Movies", "Music", "Mp3s"};
    const struct {
        QString typed;
        QStringList expected;
    } cases[] = {
        {"mus", {"música", "Music"}},
        {"mú", {"música", "Music"}},
        {"MUS", {"música", "Music"}},
        {"mo", {"Movies"}},
        {"usic", {}},
        {"x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(NewTaskTags::completions(all, c.typed), c.expected);
    }
}

TEST(NewTaskTagsTest, TokensToAddDropWhatTheFieldHas)
{
    // A proposed token is dropped when the field has an equal one at another position than index.
    // With Music and Work in the field, Work proposed at index 1 is that very token being edited
    // and stays; at index 0 it equals a different token and goes. Equal tokens within one proposal
    // count once. A fieldTag of 1 marks the dialog's own call, which passes everything through,
    // duplicates included.
    const struct {
        const char* name;
        QStringList current;
        QStringList proposed;
        int index;
        int fieldTag;
        QStringList expected;
    } cases[] = {
        {"already present", {"Music"}, {"Music"}, 1, 0, {}},
        {"two equal new", {"Music"}, {"Work", "Work"}, 1, 0, {"Work"}},
        {"new and present", {"Music"}, {"Music", "Work"}, 1, 0, {"Work"}},
        {"token edited in place", {"Music", "Work"}, {"Work"}, 1, 0, {"Work"}},
        {"equal token elsewhere", {"Music", "Work"}, {"Work"}, 0, 0, {}},
        {"index past the tokens", {"Work"}, {"Work"}, 5, 0, {}},
        {"set by the dialog", {"Music"}, {"Music", "Music"}, 1, 1, {"Music", "Music"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewTaskTags::tokensToAdd(c.current, c.proposed, c.index, c.fieldTag), c.expected);
    }
}

TEST(NewTaskTagsTest, DroppedTagsJoinTheFieldSorted)
{
    // The indexes in the rows point into this list: 2 and 3 are Delta and beta. Sorting ignores
    // case, otherwise beta would come after Delta and Gamma.
    const QStringList all{"Gamma", "alpha", "Delta", "beta"};
    const struct {
        const char* name;
        QStringList current;
        std::vector<int> indexes;
        QStringList expected;
    } cases[] = {
        {"added and sorted", {"Gamma"}, {2, 3}, {"beta", "Delta", "Gamma"}},
        {"already present", {"alpha", "Gamma"}, {0}, {"alpha", "Gamma"}},
        {"typed name that is no tag", {"Zed", "Gamma"}, {1}, {"alpha", "Gamma"}},
        {"index out of range", {"Delta"}, {9}, {"Delta"}},
    };
    // The result holds only names from the full list, so the typed Zed is lost with the drop. An
    // index past the end adds nothing and leaves the field as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewTaskTags::afterDrop(all, c.current, c.indexes), c.expected);
    }
}

TEST(NewTaskTagsTest, AutoTagObjectKeys)
{
    // Empty input leaves its key out instead of storing a blank, and without a path there is
    // neither a file name nor an extension. A file without an extension still gets a list, holding
    // one empty string. The extension is the part after the last dot in lower case, so x.tar.gz
    // gives gz, while the name keeps its case. The %20 is decoded in the file name but stays in
    // the url.
    const struct {
        const char* name;
        std::string url, referrer, comment;
        Dictionary expected;
    } cases[] = {
        {"full",
         "http://example.com/a/Clip.MKV",
         "http://ref.example/",
         "a note",
         {{"url", "http://example.com/a/Clip.MKV"},
          {"targetFileName", "Clip.MKV"},
          {"extensions", Array{"mkv"}},
          {"referrer", "http://ref.example/"},
          {"taskTypeValue", "0"},
          {"commentRepresentation", "a note"}}},
        {"blank and percent",
         "http://example.com/d/my file%20x.tar.gz",
         "",
         "",
         {{"url", "http://example.com/d/my file%20x.tar.gz"},
          {"targetFileName", "my file x.tar.gz"},
          {"extensions", Array{"gz"}},
          {"taskTypeValue", "0"}}},
        {"no extension",
         "ftp://example.com/notes",
         "",
         "",
         {{"url", "ftp://example.com/notes"},
          {"targetFileName", "notes"},
          {"extensions", Array{""}},
          {"taskTypeValue", "0"}}},
        {"no path", "http://example.com", "", "", {{"url", "http://example.com"}, {"taskTypeValue", "0"}}},
        {"no url", "", "", "c", {{"taskTypeValue", "0"}, {"commentRepresentation", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::Value(NewTaskTags::autoTagObject(c.url, c.referrer, c.comment)),
                  Platform::Value(c.expected));
    }
}

// A store with tags of our own, each with a folder given by the test.
class NewTaskTagsStoreTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        context = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(context);
        tagger = std::make_unique<KavoTagger>(fs::path(dir.pathOf("Downloads")));
        tagger->setManagedObjectContext(context.get());
    }

    // Neither saves nor makes the folder, so a test can name a path that doesn't exist and set
    // filters on the tag first. Call saved() once all tags are ready.
    RVTag::Ptr addTag(const std::string& name, const std::string& path)
    {
        RVTag::Ptr tag = context->insertNewObject<RVTag>(RVTag::entityName);
        tag->setName(name);
        tag->setPath(path);
        return tag;
    }

    // A failed assertion here leaves only this helper and the calling test runs on.
    void saved()
    {
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
        tagger->resetTags();
    }

    TestSupport::TempDir dir{"newtasktags"};
    std::unique_ptr<Platform::ObjectContext> context;
    std::unique_ptr<KavoTagger> tagger;
};

TEST_F(NewTaskTagsStoreTest, FolderAlertsForUnmountedAndUnwritableFolders)
{
    const std::string locked = dir.makeDir("locked");
    // Only the path is built; the folder must stay absent for the check at the end.
    const std::string missingHere = dir.pathOf("missing");
    // The first three lie under places where drives are mounted, so a missing folder there means
    // an alert. Medialike shares just the letters of /media, and Elsewhere is missing on an
    // ordinary path; neither gets one.
    addTag("Media", "/media/kavo-test-absent-volume/Films");
    addTag("RunMedia", "/run/media/kavo-test-user/absent/Music");
    addTag("Mnt", "/mnt/kavo-test-absent/x");
    addTag("Medialike", "/mediastore-kavo-test-absent/x");
    addTag("Elsewhere", missingHere);
    addTag("Locked", locked);
    addTag("Fine", dir.makeDir("fine"));
    saved();

    UnwritableFolder unwritable{locked};
    // Permissions don't hold back the root user, for one, and then there would be no unwritable
    // folder to alert about.
    if (!unwritable.ok())
        GTEST_SKIP() << "the folder cannot be made unwritable here";

    const QStringList names{"Media", "RunMedia", "Mnt", "Medialike", "Elsewhere", "Locked", "Fine", "NoSuchTag"};
    const std::vector<NewTaskTags::FolderAlert> alerts = NewTaskTags::tagFolderAlerts(*tagger, names);
    std::vector<std::string> keys;
    for (const NewTaskTags::FolderAlert& alert : alerts)
        keys.push_back(alert.messageKey);
    // Alerts follow the order of the names: Media, RunMedia and Mnt, then Locked. The unknown tag
    // is passed over.
    EXPECT_EQ(keys, (std::vector<std::string>{"msgFolderForTagNotFound", "msgFolderForTagNotFound",
                                              "msgFolderForTagNotFound", "msgDONTHavePermission"}));
    // Stops the test on a wrong count, since the lines below index up to 3.
    ASSERT_EQ(alerts.size(), 4u);
    EXPECT_EQ(alerts[0].informativeText, Localized::text("infoFolderForTagNotFound").toStdString());
    EXPECT_NE(alerts[3].informativeText.find("\"" + locked + "\""), std::string::npos) << alerts[3].informativeText;

    // Nothing is made: neither a tag nor a folder.
    EXPECT_FALSE(tagger->tagWithName("NoSuchTag", false));
    EXPECT_FALSE(fs::exists(missingHere));
}

TEST_F(NewTaskTagsStoreTest, AutoTagsByTheTagsRules)
{
    RVTag::Ptr work = addTag("Work", dir.makeDir("work"));
    // The compare_object names a key of the object built by autoTagObject, here the url, and the
    // tag is given when the value occurs in it.
    work->setAutoFilter(
        Dictionary{{"predicate", Dictionary{{"firstItem", "Any"},
                                            {"predicateItems", Array{Dictionary{{"compare_object", "url"},
                                                                                {"compareType", "contain"},
                                                                                {"value", "example.com"}}}}}}});
    RVTag::Ptr notes = addTag("Notes", dir.makeDir("notes"));
    notes->setAutoFilter(Dictionary{
        {"predicate", Dictionary{{"firstItem", "Any"},
                                 {"predicateItems", Array{Dictionary{{"compare_object", "commentRepresentation"},
                                                                     {"compareType", "contain"},
                                                                     {"value", "keep"}}}}}}});
    addTag("Plain", dir.makeDir("plain"));
    saved();

    // The first row matches although the host is in capitals. With both rules met, Notes comes
    // before Work even though Work was added first. Plain has no rule and appears in no row.
    const struct {
        const char* name;
        std::string url, comment;
        std::vector<std::string> expected;
    } cases[] = {
        {"url rule", "http://EXAMPLE.com/a.zip", "", {"Work"}},
        {"both rules", "http://example.com/a.zip", "keep this", {"Notes", "Work"}},
        {"none", "http://other.org/a.zip", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewTaskTags::autoTagsByUrl(*tagger, c.url, "", c.comment), c.expected);
    }
}

} // namespace
