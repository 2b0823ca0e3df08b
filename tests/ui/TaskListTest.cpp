// The task list on real widgets: rows by state, the speed display, the button and double clicks, context
// clicks, reloads keeping the selection, drags and thumbnails.

#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/ColorWithWindowsValues.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TagDragData.h"
#include "UI/MainWindow/TaskList/TaskListManager.h"
#include "UI/MainWindow/TaskList/TaskListThumbnails.h"
#include "support/StorelessTasker.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/MainThreadFileCalls.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QMimeData>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QMenu>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Click points, the expected presenter count and the expected preview rectangle are all worked out
// from the view's own constant, so they follow a change of the row height.
constexpr int rowHeight = RVTaskView::rowHeight;

// What the rows asked of the application: "start", "stop" or "edit", and the task's id.
struct RowRequests {
    // The handlers capture this object's address. It must therefore stay where it is, and no row
    // may be clicked once it is gone. Build it after showList(), which replaces the list whose
    // hooks it fills.
    explicit RowRequests(TaskRowActions& rows)
    {
        rows.startTask = [this](uint32_t uid) { list.emplace_back("start", uid); };
        rows.stopTask = [this](uint32_t uid) { list.emplace_back("stop", uid); };
        rows.editTask = [this](uint32_t uid) { list.emplace_back("edit", uid); };
    }
    // Requests in the order they arrived, so a test can check both how many a click caused and
    // which task each one named. Tests clear it between steps.
    std::vector<std::pair<std::string, uint32_t>> list;
};

// Fixture that puts a task list over tasks from a temporary store. A test makes tasks, calls
// showList(), installs hooks on the new list and then sends events to the viewport. Tests of a
// single row skip the list and drive an RVTaskView directly.
class TaskListTest : public UiTest::UiFixture {
protected:
    // The base fixture is set up first. A store that fails to open is a fatal failure here, so the
    // test body does not run and makeTask() never sees a null store.
    void SetUp() override
    {
        UiFixture::SetUp();
        store = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(store);
    }

    // Makes a task that is a quarter loaded: 500,000 of 2,000,000 bytes. The name ends both the
    // URL and the target path under the temporary directory, so tests that tell tasks apart by
    // file or URL pass distinct names. The priority equals the id, and the file itself is not
    // created.
    RVUrl::Ptr makeTask(uint32_t uid, int state, const std::string& name = "file.bin")
    {
        RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(uid);
        task->setTypeValue(0);
        task->setStateValue(state);
        task->setUrl("http://127.0.0.1/" + name);
        task->setTargetFilePath(dir.pathOf(name));
        task->setFileSizeValue(2'000'000);
        task->setLoadedSizeValue(500'000);
        task->setPriorityValue(uid);
        return task;
    }

    // A list in a shown window, 600 x 400, over the tasks.
    TaskListManager& showList(const std::vector<RVTask::Ptr>& tasks,
                              std::chrono::milliseconds pictureRecheckAge = TaskPictures::defaultRecheckAge)
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        // A re-check age of zero makes a finished row look at its file again at every paint; the
        // other tests keep the default.
        list = std::make_unique<TaskListManager>(rows, window.get(), pictureRecheckAge);
        // The list fills the window, so the tests can name points near its edges by number, such
        // as x = 597 close to the right one.
        list->taskList()->setGeometry(0, 0, 600, 400);
        // The tasks must be in `rows` before reloadData(), because the list reads them from there.
        // Later reloads in the tests keep the same order.
        rows.loadTasks(tasks);
        list->reloadData();
        window->show();
        // A non-fatal check, because an ASSERT cannot be used in a function that returns a value.
        // Waiting for exposure lets the tests rely on rows being painted.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *list;
    }

    // Mouse, context menu and paint events of an item view go to its viewport, so the tests send
    // them there and give points in its coordinates.
    QWidget* viewport() const { return list->taskList()->viewport(); }
    // A point 25 pixels below the row's top, correct only while the list is not scrolled. The
    // default x is inside the active area; tests pass 5, 10 or 597 to leave it. A row number past
    // the last one gives a point in the empty space below.
    static QPoint inRow(int row, int x = 200) { return QPoint(x, row * rowHeight + 25); }
    // buttonRect() is relative to its own row, so the centre is moved down by one row height for
    // each row above. Like inRow(), it assumes an unscrolled list.
    static QPoint onButton(int row) { return RVTaskView::buttonRect().center() + QPoint(0, row * rowHeight); }

