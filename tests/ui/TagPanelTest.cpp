/*
 * Tests the tag panel against a tag manager and an object store kept in a temporary directory,
 * with the fixture acting as the panel's face. Tests make tasks and tags directly in the store and
 * call reloadTagsTable to have the rows follow. Selections pass through the face into the tag
 * manager, while the panel's reports are collected in a list, so a test can compare the table, the
 * manager and what was reported. Drags are sent as Qt events to the table's viewport, carrying
 * task ids as a property list that the panel resolves through the fixture's task map.
 */
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include "App/Seams/TagPanelFace.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/TagDragData.h"
#include "UI/MainWindow/TagPanel/KavoTagView.h"
#include "UI/MainWindow/TagPanel/TagListModel.h"
#include "UI/MainWindow/TagPanel/TagPanel.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragMoveEvent>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QSplitter>

#include <fstream>
#include <map>
#include <sys/stat.h>

using namespace UiTest;
namespace fs = std::filesystem;

namespace {

// A value that has no property list form gives empty bytes instead of an error.
QByteArray plistOf(const Platform::Value& value)
{
    return QByteArray::fromStdString(Platform::propertyListXML(value).value_or(""));
}

// Ids are widened to 64-bit integers on the way in, so {1, 99} becomes a list of two integers.
QByteArray uidList(const std::vector<uint32_t>& uids)
{
    Platform::Array list;
    for (uint32_t uid : uids)
        list.emplace_back(uint64_t(uid));
    return plistOf(Platform::Value(std::move(list)));
}

// Device and inode together identify a file, so a link to it matches while a copy with equal bytes
// does not. A path that is missing makes stat fail, and the answer is false.
bool sameFile(const fs::path& a, const fs::path& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A store with the tags Alpha, Beta and Gamma (each with a folder of its own), tasks made on demand, and a panel
// whose face is the fixture, which records what the panel asks.
class TagPanelTest : public UiFixture, public TagPanelFace {
protected:
    std::vector<RVTag::Ptr> allTags() const override { return tagger->allTags(); }
    std::vector<RVTag::Ptr> selectedTags() const override { return tagger->selectedTags(); }
    void selectTags(const std::vector<RVTag::Ptr>& selected) override { tagger->setSelectedTags(selected); }
    // Only this call is recorded. selectTags changes the manager without a trace in the list,
    // which lets a test see that the selection moved before it was reported.
    void selectedTagsChanged(const std::vector<RVTag::Ptr>& selected) override { reported.push_back(selected); }
    // Null for an id that is not in the map, which is how a test plays a task that disappeared
    // during a drag.
    RVTask::Ptr taskWithUid(uint32_t uid) const override
    {
        const auto found = tasks.find(uid);
        return found == tasks.end() ? nullptr : found->second;
    }
    std::vector<uint32_t> selectedTaskUids() const override { return taskSelection; }

    // The stored visibility is removed before a panel exists, because user defaults outlive a test
    // and one that hid the panel would otherwise affect the next. The tags are saved before
    // resetTags has the manager take them up, and the count check ends the setup if it did not
    // find all three.
    void SetUp() override
    {
        UiFixture::SetUp();
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(TagPanel::visibleKey);
        context = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(context);
        tagger = std::make_unique<KavoTagger>(downloads);
        tagger->setManagedObjectContext(context.get());
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            RVTag::Ptr tag = context->insertNewObject<RVTag>(RVTag::entityName);
            tag->setName(name);
            tag->setPath((downloads / name).string());
            // Read before the push, so the orders are 0, 1 and 2. Row numbers therefore match
            // indexes into the tags list until a test resorts or removes one.
            tag->setOrder(int64_t(tags.size()));
            tags.push_back(tag);
        }
        std::string error;
        ASSERT_TRUE(context->save(&error)) << error;
        tagger->resetTags();
        ASSERT_EQ(tagger->allTags().size(), 3u);
        host = std::make_unique<QWidget>();
        panel = makePanel();
    }

    std::unique_ptr<TagPanel> makePanel()
    {
        // Within a window, as in the program.
        auto made = std::make_unique<TagPanel>(
            *this, [this] { ++taskDeselections; }, host.get());
        made->resize(180, 300);
        return made;
    }

    // Puts the task in the store and in the map the face looks in. Using an id again replaces the
    // map entry only; the earlier record stays in the store with its tags.
    RVUrl::Ptr task(uint32_t uid, int state = TaskState::suspended)
    {
        RVUrl::Ptr made = context->insertNewObject<RVUrl>(RVUrl::entityName);
        made->setUid(uid);
        made->setStateValue(state);
        tasks[uid] = made;
        return made;
    }

    // Writes an actual file at the target path, since a drop on a tag can only link something that
    // exists on disk.
    RVUrl::Ptr finishedTask(uint32_t uid, const std::string& name)
    {
        const fs::path file = downloads / name;
        fs::create_directories(downloads);
        std::ofstream(file) << "finished bytes";
        RVUrl::Ptr made = task(uid, TaskState::finished);
        made->setTargetFilePath(file.string());
        return made;
    }

    static std::vector<std::string> names(const std::vector<RVTag::Ptr>& list)
    {
        std::vector<std::string> result;
        for (const RVTag::Ptr& tag : list)
            result.push_back(tag->name().value_or(""));
        return result;
    }

    // Sorted, so that comparisons don't depend on the order in which a task hands out its tags.
    std::vector<std::string> tagNamesOf(const RVTask::Ptr& of)
    {
        std::vector<std::string> result = names(of->tags());
        std::sort(result.begin(), result.end());
        return result;
    }

    // In viewport coordinates, which is why mouse and drag events built from it go to the viewport
    // and not to the table.
    QPoint rowCentre(int row) const { return panel->table()->visualRect(panel->model()->index(row)).center(); }

    // The rows are gathered first and applied in one ClearAndSelect. Selecting them one by one
    // would change the selection several times, and the tests count one report for {0, 2}.
    void selectRows(const std::vector<int>& rows)
    {
        QItemSelection selection;
        for (int row : rows)
            selection.select(panel->model()->index(row), panel->model()->index(row));
        panel->table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    // A drag over the table at `pos`, dropped there; answers whether the table took it.
    bool dragAndDrop(const QMimeData& data, QPoint pos)
    {
        // Each step is sent only if the one before was accepted, as in a drag by hand. A refusal
        // at the enter or the move ends it, and the drop never reaches the table.
        QWidget* viewport = panel->table()->viewport();
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }

    TestSupport::TempDir dir{"tagpanel"};
    const fs::path downloads = fs::path(dir.path()) / "Downloads";
    std::unique_ptr<Platform::ObjectContext> context;
    // Holds a plain pointer to the context, so it is declared after it: members are destroyed in
    // reverse order, and the manager and the records below go before the store they belong to.
    std::unique_ptr<KavoTagger> tagger;
    std::vector<RVTag::Ptr> tags;
    std::map<uint32_t, RVTask::Ptr> tasks;
    std::vector<uint32_t> taskSelection;
    // One entry for each report, in order. An empty entry is a report that no tag is selected,
    // which is different from no report at all.
    std::vector<std::vector<RVTag::Ptr>> reported;
    int taskDeselections = 0;
    // Declared before the panel so that it is destroyed after it. As the panel's parent it would
    // otherwise delete the panel first, and the unique_ptr would delete it again.
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TagPanel> panel;
};

TEST_F(TagPanelTest, RowsShowNameAndCountWithoutDeletedOrHiddenTasks)
{
    // Task 2 drops out as deleted and task 3 as hidden, which leaves 1, 4 and 5 for Alpha's "(3)".
    // A hidden flag that was never set counts as not hidden.
    const struct {
        uint32_t uid;
        bool deleted;
        std::optional<bool> hidden;
    } alphaTasks[] = {{1, false, std::nullopt}, {2, true, false}, {3, false, true}, {4, false, false}, {5, false, {}}};
    for (const auto& t : alphaTasks) {
        RVUrl::Ptr made = task(t.uid);
        made->setIsDeletedTaskValue(t.deleted);
        if (t.hidden)
            made->setIsHiddenTask(*t.hidden);
        made->addTagsObject(tags[0]);
    }
    task(6)->addTagsObject(tags[1]);
    panel->reloadTagsTable();

    const struct {
        const char* name;
        const char* count;
    } expected[] = {{"Alpha", "(3)"}, {"Beta", "(1)"}, {"Gamma", "(0)"}};
    ASSERT_EQ(panel->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(expected[row].name);
        const KavoTagView* view = panel->rowView(row);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->name(), expected[row].name);
        EXPECT_EQ(view->countText(), expected[row].count);
        EXPECT_EQ(panel->table()->visualRect(panel->model()->index(row)).height(), KavoTagView::rowHeight);
    }
}

TEST_F(TagPanelTest, RowTextColourFollowsHighlightThenSelection)
{
    const QPalette palette = application().palette();
    // The case with both flags set decides the precedence: highlight gives white even on a
    // selected row.
    const struct {
        bool selected, highlight;
        QColor expected;
    } cases[] = {
        {false, false, palette.color(QPalette::Text)},
        {true, false, QColor(17, 140, 251)},
        {true, true, Qt::white},
        {false, true, Qt::white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << " highlight " << c.highlight);
        KavoTagView view;
        view.isSelected = c.selected;
        view.isHighlight = c.highlight;
        EXPECT_EQ(view.textColor(palette), c.expected);
    }
}

TEST_F(TagPanelTest, SelectionIsMirroredAndReportedOnceTheMouseComesUp)
{
    selectRows({0, 2});
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(names(reported.back()), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(names(tagger->selectedTags()), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_TRUE(panel->rowView(0)->isSelected);
    EXPECT_FALSE(panel->rowView(1)->isSelected);

    // While the button is down the task list's selection is cleared and the tags follow; the report waits.
    QWidget* viewport = panel->table()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(1));
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(taskDeselections, 1);
    EXPECT_EQ(names(tagger->selectedTags()), std::vector<std::string>{"Beta"});
    // The manager already has Beta since the press; the release adds just the second report.
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(1));
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(names(reported.back()), std::vector<std::string>{"Beta"});

    // No button is down here, so the change is reported at once, as an empty list.
    panel->deselectTags();
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_TRUE(reported.back().empty());
    EXPECT_TRUE(tagger->selectedTags().empty());
}

TEST_F(TagPanelTest, ReloadReselectsTheTagsThatAreLeft)
{
    // No selected tags: nothing is selected, nothing reported.
    EXPECT_FALSE(panel->reloadTagsTable());
    EXPECT_TRUE(reported.empty());

    // The tag manager's selection comes back after a reload, even with the rows reordered.
    selectRows({1});
    // selectRows caused a report of its own, which has to go before the reload can be shown to
    // cause none.
    reported.clear();
    tags[1]->setName("Zeta");
    tagger->resortTags();
    // The result tells whether a tag is still selected: true here, false above where none was, and
    // false below once the selected one is removed.
    EXPECT_TRUE(panel->reloadTagsTable());
    EXPECT_TRUE(reported.empty()) << "the same tag stays selected";
    EXPECT_EQ(names(tagger->selectedTags()), std::vector<std::string>{"Zeta"});
    // The selected row is resolved back to its tag, so the check holds wherever the sort has put
    // the renamed one.
    const QModelIndexList rows = panel->table()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(panel->model()->tagAt(rows[0].row()), tags[1]);

    // When the selected tag is gone: deselected, and the change reported without tags.
    tagger->removeTag(tags[1]);
    EXPECT_FALSE(panel->reloadTagsTable());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.back().empty());
    EXPECT_TRUE(panel->table()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(panel->model()->rowCount(), 2);
}

// Tasks arriving in a burst reload the table after each slice: the rows stay, selected and in place, while their
// counts change; a model reset took them down at every reload until the view's next pass.
TEST_F(TagPanelTest, RowsStayWhileTheirCountsChange)
{
    ASSERT_TRUE(showActive(host.get()));
    selectRows({1});
    reported.clear();
    int resets = 0;
    // Counts full resets of the model. Reloads that only change counts must leave it at 0, and the
    // removal at the end brings it to 1.
    QObject::connect(panel->model(), &QAbstractItemModel::modelAboutToBeReset, [&] { ++resets; });
    for (uint32_t uid = 1; uid <= 3; ++uid) {
        SCOPED_TRACE(uid);
        task(uid)->addTagsObject(tags[0]);
        panel->reloadTagsTable();
        EXPECT_EQ(resets, 0);
        // Each pass gives Alpha one more task, so the id is also the expected count: "(1)", "(2)",
        // "(3)".
        EXPECT_EQ(panel->rowView(0)->countText(), QString("(%1)").arg(uid));
        EXPECT_EQ(panel->table()->selectionModel()->selectedRows().size(), 1);
    }
    EXPECT_TRUE(reported.empty()) << "the same tag stays selected";
    // A tag added or gone still lays the rows out anew.
    tagger->removeTag(tags[2]);
    panel->reloadTagsTable();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(panel->model()->rowCount(), 2);
}

TEST_F(TagPanelTest, HidingDeselectsAndSurvivesARestart)
{
    selectRows({0});
    reported.clear();
    // Returns the new state, true for hidden; the toggle further down returns false because it
    // shows the panel again.
    EXPECT_TRUE(panel->showHideTagsPanel());
    EXPECT_TRUE(panel->isHidden());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.back().empty()) << "the task list shows every task again";

