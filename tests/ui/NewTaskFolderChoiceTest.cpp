// The dialog's folder pop-up on its own: what it offers, the chooser, the saved default and the tag folder that
// stands for the automatic item.
#include "UI/Intake/NewTaskFolderChoice.h"
#include "Model/Records/RVTag.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"

#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class NewTaskFolderChoiceTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // The recent folders live in the process-wide defaults, which outlast this fixture. They
        // are removed here against what earlier tests left, and again in TearDown() so that the
        // temporary paths do not reach later ones.
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey("RecentFolders");
        fs::create_directories(existing);
        // The dialog places the pop-up: here a plain window does.
        (new QVBoxLayout(&window))->addWidget(folders.list());
    }

    void TearDown() override
    {
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey("RecentFolders");
        UiFixture::TearDown();
    }

    // Widgets below need the application first.
    QApplication& app = UiTest::application();
    TestSupport::TempDir dir{"newtask-folders"};
    // Built from the temporary directory's path, so it has to be declared after it. SetUp()
    // creates this folder on disk, which is what sets it apart from the paths the tests only name.
    fs::path existing = fs::path(dir.path()) / "kept";
    QWidget window;
    NewTaskFolderChoice folders;
};

TEST_F(NewTaskFolderChoiceTest, TheMenuOffersTheAutomaticItemTheRecentFoldersThatExistAndTheAddItem)
{
    const fs::path gone = fs::path(dir.path()) / "gone";
    // The missing folder comes first in the stored list, so the menu has to pass over it and still
    // go on to the one that exists.
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Array{gone.string(), existing.string()},
                                                             "RecentFolders");
    folders.buildFoldersMenu();
    QComboBox& list = *folders.list();
    EXPECT_EQ(list.findData(QString::fromStdString(gone.string())), -1);
    const int kept = list.findData(QString::fromStdString(existing.string()));
    // Index 0 is the automatic item, so a recent folder has to come after it. The check also stops
    // the test on -1, before the index is used to read the item.
    ASSERT_GT(kept, 0);
    // The label is only the last part of the path, while the item's data and its tooltip hold the
    // full path. Lookups therefore go by data: two folders with the same last name would look
    // alike in the menu.
    EXPECT_EQ(list.itemText(kept), "kept");
    EXPECT_EQ(list.itemData(kept, Qt::ToolTipRole).toString().toStdString(), existing.string());
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_FALSE(folders.chosenFolder());
    // The last item opens the chooser.
    emit list.activated(list.count() - 1);
    EXPECT_EQ(fileDialogs.calls.size(), 1u);
}

TEST_F(NewTaskFolderChoiceTest, TheChooserKeepsAndSelectsTheChosenFolderAndCancellingGoesBackToAutomatic)
{
    folders.buildFoldersMenu();
    // Answers for the two chooser calls in turn: the first picks the folder, the second, without a
    // value, is a cancel.
    fileDialogs.script = {QString::fromStdString(existing.string()), std::nullopt};
    folders.addFolderAction();
    ASSERT_EQ(fileDialogs.calls.size(), 1u);
    // The folder choice was never handed a window, so the chooser's owner has to be found from the
    // place where the pop-up was laid out.
    EXPECT_EQ(fileDialogs.calls[0].window, &window);
    EXPECT_EQ(folders.chosenFolder(), existing.string());
    const Platform::Array recent = Platform::UserDefaults::standardUserDefaults().arrayForKey("RecentFolders");
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), Platform::Value(existing.string()));

    // The folder picked above is still selected here. Cancelling does not return to it but to
    // index 0, where chosenFolder() has no value.
    folders.addFolderAction();
    EXPECT_EQ(folders.list()->currentIndex(), 0);
    EXPECT_FALSE(folders.chosenFolder());
}

TEST_F(NewTaskFolderChoiceTest, TheSavedDefaultIsSelectedOnlyWhenTheMenuOffersIt)
{
    // No menu is built in this test, so this call is what puts the folder into the list, and the
    // findData() in the loop depends on it.
    folders.setFolder(existing.string());
    const struct {
        std::string saved;
        std::optional<std::string> chosen;
    } cases[] = {
        {existing.string(), existing.string()},
        {"", std::nullopt},
        {(fs::path(dir.path()) / "not-offered").string(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        // Each case starts with the folder selected. An empty or unoffered saved path then has to
        // move the selection back to the automatic item; leaving the list untouched would fail.
        folders.list()->setCurrentIndex(folders.list()->findData(QString::fromStdString(existing.string())));
        folders.selectSaved(c.saved);
        EXPECT_EQ(folders.chosenFolder(), c.chosen);
    }
}

TEST_F(NewTaskFolderChoiceTest, TheTagFolderIsTheEditedFirstTagsOrTheAddressesTagsOrTheDefaultTags)
{
    // Asked before a tagger is set: the answer is an empty text, not a failure.
    EXPECT_EQ(folders.tagFolderFor(false, {}, {}), "");
    const fs::path downloads = fs::path(dir.path()) / "Downloads";
    std::unique_ptr<Platform::ObjectContext> context = TestSupport::openTaskStore(dir);
    ASSERT_TRUE(context);
    KavoTagger tagger(downloads);
    tagger.setManagedObjectContext(context.get());
    for (const char* name : {"Music", "Video", "Other"}) {
        RVTag::Ptr tag = context->insertNewObject<RVTag>(RVTag::entityName);
        tag->setName(name);
        tag->setPath((downloads / name).string());
        // Marks the one tag that serves as the default when neither the field nor the address
        // decides.
        tag->setIsOther(std::string(name) == "Other");
    }
    std::string error;
    ASSERT_TRUE(context->save(&error)) << error;
    // The tags are read again only after the records are saved and the context is set, so the
    // tagger knows all three when the folder choice starts asking it.
    tagger.resetTags();
    folders.setTagger(&tagger);

    // The field's tags count only while editing, and then only the first: {"Video", "Music"} gives
    // the Video folder although the address says Music. When adding, "Video" in the field is
    // passed over both times, for the address's Music and, without one, for Other.
    const struct {
        const char* name;
        bool editing;
        QStringList tokens;
        std::vector<std::string> autoTags;
        const char* folder;
    } cases[] = {
        {"editing: the field's first tag", true, {"Video", "Music"}, {"Music"}, "Video"},
        {"editing, no tags: the address's", true, {}, {"Music"}, "Music"},
        {"adding: the address's tag, not the field's", false, {"Video"}, {"Music"}, "Music"},
        {"nothing decides: the default tag", false, {"Video"}, {}, "Other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folders.tagFolderFor(c.editing, c.tokens, c.autoTags), (downloads / c.folder).string());
    }
}

} // namespace