    // Delivers the context menu event synchronously and without a right press before it, so any
    // change of selection comes from this event alone.
    void contextClick(QPoint point)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport()->mapToGlobal(point));
        QApplication::sendEvent(viewport(), &event);
    }

    // Members are destroyed in reverse order, so the store goes before the directory that holds
    // its file.
    TestSupport::TempDir dir{"tasklist"};
    std::unique_ptr<Platform::ObjectContext> store;
    std::unique_ptr<QWidget> window;
    // The rows the list reads: tasks loaded as they are, no filter, no windows of their own.
    const ViewState noView;
    // These sources must be declared before `rows`, which is constructed from them, since members
    // are initialised in the order of declaration.
    KavoTasker noTasks = TestSupport::storelessTasker();
    KavoTagger noTags{{}};
    VisibleTasks rows{noTasks, noTags, noView};
    // Declared last so that it is destroyed first, while the rows it reads and its window still
    // exist.
    std::unique_ptr<TaskListManager> list;
};

// Drives one row without a list and compares its look with a table, one line for each state. The
// row is made anew for each case, so nothing carries over from the state before.
TEST_F(TaskListTest, RowShowsEachState)
{
    struct Case {
        int state;
        const char* button;
        bool buttonEnabled;
        bool iconShown;
        int barAlpha;
        const char* priority;
    };
    // Only states 2 and 14 have a fully opaque bar, and 14 also disables its button. State 9 swaps
    // button and bar for the icon and drops the priority. The priority text is one above the
    // stored value: the task's 7 is shown as "[8]".
    const Case cases[] = {
        {2, "TaskPause", true, false, 255, "[8]"},   {5, "TaskPause", true, false, 128, "[8]"},
        {6, "TaskStart", true, false, 128, "[8]"},   {7, "TaskStart", true, false, 128, "[8]"},
        {8, "TaskStart", true, false, 128, "[8]"},   {11, "TaskStart", true, false, 128, "[8]"},
        {12, "TaskStart", true, false, 128, "[8]"},  {9, "", true, true, 128, ""},
        {14, "TaskPause", false, false, 255, "[8]"},
    };
    TaskRowActions actions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        RVUrl::Ptr task = makeTask(7, c.state);
        // The log entry is added in every state, not just the failed ones, so the checks below
        // also show that the other rows do not put its text in the size line.
        task->addLogItem(KavoLogItem("connection refused", 0, true, c.state, 61));
        RVTaskView row(7, actions);
        row.setTask(*task);
        const RVTaskView::Look& look = row.look();
        // A hidden button's image is left unchecked; the empty name in the table only fills the
        // column.
        if (!c.iconShown) {
            EXPECT_EQ(look.buttonImage, QString::fromLatin1(c.button));
        }
        EXPECT_EQ(look.buttonEnabled, c.buttonEnabled);
        EXPECT_EQ(look.buttonVisible, !c.iconShown);
        EXPECT_EQ(look.iconVisible, c.iconShown);
        EXPECT_EQ(look.barVisible, !c.iconShown);
        // Checked in one direction only: a shown icon must not be null, while a hidden one may
        // hold anything.
        EXPECT_FALSE(c.iconShown && look.icon.isNull());
        EXPECT_EQ(look.barColor.alpha(), c.barAlpha);
        EXPECT_EQ(look.priority, QString::fromLatin1(c.priority));
        // No speed is set on the task, so the line is the task's own state text without the arrow
        // that a speed puts in front.
        EXPECT_EQ(look.stateLine, QString::fromStdString(task->stateTextValueRepresentation()));
        // In these states the size line gives way to the logged error. State 14 leaves it empty, 9
        // shows just the loaded size, and the rest begin with the loaded size.
        const bool failed = c.state == 8 || c.state == 11 || c.state == 12;
        if (failed)
            EXPECT_EQ(look.sizeLine, QStringLiteral("connection refused"));
        else if (c.state == 14)
            EXPECT_EQ(look.sizeLine, QString());
        else if (c.state == 9)
            EXPECT_EQ(look.sizeLine, QString::fromStdString(task->loadedSizeRepresentation()));
        else
            EXPECT_TRUE(look.sizeLine.startsWith(QString::fromStdString(task->loadedSizeRepresentation())))
                << look.sizeLine.toStdString();
    }
}

