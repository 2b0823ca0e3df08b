// The dialog's tag field on its own: the tags the dialog sets, tags dropped from the tag panel and the names
// completion offers.
#include "UI/Intake/NewTaskTagField.h"
#include "Model/Records/RVTag.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Controls/TagDragData.h"

#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Runs the field against a real tagger over a task store in a temporary folder, with the tags
// Music and Video already saved.
class NewTaskTagFieldTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        context = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(context);
        tagger = std::make_unique<KavoTagger>(downloads);
        tagger->setManagedObjectContext(context.get());
        for (const char* name : {"Music", "Video"})
            addTag(name);
        // Given only once both tags are stored, so the field starts out knowing their names.
        tags.setTagger(tagger.get());
        (new QVBoxLayout(&window))->addWidget(tags.field());
    }

    // Saves the tag and then has the tagger drop the tags it holds, so the next question sees the
    // new one. The field itself is not told; a test calls reloadTags for that.
    void addTag(const std::string& name)
    {
        RVTag::Ptr tag = context->insertNewObject<RVTag>(RVTag::entityName);
        tag->setName(name);
        tag->setPath((downloads / name).string());
        fs::create_directories(downloads / name);
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
        tagger->resetTags();
    }

    // The tagger decides the order, so tests look the index up instead of assuming it. An unknown
    // name gives the size of the list, one past the last index.
    int indexOf(const std::string& name)
    {
        const std::vector<RVTag::Ptr>& all = tagger->allTags();
        return int(std::find_if(all.begin(), all.end(), [&](const RVTag::Ptr& t) { return t->name() == name; }) -
                   all.begin());
    }

    // What completion offers for the text typed into an empty field, sorted.
    QStringList offered(const QString& typed)
    {
        // Emptied first, so that the completion answers for the typed text alone.
        tags.field()->setValue({});
        tags.field()->setFocus();
        QTest::keyClicks(tags.field(), typed);
        auto* completer = tags.field()->findChild<QCompleter*>();
        // With no completer, or no popup in time, the result is an empty list, which fails the
        // caller's comparison.
        if (!completer || !UiTest::waitUntil([&] { return completer->popup()->isVisible(); }))
            return {};
        QStringList names;
        for (int row = 0; row < completer->popup()->model()->rowCount(); ++row)
            names << completer->popup()->model()->index(row, 0).data().toString();
        // Closed again, so the next call waits for its own popup and not for this one.
        completer->popup()->hide();
        names.sort();
        return names;
    }

    // Widgets below need the application first.
    QApplication& app = UiTest::application();
    // Each member leans on the ones above it: the store lies in the folder, the tagger reads the
    // store and the field asks the tagger. Destruction in reverse keeps that true to the end.
    TestSupport::TempDir dir{"newtask-tagfield"};
    fs::path downloads = fs::path(dir.path()) / "Downloads";
    std::unique_ptr<Platform::ObjectContext> context;
    std::unique_ptr<KavoTagger> tagger;
    QWidget window;
    NewTaskTagField tags;
};

TEST_F(NewTaskTagFieldTest, TheDialogsOwnTagsReplaceTheFieldsAndNoneLeaveIt)
{
    tags.setTags({"Video"});
    // An empty list leaves Video in place, while the next call puts Music in its stead and does
    // not append it.
    tags.addTags({});
    EXPECT_EQ(tags.getTags(), QStringList{"Video"});
    tags.addTags({"Music"});
    EXPECT_EQ(tags.getTags(), QStringList{"Music"});
    tags.resetTags();
    EXPECT_TRUE(tags.getTags().isEmpty());
}

TEST_F(NewTaskTagFieldTest, DroppedTagsJoinTheFieldSortedAndDataNamingNoTagIsRefused)
{
    tags.setTags({"Video", "NotATag"});
    // The rows share one field. The first drop adds Music and loses NotATag, which is no stored
    // tag; the refused drops after it must leave that result alone. Index 99 lies past the two
    // tags.
    const struct {
        const char* name;
        QByteArray data;
        bool taken;
        QStringList after;
    } cases[] = {
        {"a tag", TagDragData::encodeTagIndexes({indexOf("Music")}), true, {"Music", "Video"}},
        {"no tag's index", TagDragData::encodeTagIndexes({99}), false, {"Music", "Video"}},
        {"garbage", QByteArray("\x01\x02", 2), false, {"Music", "Video"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tags.dropTags(c.data), c.taken);
        EXPECT_EQ(tags.getTags(), c.after);
    }
}

TEST_F(NewTaskTagFieldTest, CompletionOffersTheTagNamesAndATagAddedSinceOnceReloaded)
{
    ASSERT_TRUE(UiTest::showActive(&window));
    EXPECT_EQ(offered("mu"), QStringList{"Music"});
    // Stored after the field took its names, so it can be offered only once they are reloaded.
    addTag("Mugs");
    tags.reloadTags();
    EXPECT_EQ(offered("mu"), (QStringList{"Mugs", "Music"}));
}

} // namespace
