// Deleting tags and the tag table's notifications, which the application handles.
#include "TagsFixture.h"

#include "App/AppDelegate.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"

#include <algorithm>

namespace AppTests {
namespace {

using NameList = std::vector<std::string>;

class TagDialogs : public NewTaskDialogSide {
public:
    int resetTagsCalls = 0;
    void resetTags() override { ++resetTagsCalls; }
};

class TagTableTest : public TagsFixture {
protected:
    TagTableTest() { dialogs = DialogSides::of(*tagDialogs); }
    // The controller ends before the dialogs it was given.
    ~TagTableTest() override { endDelegate(); }

    std::shared_ptr<TagDialogs> tagDialogs = std::make_shared<TagDialogs>();
};

TEST_F(TagTableTest, DeletingTheSelectedTagsWaitsForTheUsersYes)
{
    struct Case {
        int answer;
        bool deleted;
    };
    for (const Case& c : {Case{PromptAnswer::secondButton, false}, Case{PromptAnswer::firstButton, true}}) {
        SCOPED_TRACE(c.answer);
        const RVTag::Ptr doomed = tag("doomed");
        const RVUrl::Ptr task = makeTask("file.bin", 9);
        task->addTagsObject(doomed);
        app->session().SaveTasks();
        app->viewState().setSelectedTags({doomed});
        app->rereadTags();
        prompt->asked.clear();
        prompt->answers = {PromptAnswer{c.answer, false}};
        const int resets = tagDialogs->resetTagsCalls;

        app->deleteTag();
        ASSERT_EQ(prompt->messageKeys(), NameList{"msgDeleteTag"});
        EXPECT_EQ(prompt->asked[0].buttonKeys, (NameList{"YesButton", "NoButton"}));
        EXPECT_EQ(app->tagger()->tagWithName("doomed", false) == nullptr, c.deleted);
        EXPECT_EQ(tagNames(*task), c.deleted ? NameList{defaultName()} : NameList{"doomed"});
        EXPECT_EQ(tagDialogs->resetTagsCalls - resets, c.deleted ? 1 : 0);
        const auto& tags = app->rvTags();
        EXPECT_EQ(std::find(tags.begin(), tags.end(), doomed) == tags.end(), c.deleted);

        app->viewState().setSelectedTags({});
        dropTask(task);
    }
}

// The answer the callers act on (false: they rebuild the list themselves) is whether the table's reload rebuilt it,
// as the real table does when the reload changes its selected tags; the table is asked to reload every time.
TEST_F(TagTableTest, TheTagTableReloadAnswersWhetherItRebuiltTheList)
{
    const RVTag::Ptr kept = tag("kept");
    VisibleTasks& visible = app->visibleTasks();
    const int reloads = tagWindows->tagTableReloads;
    struct Case {
        const char* reload;
        bool rebuilds;
    };
    for (const Case& c : {Case{"the same tags still selected", false}, Case{"the selected tags changed", true}}) {
        SCOPED_TRACE(c.reload);
        const QMetaObject::Connection table =
            QObject::connect(&visible, &VisibleTasks::tagsTableReloadRequested, &visible, [&] {
                if (c.rebuilds)
                    app->selectedTagsChanged({kept});
            });
        EXPECT_EQ(app->visibleTasks().reloadTagsTable(), c.rebuilds);
        QObject::disconnect(table);
    }
    EXPECT_EQ(tagWindows->tagTableReloads, reloads + 2);
}

TEST_F(TagTableTest, ATagMadeElsewhereReachesTheListWhenTheTagsAreReadAgain)
{
    // A tag made elsewhere (the preferences) reaches the list once the tags are read again.
    const auto made = app->managedObjectContext()->insertNewObject<RVTag>(RVTag::entityName);
    made->setName("made elsewhere");
    const auto listed = [&] {
        const auto& tags = app->rvTags();
        return std::find(tags.begin(), tags.end(), made) != tags.end();
    };
    ASSERT_FALSE(listed());
    const int reloads = tagWindows->tagTableReloads;
    app->reloadTags();
    EXPECT_TRUE(listed());
    EXPECT_EQ(tagWindows->tagTableReloads, reloads + 1);
}

} // namespace
} // namespace AppTests