// While a task is in state 14 its bar stays where setTask() put it, even if the loaded size grows.
// Leaving that state lets the bar follow the task again.
TEST_F(TaskListTest, FinalizingRowKeepsItsBarValue)
{
    TaskRowActions actions;
    RVUrl::Ptr task = makeTask(1, 14);
    RVTaskView row(1, actions);
    row.setTask(*task);
    const double frozen = row.look().barValue;
    // Moves the task from 25 to 95 percent, so a bar that followed it would clearly differ from
    // the frozen value.
    task->setLoadedSizeValue(1'900'000);
    row.updateTask(*task, true);
    EXPECT_EQ(row.look().barValue, frozen);
    task->setStateValue(2);
    row.updateTask(*task, false);
    // 1,900,000 of 2,000,000 bytes is 95 percent. The tolerance allows for floating-point
    // rounding.
    EXPECT_NEAR(row.look().barValue, 95.0, 0.01);
}

// Feeds one speed and then four zeros to the same row. The row must not be rebuilt between
// samples, because what it does with a zero depends on the zeros before it.
TEST_F(TaskListTest, SpeedIsBridgedOverThreeZeroSamples)
{
    // The colour shows whether a sample wrote the speed: a limit turns it orange.
    TaskRowActions actions;
    RVUrl::Ptr task = makeTask(1, 2);
    RVTaskView row(1, actions);
    row.setTask(*task);
    const QColor label = ColorWithWindowsValues::lblColor();
    const QColor orange(232, 95, 43);
    struct Sample {
        int64_t speed;
        uint32_t limit;
        QColor colour;
    };
    // The limit alternates so that each write changes the colour. The first three zeros still
    // write: orange, label colour, orange. The fourth has no limit and would turn the text back to
    // the label colour, but it stays orange, which shows that the sample was skipped.
    const Sample samples[] = {
        {500'000, 0, label}, {0, 2000, orange}, {0, 0, label}, {0, 2000, orange}, {0, 0, orange /* not written */},
    };
    for (size_t i = 0; i < std::size(samples); ++i) {
        SCOPED_TRACE(i);
        task->setLoadSpeedValue(samples[i].speed);
        task->setSpeedLimitValue(samples[i].limit);
        row.updateTask(*task, false);
        // The arrow stays through all five samples, including the last, where the earlier line is
        // simply left standing.
        EXPECT_TRUE(row.look().stateLine.startsWith(QStringLiteral("↓ "))) << row.look().stateLine.toStdString();
        EXPECT_EQ(row.stateTextColor(), samples[i].colour);
    }
}

// The speed is well above zero for both limits, so only the limit can hide it. A limit of 1025
// shows the speed, as do 0 and 2000 in the test above, while 1024 hides it.
TEST_F(TaskListTest, LimitOf1024HidesTheSpeed)
{
    TaskRowActions actions;
    for (uint32_t limit : {1024u, 1025u}) {
        SCOPED_TRACE(limit);
        RVUrl::Ptr task = makeTask(1, 2);
        task->setLoadSpeedValue(300'000);
        task->setSpeedLimitValue(limit);
        RVTaskView row(1, actions);
        row.setTask(*task);
        row.updateTask(*task, false);
        EXPECT_EQ(row.look().stateLine.startsWith(QStringLiteral("↓ ")), limit != 1024);
    }
}

// Checks the ends of the priority range, then the order of the two sizes by language.
TEST_F(TaskListTest, PriorityAndJapaneseSizeOrder)
{
    TaskRowActions actions;
    // The text is the stored value plus one: 0 gives "[1]" and 9999 gives "[10000]". From 10000
    // the row shows no priority.
    for (auto [priority, text] : {std::pair<uint32_t, const char*>{0, "[1]"}, {9999, "[10000]"}, {10000, ""}}) {
        SCOPED_TRACE(priority);
        RVUrl::Ptr task = makeTask(1, 6);
        task->setPriorityValue(priority);
        RVTaskView row(1, actions);
        row.setTask(*task);
        EXPECT_EQ(row.look().priority, QString::fromLatin1(text));
    }

    RVUrl::Ptr task = makeTask(1, 6);
    const QString loaded = QString::fromStdString(task->loadedSizeRepresentation());
    const QString size = QString::fromStdString(task->fileSizeRepresentation());
    for (const char* locale : {"en_US", "ja_JP"}) {
        SCOPED_TRACE(locale);
        // Set before the row is made and filled, so that its size line is built under this locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        RVTaskView row(1, actions);
        row.setTask(*task);
        const QString line = row.look().sizeLine;
        const bool japanese = QByteArray(locale).startsWith("ja");
        // Japanese puts the total size before the loaded size, and English the loaded size first.
        // Comparing positions leaves the words between them free to change.
        EXPECT_LT(line.indexOf(japanese ? size : loaded), line.indexOf(japanese ? loaded : size)) << line.toStdString();
    }
    // The default locale belongs to the whole process and would otherwise carry over into later
    // tests.
    QLocale::setDefault(QLocale::c());
}

// Clicks the button of one row for each state and checks the request it makes, then the two cases
// in which a click must do nothing.
TEST_F(TaskListTest, ButtonStartsOrStopsTheClickedTask)
{
    const std::vector<int> states = {2, 5, 6, 7, 8, 14};
    std::vector<RVTask::Ptr> tasks;
    for (size_t i = 0; i < states.size(); ++i)
        tasks.push_back(makeTask(uint32_t(100 + i), states[i], "f" + std::to_string(i)));
    showList(tasks);
    RowRequests posted(list->hooks().rows);

    // Lines up with `states` by index: 2 and 5 stop, 6, 7 and 8 start, and 14 has a disabled
    // button that asks for nothing.
    const char* expected[] = {"stop", "stop", "start", "start", "start", nullptr};
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(states[i]);
        posted.list.clear();
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, onButton(int(i)));
        if (!expected[i]) {
            EXPECT_TRUE(posted.list.empty()) << "the button is disabled";
            continue;
        }
        ASSERT_EQ(posted.list.size(), 1u);
        EXPECT_EQ(posted.list[0].first, expected[i]);
        EXPECT_EQ(posted.list[0].second, 100 + i);
        EXPECT_TRUE(list->selectedUIDs().empty()) << "the button does not select its row";
    }

    // The second click of a double click does nothing: press, release, double click, release.
    posted.list.clear();
    // Row 2 is in state 6, so this first click makes the one start request. The double click event
    // and its release must leave the count at one.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, onButton(2));
    const QPointF button = onButton(2);
    QMouseEvent second(QEvent::MouseButtonDblClick, button, viewport()->mapToGlobal(button), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &second);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, onButton(2));
    EXPECT_EQ(posted.list.size(), 1u);

    // A task deleted meanwhile is left alone.
    posted.list.clear();
    // The list is not reloaded, so the row is still on screen and its button can still be clicked.
    // The check has to happen at the time of the click.
    tasks[2]->setIsDeletedTaskValue(true);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, onButton(2));
    EXPECT_TRUE(posted.list.empty());
}