    // A new panel on the same user defaults plays the restarted program. It comes up hidden, its
    // own toggle stores the opposite, and the third panel reads that back as visible.
    std::unique_ptr<TagPanel> restarted = makePanel();
    restarted->restoreVisibility();
    EXPECT_TRUE(restarted->isHidden());
    EXPECT_FALSE(restarted->showHideTagsPanel());
    EXPECT_FALSE(restarted->isHidden());
    std::unique_ptr<TagPanel> again = makePanel();
    again->restoreVisibility();
    EXPECT_FALSE(again->isHidden());
}

TEST_F(TagPanelTest, OnlyTheTaskPaneResizesAndTheDividerStays)
{
    QWidget window;
    auto* tasksPane = new QWidget;
    // The splitter takes the panel over and belongs to the window, which deletes its children when
    // the test ends. A unique_ptr that still held the panel would delete it a second time.
    TagPanel* tagPanel = panel.release();
    QSplitter* split = tagPanel->makeSplitView(tasksPane, &window);
    split->resize(600, 300);
    window.resize(600, 300);
    window.show();
    const int panelWidth = tagPanel->width();
    split->resize(900, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(tagPanel->width(), panelWidth);
    // At a width of 600 the task pane had at most what the panel left over. With a panel 180 wide
    // that is 420, and after growing to 900 it should be 720, so the added width went to the
    // tasks.
    EXPECT_GT(tasksPane->width(), 600 - panelWidth);
    EXPECT_EQ(split->handleWidth(), 0);
    // QSplitter numbers a handle by the widget to its right, and handle 0 is never shown, so 1 is
    // the divider between the two panes.
    EXPECT_FALSE(split->handle(1)->isEnabled());
}

TEST_F(TagPanelTest, DroppedTasksGetTheTag)
{
    const struct {
        const char* what;
        // Dragged is what the payload carries, selection what the face answers when asked. A
        // single dragged id that is part of the selection stands for all of it, so {1} within {1,
        // 2, 3} tags three tasks, while {4} tags itself alone.
        std::vector<uint32_t> dragged;
        std::vector<uint32_t> selection;
        std::vector<uint32_t> tagged;
    } cases[] = {
        {"several rows travel as the selection", {1}, {1, 2, 3}, {1, 2, 3}},
        {"a row dragged from outside the selection is alone", {4}, {1, 2, 3}, {4}},
        {"every dragged id is carried", {2, 4}, {1}, {2, 4}},
        {"a task gone meanwhile is skipped", {1, 99}, {}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tasks.clear();
        // All four tasks start with Gamma, so the comparison below also shows that a drop adds its
        // tag and keeps those already there.
        for (uint32_t uid : {1u, 2u, 3u, 4u})
            task(uid)->addTagsObject(tags[2]);
        taskSelection = c.selection;
        QMimeData data;
        data.setData(TagDragData::taskMimeType, uidList(c.dragged));
        EXPECT_TRUE(dragAndDrop(data, rowCentre(1)));
        for (uint32_t uid : {1u, 2u, 3u, 4u}) {
            const bool expected = std::find(c.tagged.begin(), c.tagged.end(), uid) != c.tagged.end();
            const std::vector<std::string> tagged = {"Beta", "Gamma"};
            const std::vector<std::string> untouched = {"Gamma"};
            EXPECT_EQ(tagNamesOf(tasks[uid]), expected ? tagged : untouched) << "task " << uid;
        }
        EXPECT_EQ(panel->rowView(1)->countText(), QStringLiteral("(%1)").arg(c.tagged.size())) << "reloaded";
        // Clearing the map does not remove earlier records from the store. Beta is taken off them
        // here, or its row would count them in the next round: after the first case's three tasks,
        // the second would show "(4)" where "(1)" is expected.
        for (uint32_t uid : c.tagged)
            if (tasks.contains(uid))
                tasks[uid]->removeTagsObject(tags[1]);
    }
}

TEST_F(TagPanelTest, AFinishedTaskIsLinkedIntoTheTagFolder)
{
    RVUrl::Ptr finished = finishedTask(7, "clip.mp4");
    RVUrl::Ptr running = task(8, TaskState::downloading);
    running->setTargetFilePath((downloads / "other.bin").string());
    // Gamma is selected while the drop goes to Alpha, so a selection that wrongly followed the
    // drop would show.
    selectRows({2});
    reported.clear();

    QMimeData data;
    data.setData(TagDragData::taskMimeType, uidList({7, 8}));
    EXPECT_TRUE(dragAndDrop(data, rowCentre(0)));

    // The same file under both paths means it was linked and not copied. The folder is the path
    // SetUp gave the tag.
    EXPECT_TRUE(sameFile(downloads / "Alpha" / "clip.mp4", downloads / "clip.mp4"));
    EXPECT_FALSE(fs::exists(downloads / "Alpha" / "other.bin"));
    EXPECT_EQ(tagNamesOf(running), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(tagNamesOf(finished), std::vector<std::string>{"Alpha"});
    // The tag selection is rebuilt by name and stays.
    EXPECT_EQ(names(tagger->selectedTags()), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(panel->table()->selectionModel()->selectedRows().size(), 1);
    // Both tasks count, as the tag is given whatever the task's state; only the link depends on it
    // being finished.
    EXPECT_EQ(panel->rowView(0)->countText(), "(2)");
}

TEST_F(TagPanelTest, DropsElsewhereOrOfOtherThingsAreRefused)
{
    task(1);
    const QRect firstRow = panel->table()->visualRect(panel->model()->index(0));
    const auto withTasks = [](const QByteArray& bytes) {
        auto data = std::make_unique<QMimeData>();
        data->setData(TagDragData::taskMimeType, bytes);
        return data;
    };
    // The task ids in here are valid. The tag data beside them is what makes the table refuse the
    // drag.
    std::unique_ptr<QMimeData> tagsToo = withTasks(uidList({1}));
    tagsToo->setData(TagDragData::tagMimeType, TagDragData::encodeTagIndexes({0}));
    std::unique_ptr<QMimeData> textOnly = std::make_unique<QMimeData>();
    textOnly->setText("1");
    // The first entry is the valid id of task 1, so a reader that merely skipped the bad entry
    // would still tag it. One wrong entry has to spoil the whole list.
    Platform::Array mixed{Platform::Value(uint64_t(1)), Platform::Value("2")};

    const struct {
        const char* what;
        std::unique_ptr<QMimeData> data;
        QPoint pos;
        // False where the data is good and only the position is wrong. Those cases skip the direct
        // drop below, since on a row it would rightly tag task 1.
        bool dataRefused;
    } cases[] = {
        {"between two rows", withTasks(uidList({1})), QPoint(firstRow.center().x(), firstRow.bottom()), false},
        {"below the last row", withTasks(uidList({1})), QPoint(20, 250), false},
        {"a drag of tags", std::move(tagsToo), firstRow.center(), true},
        {"no task ids", std::move(textOnly), firstRow.center(), true},
        {"ids that are not all integers", withTasks(plistOf(Platform::Value(mixed))), firstRow.center(), true},
        {"not a list", withTasks(plistOf(Platform::Value(uint64_t(1)))), firstRow.center(), true},
        {"garbage", withTasks(QByteArray("\x00\x01garbage", 9)), firstRow.center(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(dragAndDrop(*c.data, c.pos));
        EXPECT_TRUE(tasks[1]->tags().empty());
        // Dropped on a row anyway, such data changes nothing either.
        if (c.dataRefused) {
            // Goes past the enter and move events, so the drop has to check the data by itself.
            panel->dropTasks(*c.data, 0);
            EXPECT_TRUE(tasks[1]->tags().empty());
        }
    }
}

TEST_F(TagPanelTest, TheRowUnderADragIsHighlightedUntilItLeaves)
{
    task(1);
    QMimeData data;
    data.setData(TagDragData::taskMimeType, uidList({1}));
    QWidget* viewport = panel->table()->viewport();
    // Sent by hand because dragAndDrop would go on to the drop, and the highlight has to be looked
    // at in mid-drag.
    QDragEnterEvent enter(rowCentre(1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(rowCentre(1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    EXPECT_FALSE(panel->rowView(0)->isHighlight);
    EXPECT_TRUE(panel->rowView(1)->isHighlight);
    EXPECT_EQ(panel->rowView(1)->textColor(panel->palette()), QColor(Qt::white));
    // Leaving without a drop must clear the highlight, or the row would stay white after the drag
    // has gone elsewhere.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(panel->rowView(1)->isHighlight);
}

TEST_F(TagPanelTest, TagIndexesAreReadStrictly)
{
    // Builds lists that encodeTagIndexes, which takes integers, cannot produce, such as ones
    // holding a string or a real number.
    const auto encoded = [](Platform::Array list) { return plistOf(Platform::Value(std::move(list))); };
    const struct {
        const char* what;
        QByteArray bytes;
        // No value means the data was refused, while an empty vector is a valid list without
        // entries. The expected order is that of the input: {2, 0} is not sorted.
        std::optional<std::vector<int>> expected;
    } cases[] = {
        {"indexes in range", TagDragData::encodeTagIndexes({2, 0}), std::vector<int>{2, 0}},
        {"empty list", TagDragData::encodeTagIndexes({}), std::vector<int>{}},
        {"index at the count", TagDragData::encodeTagIndexes({3}), std::nullopt},
        {"negative index", TagDragData::encodeTagIndexes({-1}), std::nullopt},
        {"a string among them", encoded({Platform::Value(int64_t(1)), Platform::Value("x")}), std::nullopt},
        {"a real number", encoded({Platform::Value(1.0)}), std::nullopt},
        {"a dictionary", plistOf(Platform::Value(Platform::Dictionary{{"$objects", Platform::Value(int64_t(1))}})),
         std::nullopt},
        {"not a property list", QByteArray("bplist00\xff\xff", 10), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With 3 tags the valid indexes are 0 to 2, so 3 is the first one too high. A single bad
        // entry refuses the list, even after a valid 1.
        EXPECT_EQ(TagDragData::decodeTagIndexes(c.bytes, 3), c.expected);
    }
}

} // namespace
