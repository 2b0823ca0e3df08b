// The Tags pane over the running controller: what is edited there holds for the next download once the window
// has closed and the controller has taken up what it stored.
#include "MainWindowFixture.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Tags/KavoTagger.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/RVPredicateEditorFirstItem.h"
#include "UI/Preferences/RVPredicateEditorItem.h"
#include "UI/Preferences/TagsPrefControll.h"

#include <QtTest/QTest>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Adds to MainWindowFixture a reader for the tag names of a task. The test launches the
// controller, writes a rule for one tag through a TagsPrefControll, stores and announces the
// settings as a closing window would, then adds addresses and checks which of them got the tag and
// its folder.
class TagsPaneEndToEnd : public MainWindowTests::MainWindowFixture {
protected:
    static std::vector<std::string> tagNames(const RVTask& task)
    {
        std::vector<std::string> names;
        for (const RVTag::Ptr& tag : task.tags())
            names.push_back(tag->name().value_or(""));
        return names;
    }
};

TEST_F(TagsPaneEndToEnd, ARuleEditedInThePaneTagsTheNextMatchingAddress)
{
    ASSERT_NO_FATAL_FAILURE(launchWithWindow());
    KavoTagger* tagger = face().tagger();
    const std::string folder = home.pathOf("Reports");
    fs::create_directories(folder);
    const RVTag::Ptr reports = tagger->tagWithName("Reports");
    ASSERT_TRUE(reports);
    // The folder is set and saved before the pane exists, so the pane shows the finished tag and
    // the download checks below have a known folder to compare with.
    reports->setPath(folder);
    ASSERT_TRUE(tagger->save());

    PreferencesSeams seams;
    seams.tagger = tagger;
    TagsPrefControll pane(seams);
    pane.setupSettings(Platform::Dictionary(KavoSettingsSingleton::sharedSettingsDictionary()));
    pane.resize(620, pane.paneHeight());
    ASSERT_TRUE(UiTest::showActive(&pane));
    QTableView* table = pane.tagsTable();
    int row = 0;
    // The search stops at rowCount() when the tag is not listed, which the assertion after it
    // turns into a failure.
    while (row < table->model()->rowCount() && table->model()->index(row, 0).data().toString() != "Reports")
        ++row;
    ASSERT_LT(row, table->model()->rowCount());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
    ASSERT_EQ(pane.tag(), reports);

    // A new condition is on the file name and contains the text typed.
    QTest::mouseClick(pane.ruleEditor()->firstItem()->addRules(), Qt::LeftButton);
    ASSERT_EQ(pane.ruleEditor()->conditionItems().size(), 1u);
    QWidget* value = pane.ruleEditor()->conditionItems().front()->valueControls().at(0);
    QTest::keyClicks(value, "report");
    // Return ends the editing of the value, so the condition is complete before the settings are
    // stored.
    QTest::keyClick(value, Qt::Key_Return);

    // The order matters: the pane writes into the shared dictionary, the dictionary is saved, the
    // pane closes, and then preferencesEdited() has the controller take up the result.
    pane.storeSettings(KavoSettingsSingleton::sharedSettingsDictionary());
    KavoSettingsSingleton::save();
    pane.windowWillClose();
    preferencesEdited();

    // The typed text "report" occurs in quarterly-report.pdf but not in photo.jpg, so the first
    // address gets the tag and the second does not.
    const struct {
        const char* url;
        bool tagged;
    } cases[] = {
        {"http://127.0.0.1:9/files/quarterly-report.pdf", true},
        {"http://127.0.0.1:9/files/photo.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const RVUrl::Ptr task = add(c.url);
        ASSERT_TRUE(task);
        const std::vector<std::string> names = tagNames(*task);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Reports"), c.tagged ? 1 : 0);
        // A tagged download lands in the tag's folder (inside its package there).
        EXPECT_EQ(task->targetFile().starts_with(folder + "/"), c.tagged) << task->targetFile();
    }
}

} // namespace