// A double click on an unfinished task asks to edit it. On a finished one it opens the file, or
// shows an alert if the file is missing or the opener fails.
TEST_F(TaskListTest, DoubleClickEditsOrOpens)
{
    RVUrl::Ptr running = makeTask(1, 6, "running.bin");
    RVUrl::Ptr finished = makeTask(2, 9, "done.txt");
    RVUrl::Ptr gone = makeTask(3, 9, "gone.txt");
    // Only done.txt is written; gone.txt stays missing on purpose. The temporary stream closes at
    // the end of the statement, so the file is complete before the list is shown.
    std::ofstream(dir.pathOf("done.txt")) << "hello";
    showList({running, finished, gone});
    RowRequests posted(list->hooks().rows);

    std::vector<QString> opened;
    std::vector<std::pair<std::string, std::string>> usage;
    // The opener's hook captures this by reference, so changing it later makes the same hook
    // report failure.
    bool openerSucceeds = true;
    list->hooks().rows.openFile = [&](const QString& path) {
        opened.push_back(path);
        return openerSucceeds;
    };
    list->hooks().rows.sendUsageEvent = [&](const std::string& name, const std::string& value) {
        usage.emplace_back(name, value);
    };

    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, inRow(0));
    ASSERT_EQ(posted.list.size(), 1u);
    EXPECT_EQ(posted.list[0], (std::pair<std::string, uint32_t>("edit", 1)));

    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, inRow(1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QString::fromStdString(dir.pathOf("done.txt")));
    EXPECT_EQ(usage, (std::vector<std::pair<std::string, std::string>>{{"OpenFileBy", "TaskManager"}}));
    EXPECT_TRUE(alerts.shown.empty());

    // With this default set to false and the opener failing, the second try adds no usage event
    // and brings up an alert that names the file.
    Platform::UserDefaults::standardUserDefaults().setObject(false, "SendQuenlo");
    openerSucceeds = false;
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, inRow(1));
    EXPECT_EQ(usage.size(), 1u);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown[0].request.messageText.contains(QStringLiteral("done.txt")));
    // The standard defaults are shared by the process, so the key is removed again for later
    // tests.
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey("SendQuenlo");

    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, inRow(2));
    // The two calls are both from done.txt, one that succeeded and one that failed.
    EXPECT_EQ(opened.size(), 2u) << "a missing file is not handed to the opener";
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].request.messageText, Localized::text("msgFileNotFound"));

    // Outside the active area: neither edits nor selects.
    posted.list.clear();
    // Row 0 would ask for an edit if the double click counted. Both points are inside the list, a
    // few pixels from its left and right edges.
    for (int x : {5, 600 - 3}) {
        SCOPED_TRACE(x);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, inRow(0, x));
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, inRow(0, x));
    }
    EXPECT_TRUE(posted.list.empty());
    EXPECT_TRUE(list->selectedUIDs().empty());
}

// A context click first settles the selection and the clicked task, then asks for the menu. The
// Menu key at the end takes the current row instead of a point.
TEST_F(TaskListTest, ContextClickSelectsThenAsksForTheMenu)
{
    std::vector<RVTask::Ptr> tasks = {makeTask(1, 6, "a"), makeTask(2, 6, "b"), makeTask(3, 6, "c")};
    showList(tasks);
    QMenu menu;
    int asked = 0;
    list->hooks().menuForEvent = [&](QPoint) {
        ++asked;
        return &menu;
    };

    struct Case {
        const char* what;
        QPoint point;
        std::vector<uint32_t> selectedAfter;
        std::optional<uint32_t> clicked;
    };
    // Each case starts with tasks 1 and 2 selected. Clicking a selected row keeps both, and an
    // unselected row becomes the only selection. Clicks outside the active area clear it, yet left
    // of it the clicked task is still that row's, here 2.
    const Case cases[] = {
        {"left of the rows' area", inRow(1, 10), {}, 2},
        {"below the last row", inRow(5), {}, std::nullopt},
        {"an unselected row", inRow(2), {3}, 3},
        {"a selected row", inRow(1), {1, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->setSelectedTasks({1, 2});
        contextClick(c.point);
        EXPECT_EQ(list->selectedUIDs(), c.selectedAfter);
        EXPECT_EQ(list->clickedTask(), c.clicked);
        // Closes the menu so that one left open does not take the events of the next case.
        menu.hide();
    }
    // The menu is asked for once in each case, even below the last row where no task was clicked.
    EXPECT_EQ(asked, int(std::size(cases)));

    // The Menu key acts on the current row; a right press alone changes nothing.
    list->setSelectedTasks({1, 3});
    list->taskList()->setCurrentIndex(list->model().index(2));
    // Making a row current also changes the selection in an item view, so the selection is set
    // again afterwards.
    list->setSelectedTasks({1, 3});
    QTest::mousePress(viewport(), Qt::RightButton, {}, inRow(1));
    EXPECT_EQ(list->selectedUIDs(), (std::vector<uint32_t>{1, 3}));
    QTest::mouseRelease(viewport(), Qt::RightButton, {}, inRow(1));
    // The event carries a null position, so the row can't come from a point. Task 3 is expected
    // because row 2 is the current one.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(viewport(), &key);
    EXPECT_EQ(list->selectedUIDs(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(list->clickedTask(), 3u);
    menu.hide();
}

// The selection follows task ids and not row numbers, through a new order, a removed task and a
// reload asked for by another thread.
TEST_F(TaskListTest, ReloadKeepsTheSelectionById)
{
    RVTask::Ptr a = makeTask(1, 6, "a"), b = makeTask(2, 6, "b"), c = makeTask(3, 6, "c"), d = makeTask(4, 6, "d");
    showList({a, b, c, d});
    std::vector<std::optional<uint32_t>> firstSelected;
    list->hooks().selectedTaskDidChange = [&](std::optional<uint32_t> uid) { firstSelected.push_back(uid); };
    list->setSelectedTasks({2, 4});
    EXPECT_EQ(firstSelected.back(), 2u);

    // Reordered, and one selected task filtered out.
    rows.loadTasks({d, c, a});
    list->reloadData();
    EXPECT_EQ(list->selectedUIDs(), (std::vector<uint32_t>{4}));
    // Task 4 moved from row 3 to row 0, and its selection moved with it.
    EXPECT_EQ(list->taskList()->selectionModel()->selectedIndexes().value(0).row(), 0);
    // Task 2 was the first selected and is gone, so the hook must have reported 4 in its place.
    EXPECT_EQ(firstSelected.back(), 4u);

    // From a worker thread the reload happens on the main thread.
    list->setSelectedTasks({1, 3});
    rows.loadTasks({a, b, c, d});
    QSignalSpy resets(&list->model(), &QAbstractItemModel::modelReset);
    std::thread worker([this] { list->reloadData(); });
    worker.join();
    // The worker has finished but the main thread has not processed events yet, so a reset counted
    // here would have run on the worker.
    EXPECT_EQ(resets.count(), 0) << "not on the calling thread";
    EXPECT_TRUE(UiTest::waitUntil([&] { return resets.count() == 1; }));
    EXPECT_EQ(list->selectedUIDs(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(list->model().rowOfUid(3), 2);
}

// With 1000 tasks, one update must touch one row, and only rows on screen may have presenters.
TEST_F(TaskListTest, UpdatingOneTaskRepaintsOneRow)
{
    std::vector<RVTask::Ptr> tasks;
    for (uint32_t uid = 1; uid <= 1000; ++uid)
        tasks.push_back(makeTask(uid, 2, "f" + std::to_string(uid)));
    showList(tasks);
    // Lets the paint events run, because presenters are counted next.
    QTest::qWait(20);
    EXPECT_GT(list->presenterCount(), 0u);
    EXPECT_LE(list->presenterCount(), size_t(400 / rowHeight + 1)) << "presenters for shown rows only";
    EXPECT_EQ(list->getViewByUID(900), nullptr);

    QSignalSpy changed(&list->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&list->model(), &QAbstractItemModel::modelReset);
    tasks[2]->setLoadSpeedValue(250'000);
    list->updateTaskWithUid(3, false);
    // Fatal on failure, since the next lines index into the first recorded signal. Task 3 is in
    // row 2, and both corners of the changed range must be that row.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(list->getViewByUID(3)->look().stateLine.startsWith(QStringLiteral("↓ ")));

    list->taskList()->scrollToBottom();
    QTest::qWait(20);
    // Scrolling away drops the presenter, so a pointer from getViewByUID() must not be kept across
    // a scroll.
    EXPECT_EQ(list->getViewByUID(3), nullptr);
    EXPECT_NE(list->getViewByUID(1000), nullptr);
}

TEST_F(TaskListTest, SpaceAndSelectionDrivePreview)
{
    showList({makeTask(1, 6, "a"), makeTask(2, 6, "b")});
    std::vector<std::string> calls;
    list->hooks().quickLookAction = [&] { calls.push_back("action"); };
    list->hooks().quickLookReload = [&] { calls.push_back("reload"); };
    list->hooks().quickLookOrderOut = [&] { calls.push_back("orderOut"); };
    list->taskList()->setFocus();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, inRow(0));
    QTest::keyClick(list->taskList(), Qt::Key_Space);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, inRow(4));
    // Selecting row 0 reloads the preview, Space triggers its action, and the click below the two
    // rows empties the selection and closes it.
    EXPECT_EQ(calls, (std::vector<std::string>{"reload", "action", "orderOut"}));

    // Ctrl+click toggles rows, as everywhere on the desktop.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, inRow(0));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, inRow(1));
    EXPECT_EQ(list->selectedUIDs(), (std::vector<uint32_t>{1, 2}));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, inRow(0));
    EXPECT_EQ(list->selectedUIDs(), (std::vector<uint32_t>{2}));
}

// The preview's start rectangle comes from the selected row furthest down, in screen coordinates.
// It is null when there is no such row in sight.
TEST_F(TaskListTest, PreviewZoomsFromTheLowestSelectedRow)
{
    std::vector<RVTask::Ptr> tasks;
    for (uint32_t uid = 1; uid <= 40; ++uid)
        tasks.push_back(makeTask(uid, 6, "f" + std::to_string(uid)));
    showList(tasks);
    EXPECT_TRUE(list->rectForBeginQuickLookPanel().isNull()) << "nothing selected";
    list->setSelectedTasks({1, 3});
    // Tasks 1 and 3 are in rows 0 and 2, so the rectangle starts two row heights down, plus 11
    // pixels.
    EXPECT_EQ(list->rectForBeginQuickLookPanel(),
              QRect(viewport()->mapToGlobal(QPoint(32, 2 * rowHeight + 11)), QSize(38, 38)));
    list->taskList()->scrollToBottom();
    EXPECT_TRUE(list->rectForBeginQuickLookPanel().isNull()) << "scrolled out of sight";
}

// The label is drawn by the list itself, so the test looks for its pixels in a grabbed image.
TEST_F(TaskListTest, EmptyLabelOnlyOnAnEmptyList)
{
    struct Case {
        const char* what;
        int rows;
        const char* label;
        bool drawn;
    };
    const Case cases[] = {
        {"empty list with a label", 0, "No downloads", true},
        {"empty list without a label", 0, "", false},
        {"rows and a label", 1, "No downloads", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RVTask::Ptr> tasks;
        if (c.rows)
            tasks.push_back(makeTask(1, 6));
        showList(tasks);
        list->taskList()->setEmptyLabel(QString::fromLatin1(c.label));
        const QImage image = UiTest::grab(list->taskList());
        // The label's grey text around the middle of the list; a row paints no grey there.
        const QRect middle(200, 190, 200, 20);
        bool grey = false;
        for (int y = middle.top(); y <= middle.bottom() && !grey; ++y)
            for (int x = middle.left(); x <= middle.right() && !grey; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Grey means clearly visible, darker than 200, and red and blue less than 8 apart.
                // A pixel of 128, 128, 128 counts; a white one fails the brightness test.
                grey = pixel.alpha() > 100 && pixel.red() < 200 && std::abs(pixel.red() - pixel.blue()) < 8;
            }
        EXPECT_EQ(grey, c.drawn);
    }
}

// Dragging rows 0 and 2 carries their ids and URLs and leaves out task 8 between them. Data in the
// same format but of another shape is refused.
TEST_F(TaskListTest, DragCarriesEveryDraggedId)
{
    showList({makeTask(7, 6, "a"), makeTask(8, 6, "b"), makeTask(9, 6, "c")});
    // mimeData() hands ownership to its caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(list->model().mimeData({list->model().index(0), list->model().index(2)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(TagDragData::taskUids(*data), (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(data->text(), QStringLiteral("http://127.0.0.1/a\nhttp://127.0.0.1/c"));

    QMimeData foreign;
    for (const char* bytes :
         {"<plist><dict/></plist>", "garbage", "<plist><array><string>1</string></array></plist>"}) {
        SCOPED_TRACE(bytes);
        // Replaces the bytes of the previous case. A dictionary, text that is no property list and
        // an array of strings must each give no ids.
        foreign.setData(QStringLiteral("KavoTaskDataType"), bytes);
        EXPECT_FALSE(TagDragData::taskUids(foreign));
    }
}

// Does the look at the disk and the making of the picture in one go on the calling thread, with
// the same name and size for both steps.
QPixmap pictureOfFileAt(const std::string& path, QSize size)
{
    const QString name = QString::fromStdString(path);
    return TaskListThumbnails::pictureOf(TaskListThumbnails::lookAt(name, size), name, size);
}

TEST_F(TaskListTest, ThumbnailsOfFinishedFiles)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(dir.pathOf("picture.png"))));
    std::ofstream(dir.pathOf("notes.txt")) << "text";
    const QSize size(32, 32);

    const QPixmap thumbnail = pictureOfFileAt(dir.pathOf("picture.png"), size);
    // The 200 x 100 picture is fitted into 32 x 32 with its proportions kept, which gives 32 x 16.
    EXPECT_EQ(thumbnail.size(), QSize(32, 16));
    EXPECT_EQ(thumbnail.toImage().pixelColor(16, 8), QColor(Qt::red));

    const QImage fail = ImageStore::named(QStringLiteral("TaskFail"), size).toImage();
    EXPECT_EQ(pictureOfFileAt(dir.pathOf("missing.png"), size).toImage(), fail);
    EXPECT_NE(pictureOfFileAt(dir.pathOf("notes.txt"), size).toImage(), fail);

    // Each file by its type: a thumbnail for an image whatever its name, the icon of its name's type for anything
    // else (what the row showed before the file was looked at), one icon a type however many files have it.
    std::filesystem::copy_file(dir.pathOf("picture.png"), dir.pathOf("picture.bin"));
    std::ofstream(dir.pathOf("other.txt")) << "more text";
    std::ofstream(dir.pathOf("fake.png")) << "not a picture";
    std::filesystem::create_directory(dir.pathOf("folder"));
    const auto iconOfName = [&](const char* name) {
        return TaskListThumbnails::iconOfName(QString::fromLatin1(name), false, size).toImage();
    };
    const struct {
        const char* file;
        QImage expected;
    } cases[] = {
        {"picture.bin", thumbnail.toImage()},
        {"notes.txt", iconOfName("notes.txt")},
        {"fake.png", iconOfName("fake.png")},
        {"folder", QFileIconProvider().icon(QFileIconProvider::Folder).pixmap(size).toImage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(pictureOfFileAt(dir.pathOf(c.file), size).toImage(), c.expected);
    }
    // Equal cache keys mean that both files share one pixmap, which is stricter than two icons
    // that look alike.
    EXPECT_EQ(pictureOfFileAt(dir.pathOf("notes.txt"), size).cacheKey(),
              pictureOfFileAt(dir.pathOf("other.txt"), size).cacheKey());
}

// A finished row's picture on a list whose main thread never looks at the file: the icon of the file's type when the
// task finishes and its row is painted, the thumbnail once the list's thread answers, kept on the task.
TEST_F(TaskListTest, FinishedRowShowsItsThumbnailOnceLookedAtOffThePaintingThread)
{
    // The picture gets a directory of its own, so that the watch on file calls below covers just
    // this file's surroundings.
    std::filesystem::create_directory(dir.pathOf("done"));
    const std::string path = dir.pathOf("done/picture.png");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    RVUrl::Ptr task = makeTask(1, 2, "done/picture.png");
    showList({task});
    const QSize size = RVTaskView::iconRect().size();
    const QPixmap placeholder = TaskListThumbnails::iconOfName(QString::fromStdString(path), false, size);

    // Starts after the picture is written, so the test's own file access is not counted.
    const UiTest::MainThreadFileCalls calls(dir.pathOf("done"));
    task->setStateValue(9);
    list->updateTaskWithUid(1, false);
    // repaint() paints before it returns, so the placeholder can be checked before the test waits
    // for the thumbnail.
    viewport()->repaint();
    const RVTaskView* row = list->getViewByUID(1);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->look().iconVisible);
    EXPECT_EQ(row->look().icon.cacheKey(), placeholder.cacheKey());

    ASSERT_TRUE(UiTest::waitUntil([&] { return row->look().icon.size() == QSize(32, 16); }, 20000));
    EXPECT_EQ(row->look().icon.toImage().pixelColor(16, 8), QColor(Qt::red));
    EXPECT_TRUE(UiTest::pixelNear(UiTest::grab(list->taskList()), RVTaskView::iconRect().center().x(),
                                  RVTaskView::iconRect().center().y(), Qt::red));
    EXPECT_TRUE(task->bigIcon().has_value());
    // A reload makes the row anew: it shows the picture kept on the task at once.
    list->reloadData();
    viewport()->repaint();
    ASSERT_TRUE(list->getViewByUID(1));
    EXPECT_EQ(list->getViewByUID(1)->look().icon.size(), QSize(32, 16));
    // From finishing to reload, no file call in that directory was made on the main thread.
    EXPECT_EQ(calls.paths(), std::vector<std::string>{});
}

// A picture shown is looked at again when its row is painted later (here at every paint): a file removed from outside
// turns into "TaskFail", one put back into its thumbnail again.
TEST_F(TaskListTest, FinishedRowFollowsItsFileOnLaterPaints)
{
    const std::string path = dir.pathOf("picture.png");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    showList({makeTask(1, 9, "picture.png")}, std::chrono::milliseconds(0));
    const QImage fail = ImageStore::named(QStringLiteral("TaskFail"), RVTaskView::iconRect().size()).toImage();
    // Fetches the presenter on each call and so does not depend on one staying alive between
    // paints.
    const auto icon = [&] { return list->getViewByUID(1)->look().icon; };
    ASSERT_TRUE(list->getViewByUID(1));
    ASSERT_TRUE(UiTest::waitUntil([&] { return icon().size() == QSize(32, 16); }, 20000));

    // Painted again until the row follows, as a shown list is: a look under way when the file changed, or one made
    // while it was being written, saw it as it was, and only a later paint looks again.
    const auto paintedUntil = [&](const std::function<bool()>& shown) {
        return UiTest::waitUntil(
            [&] {
                // update() only schedules a paint, which runs while waitUntil() processes events.
                // Each failed check therefore leads to another paint and another look at the file.
                viewport()->update();
                return shown();
            },
            20000);
    };
    std::filesystem::remove(path);
    ASSERT_TRUE(paintedUntil([&] { return icon().toImage() == fail; }));

    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    ASSERT_TRUE(paintedUntil([&] { return icon().size() == QSize(32, 16); }));
    EXPECT_EQ(icon().toImage().pixelColor(16, 8), QColor(Qt::red));
}

} // namespace
