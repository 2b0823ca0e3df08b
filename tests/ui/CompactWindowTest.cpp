// The compact window over the launched controller's real store (the engine scripted): which tasks it lists and
// in what order, stepping, the empty state, the state line, button and bar of each state (the Japanese order
// too), long texts cut with an ellipsis, a finished task shown without touching its record, and start/stop sent once
// for a double click. Then with the main window's controller: every way of closing returns to the main window and keeps
// the frame, the next launch starts as the last run ended, and drops reach the controller.

#include "MainWindowFixture.h"
#include "app/TaskControlFixture.h"
#include "support/ui/UiFixture.h"

#include "App/Session/TaskSession.h"
#include "App/TaskList/ViewState.h"
#include "Model/Records/KavoLogItem.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Controls/ProgressViews.h"
#include "UI/MainWindow/Bandwidth/KavoSpeedWindowController.h"
#include "UI/MainWindow/CompactWindowController.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/WindowSwitcher.h"

#include <QtCore/QLocale>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QHelpEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The widget application must exist before the controller's fixture makes a core one.
struct WidgetApplication {
    WidgetApplication() { UiTest::application(); }
};

using TaskState::downloading, TaskState::queued, TaskState::suspended, TaskState::failed, TaskState::finished,
    TaskState::resumableError, TaskState::tooManyErrors, TaskState::finalization;

// Bases are built in the order they are listed, so WidgetApplication has to stay in front of
// TaskControlFixture. Swapping them would let the fixture make its core application first.
class CompactWindowTest : private WidgetApplication, public AppTests::TaskControlFixture {
protected:
    void TearDown() override
    {
        // The controller's callbacks capture this test and read the fixture's task list, so it
        // must be gone before the base tears those down.
        compact.reset();
        // The default locale holds for the whole process, and a test here changes it for its
        // Japanese case.
        QLocale::setDefault(QLocale::c());
        TaskControlFixture::TearDown();
    }

    struct TaskRow {
        std::string name;
        int state;
        uint32_t priority;
    };
    // Priorities are set once every task exists: making a task numbers the others afresh.
    std::vector<RVUrl::Ptr> makeTasks(const std::vector<TaskRow>& rows)
    {
        std::vector<RVUrl::Ptr> tasks;
        for (const TaskRow& row : rows)
            tasks.push_back(makeTask(row.name, row.state));
        // The tasks were pushed in row order, so index i means the same task in both lists.
        for (size_t i = 0; i < rows.size(); ++i)
            tasks[i]->setPriorityValue(rows[i].priority);
        saveTasks();
        return tasks;
    }

    CompactWindowController& makeCompact()
    {
        // A second call replaces the earlier controller, so a loop can call this once for each
        // case. Both drop callbacks refuse whatever they get, and the last two only note the
        // request in controlled, so no transfer is started or stopped by the button.
        compact = std::make_unique<CompactWindowController>(CompactWindowController::Seams{
            [](const QMimeData&) { return false; },
            [](const QMimeData&) { return false; },
            {},
            [this](uint32_t uid) { controlled.push_back("start " + std::to_string(uid)); },
            [this](uint32_t uid) { controlled.push_back("stop " + std::to_string(uid)); }});
        // The source of active tasks has to be in place before initView, which builds the list
        // from it.
        compact->setActiveTasks([this] { return taskList().activeTasks(); });
        compact->initView();
        return *compact;
    }
    // What the start/pause button asked: "start" or "stop", and the task's id.
    std::vector<std::string> controlled;

    std::string nameOf(uint32_t uid) const
    {
        // An id that is unknown, or that belongs to a record of another type, turns into "?", so a
        // wrong list shows up as a readable mismatch.
        const auto task = std::dynamic_pointer_cast<RVUrl>(face().tasker()->taskWithUID(uid));
        return task ? task->targetFileName() : "?";
    }
    std::vector<std::string> listed() const
    {
        // Keeps the controller's own order, so comparing the result checks the sorting as well as
        // the choice of tasks.
        std::vector<std::string> names;
        for (uint32_t uid : compact->tasksArray())
            names.push_back(nameOf(uid));
        return names;
    }
    std::string line() const { return compact->lblFileSize()->text().toStdString(); }
    // Asks whether the widget would show if the window did. Most tests using it never show the
    // window, and plain isVisible() would then be false for everything.
    bool shows(QWidget* widget) const { return widget->isVisibleTo(compact->window()); }

    std::unique_ptr<CompactWindowController> compact;
};

TEST_F(CompactWindowTest, ListsTheActiveTasksByPriorityAndStepsWithinThem)
{
    // The rows are deliberately out of priority order. Sorted, the active ones are queued (1),
    // retrying (2), running (3) and finishing (4). The suspended task has priority 0 and would
    // come first if it were wrongly counted as active; the finished and failed ones would come
    // last.
    const std::vector<RVUrl::Ptr> tasks = makeTasks({{"running.bin", downloading, 3},
                                                     {"paused.bin", suspended, 0},
                                                     {"queued.bin", queued, 1},
                                                     {"retrying.bin", resumableError, 2},
                                                     {"finishing.bin", finalization, 4},
                                                     {"done.bin", finished, 5},
                                                     {"failed.bin", failed, 6}});
    const RVUrl::Ptr paused = tasks[1];
    makeCompact();
    EXPECT_EQ(listed(), (std::vector<std::string>{"queued.bin", "retrying.bin", "running.bin", "finishing.bin"}));

    QWidget* window = compact->window();
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* shown;
        bool upEnabled;
        bool downEnabled;
    };
    // The steps build on one another: each starts on the task where the one before it stopped.
    // Stepping past either end stays put and does not wrap round, and a key other than up and down
    // changes nothing.
    const Step steps[] = {
        {"the first after building", [] {}, "queued.bin", false, true},
        {"up key on the first", [&] { QTest::keyClick(window, Qt::Key_Up); }, "queued.bin", false, true},
        {"down key", [&] { QTest::keyClick(window, Qt::Key_Down); }, "retrying.bin", true, true},
        {"down button", [&] { compact->btnDown()->click(); }, "running.bin", true, true},
        {"down key to the last", [&] { QTest::keyClick(window, Qt::Key_Down); }, "finishing.bin", true, false},
        {"down key on the last", [&] { QTest::keyClick(window, Qt::Key_Down); }, "finishing.bin", true, false},
        {"up button", [&] { compact->btnUp()->click(); }, "running.bin", true, true},
        {"another key", [&] { QTest::keyClick(window, Qt::Key_Left); }, "running.bin", true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(compact->lblFileName()->text().toStdString(), step.shown);
        // The label and the current id are checked separately, since the name could change while
        // the button still acted on another task.
        EXPECT_EQ(nameOf(compact->getCurrenUID()), step.shown);
        EXPECT_EQ(compact->btnUp()->isEnabled(), step.upEnabled);
        EXPECT_EQ(compact->btnDown()->isEnabled(), step.downEnabled);
    }

    // A single update neither rebuilds the list nor touches the task shown when it is another one.
    paused->setStateValue(downloading);
    // This task now counts as active and its priority of 0 would put it on top, yet the list must
    // stay at four entries until initView runs.
    compact->updateTask(paused->uidValue());
    compact->updateTask(compact->getCurrenUID());
    EXPECT_EQ(listed().size(), 4u);
    EXPECT_EQ(compact->lblFileName()->text().toStdString(), "running.bin");
    // A rebuild takes it in and starts from the top again.
    compact->initView();
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"paused.bin", "queued.bin", "retrying.bin", "running.bin", "finishing.bin"}));
    EXPECT_EQ(compact->currentIndex(), 0);
    EXPECT_EQ(compact->lblFileName()->text().toStdString(), "paused.bin");
}

TEST_F(CompactWindowTest, WithNoActiveTaskOnlyTheMessageShows)
{
    // The last row is the one active task among the three, so back() returns the one the window
    // must show.
    const RVUrl::Ptr running =
        makeTasks({{"done.bin", finished, 0}, {"paused.bin", suspended, 1}, {"running.bin", downloading, 2}}).back();
    makeCompact();
    ASSERT_EQ(compact->getCurrenUID(), running->uidValue());
    EXPECT_FALSE(shows(compact->lblProgress()));
    EXPECT_TRUE(shows(compact->btnChangeState()));

    // The last active task stops: the next rebuild finds none.
    running->setStateValue(suspended);
    // The state was changed on the record alone, so the window learns of it through this rebuild.
    compact->initView();
    EXPECT_TRUE(shows(compact->lblProgress()));
    EXPECT_EQ(compact->lblProgress()->text().toStdString(), "No active downloads");
    EXPECT_EQ(compact->lblProgress()->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(compact->lblFileName()->text().isEmpty());
    EXPECT_TRUE(compact->lblFileSize()->text().isEmpty());
    EXPECT_FALSE(shows(compact->btnChangeState()));
    EXPECT_FALSE(shows(compact->progress()));
    EXPECT_FALSE(compact->btnUp()->isEnabled());
    EXPECT_FALSE(compact->btnDown()->isEnabled());
    // An id of 0 stands for no task.
    EXPECT_EQ(compact->getCurrenUID(), 0u);
    // Stepping in an empty list must not pick an entry that isn't there.
    QTest::keyClick(compact->window(), Qt::Key_Down);
    EXPECT_EQ(compact->getCurrenUID(), 0u);

    // It starts again: the next rebuild shows it in place of the message.
    running->setStateValue(downloading);
    compact->initView();
    EXPECT_EQ(compact->getCurrenUID(), running->uidValue());
    EXPECT_FALSE(shows(compact->lblProgress()));
    EXPECT_TRUE(shows(compact->btnChangeState()));
    EXPECT_TRUE(shows(compact->progress()));
}

TEST_F(CompactWindowTest, TheStateLineButtonAndBarFollowTheTaskShown)
{
    struct Case {
        const char* name;
        int state;
        int64_t fileSize;
        int64_t loaded;
        const char* locale;
        std::string line;
        const char* image;
        bool buttonEnabled;
        bool barShown;
        double barValue; // negative: as it was
        double barAlpha;
    };
    // The bar is loaded over total as a percentage: 500'000 of 2'000'000 gives 25, and an unknown
    // size of 0 gives 0 instead of a division by zero. Sizes are written in steps of 1000, hence
    // 2.00 MB. Full opacity goes with downloading and finishing, half with the other states. The
    // Japanese line names the total before the loaded part.
    const Case cases[] = {
        {"downloading", downloading, 2'000'000, 500'000, "en_US", "Downloading 500.00 KB of 2.00 MB", "CompactBtnPause",
         true, true, 25, 1.0},
        {"downloading, Japanese", downloading, 2'000'000, 500'000, "ja_JP", "Downloading 2.00 MB of 500.00 KB",
         "CompactBtnPause", true, true, 25, 1.0},
        {"size not known yet", downloading, 0, 0, "en_US", "Downloading", "CompactBtnPause", true, true, 0, 1.0},
        {"queued", queued, 2'000'000, 0, "en_US", "Queued 0 of 2.00 MB", "CompactBtnStart", true, true, 0, 0.5},
        {"resumable error", resumableError, 2'000'000, 500'000, "en_US", "Connection refused", "CompactBtnStart", true,
         true, 25, 0.5},
        {"too many errors", tooManyErrors, 2'000'000, 500'000, "en_US", "Connection refused", "CompactBtnStart", true,
         true, 25, 0.5},
        {"failed", failed, 2'000'000, 500'000, "en_US", "Connection refused", "CompactBtnStart", true, true, 25, 0.5},
        {"finishing", finalization, 2'000'000, 2'000'000, "en_US", "Finishing", "CompactBtnPause", false, true, -1,
         1.0},
        {"finished while shown", finished, 2'000'000, 2'000'000, "en_US", "Complete", "CompactBtnStart", true, false,
         100, 0.5},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the controller is made, so that both building the window and the later update
        // run under the case's locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // Each task starts as downloading so that makeCompact lists it. A failed or finished one
        // would be left out of the list, so the state under test is set afterwards and shown
        // through updateTask, which does not rebuild.
        const RVUrl::Ptr task = makeTask("case" + std::to_string(n++) + ".bin", downloading);
        makeCompact();
        ASSERT_EQ(compact->getCurrenUID(), task->uidValue());
        // Finishing leaves the bar as it stood, so its value is taken before the update to compare
        // with.
        const double barBefore = compact->progress()->doubleValue();
        task->setStateValue(c.state);
        task->setFileSizeValue(c.fileSize);
        task->setLoadedSizeValue(c.loaded);
        task->addLogItem(KavoLogItem("Connecting", 0, false));
        // Two log items are added so that the error states prove they show the latest one, not the
        // first.
        task->addLogItem(KavoLogItem("Connection refused", 0, false));
        compact->updateTask(task->uidValue());

        EXPECT_EQ(line(), c.line);
        EXPECT_EQ(compact->btnChangeState()->property("image").toString().toStdString(), c.image);
        EXPECT_EQ(compact->btnChangeState()->isEnabled(), c.buttonEnabled);
        EXPECT_EQ(shows(compact->progress()), c.barShown);
        EXPECT_DOUBLE_EQ(compact->progress()->doubleValue(), c.barValue < 0 ? barBefore : c.barValue);
        const QColor bar = compact->progress()->barColor();
        // rgb() leaves the opacity out, so the colour must be the same in every state while the
        // next check covers the fading.
        EXPECT_EQ(bar.rgb(), QColor(38, 120, 245).rgb());
        EXPECT_NEAR(bar.alphaF(), c.barAlpha, 0.01);
        // Without this the next case would find two active tasks and might show the wrong one.
        dropTask(task);
    }
}

TEST_F(CompactWindowTest, LongTextsEndInAnEllipsisAndShowWholeAsToolTip)
{
    const std::string longName =
        "a-very-long-file-name-that-can-never-fit-the-compact-window-" + std::string(40, 'x') + ".bin";
    const std::string longError = "Connection refused by the server at the other end after several attempts to "
                                  "reach it over a slow and unreliable network";
    struct Case {
        const char* name;
        int state;
        std::string fileName;
        bool nameCut;
        bool lineCut;
    };
    const Case cases[] = {
        {"short texts", resumableError, "short.bin", false, false},
        {"long name, long error line", resumableError, longName, true, true},
    };
    // The case's state is set only after the list is built, and the row's nameCut flag also picks
    // the log text, so a long name always comes with a long error line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask(c.fileName, downloading);
        makeCompact();
        task->setStateValue(c.state);
        task->addLogItem(KavoLogItem(c.nameCut ? longError : "Refused", 0, false));
        compact->updateTask(task->uidValue());
        // A fixed width makes the outcome depend on the texts: "short.bin" and "Refused" fit into
        // 340 pixels, the long ones do not.
        compact->window()->resize(340, compact->window()->height());
        ASSERT_TRUE(UiTest::showActive(compact->window()));

        for (const auto& [label, cut] :
             {std::pair{compact->lblFileName(), c.nameCut}, {compact->lblFileSize(), c.lineCut}}) {
            SCOPED_TRACE(label->text().toStdString());
            // The label keeps the whole text; what it draws fits it, ending in "…" when cut.
            EXPECT_EQ(label->isElided(), cut);
            const QString shown = label->shownText();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
            EXPECT_EQ(shown.endsWith(QChar(0x2026)), cut);
            // A cut text loses its last character, the ellipsis, and what remains must be the
            // beginning of the whole text. An uncut one is compared as it is.
            EXPECT_TRUE(label->text().startsWith(shown.chopped(cut ? 1 : 0)));
            // The tool tip is the whole text, and only for a cut one.
            QToolTip::hideText();
            // The help event is sent straight to the label, which spares the test from hovering
            // and waiting for the tool tip delay.
            QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
            QCoreApplication::sendEvent(label, &help);
            // A tip that is not visible counts as empty, so for an uncut label the check demands
            // that none appeared. Tool tips are shared by the application, which is why an earlier
            // one is hidden first.
            EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), cut ? label->text() : QString());
        }
        QToolTip::hideText();
        compact->window()->hide();
        dropTask(task);
    }
}

TEST_F(CompactWindowTest, AFinishedTaskShowsCompleteWithItsRecordUntouched)
{
    // A download that ended short of the size the server announced.
    const RVUrl::Ptr task = makeTask("short.bin", downloading);
    // 400 of 1000 bytes would put the bar at 40, so the 100 expected below can come only from the
    // finished state.
    task->setFileSizeValue(1000);
    task->setLoadedSizeValue(400);
    makeCompact();
    task->setStateValue(finished);
    saveTasks();
    // Starting from a saved record without changes means that a change found later was made by
    // updateTask.
    ASSERT_FALSE(task->hasChanges());

    compact->updateTask(task->uidValue());
    EXPECT_EQ(line(), "Complete");
    EXPECT_DOUBLE_EQ(compact->progress()->doubleValue(), 100);
    EXPECT_EQ(task->loadedSizeValue(), 400);
    EXPECT_EQ(task->fileSizeValue(), 1000);
    EXPECT_FALSE(task->hasChanges());
}

TEST_F(CompactWindowTest, TheButtonStartsOrStopsTheTaskShownOnceForADoubleClick)
{
    struct Case {
        const char* name;
        int state;
        const char* asked;
    };
    const Case cases[] = {
        {"downloading", downloading, "stop"},
        {"queued", queued, "start"},
        {"resumable error", resumableError, "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three states count as active, so the task can be made in its state directly and the
        // new controller still lists it.
        const RVUrl::Ptr task = makeTask("toggle.bin", c.state);
        makeCompact();
        ASSERT_TRUE(UiTest::showActive(compact->window()));
        // Requests noted in the round before would otherwise fail the comparison with a single
        // entry.
        controlled.clear();
        // A double click as it arrives: a click, then a double-click press and its release.
        QPushButton* button = compact->btnChangeState();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseDClick(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        // Exactly one entry such as "stop 7" may be there. The inner brackets make a std::string
        // first; two character pointers cannot be added.
        EXPECT_EQ(controlled, (std::vector<std::string>{c.asked + (" " + std::to_string(task->uidValue()))}));
        // Lets events queued by the clicks run while the controller still exists.
        AppTests::drainEvents();
        // The controller goes before its task is dropped, so it never refers to a task that is no
        // longer there.
        compact.reset();
        dropTask(task);
    }
}

} // namespace

namespace MainWindowTests {
namespace {

// Here the compact window comes from the main window's own controller, so the switching, the
// stored settings and the drop handling are the application's. The tests must launch first, as the
// helpers reach everything through that controller.
class CompactModeTest : public MainWindowFixture {
protected:
    WindowSwitcher& switcher() const { return controller->commands()->switcher(); }
    // Null as long as the main window is the one in use, which the tests rely on to tell the two
    // modes apart.
    CompactWindowControl* compactWindow() const { return switcher().compactWindowController(); }

    void relaunch()
    {
        // Quitting first lets the run leave its mode behind for the next launch to read. Pointers
        // to the windows should be fetched again afterwards, as the tests do.
        quit();
        launchWithWindow();
    }

    RVUrl::Ptr makeTask(const std::string& name, int state, int64_t speed)
    {
        const RVUrl::Ptr task = face().tasker()->newEmptyTaskWithType(0);
        // EXPECT is used because ASSERT returns without a value and so works only in functions
        // returning void.
        EXPECT_TRUE(task);
        task->setUrl("http://127.0.0.1/" + name);
        task->setDecodedTargetFilePath((downloads() / name).string());
        // State and speed are written straight to the record, without the session, and nothing is
        // saved here.
        task->setStateValue(state);
        task->setLoadSpeedValue(speed);
        return task;
    }

    // What a walk over every stored task shows: the active tasks as the store sorts them by priority (absent first,
    // equal ones in store order), and the sum of the downloading ones' speeds.
    struct Shown {
        std::vector<uint32_t> compactList;
        int64_t speed = 0;
    };
    // Works out the expected result the slow way, from the stored records alone, so it shares no
    // running totals or cached lists with the code under test.
    Shown walkOverEveryTask() const
    {
        Shown shown;
        for (const RVTask::Ptr& task :
             face().tasker()->managedObjectContext()->fetch<RVTask>(RVTask::entityName, {}, {{"priority"}})) {
            // A task marked deleted is still stored, but it counts neither for the list nor for
            // the speed.
            if (task->isDeletedTaskValue())
                continue;
            const int state = task->stateValue();
            if (state == downloading || state == queued || state == finalization || state == resumableError)
                shown.compactList.push_back(task->uidValue());
            // Narrower than the list: a queued, finishing or retrying task is listed, but its
            // speed is not added even if one is stored.
            if (state == downloading)
                shown.speed += task->loadSpeedValue();
        }
        return shown;
    }
};

TEST_F(CompactModeTest, TheSpeedSampleAndTheCompactListShowWhatAWalkOverEveryTaskFinds)
{
    launchWithWindow();
    std::filesystem::create_directories(downloads());
    // As made, the speed is 1'000 + 20'000 = 21'000. The paused task's 5'000 and the finished
    // one's 9'000 are there to show up if they are added by mistake.
    const RVUrl::Ptr fast = makeTask("fast.bin", downloading, 1'000);
    const RVUrl::Ptr faster = makeTask("faster.bin", downloading, 20'000);
    const RVUrl::Ptr paused = makeTask("paused.bin", suspended, 5'000);
    const RVUrl::Ptr waiting = makeTask("waiting.bin", queued, 0);
    makeTask("done.bin", finished, 9'000);
    const RVUrl::Ptr retrying = makeTask("retrying.bin", resumableError, 0);
    const RVUrl::Ptr finishing = makeTask("finishing.bin", finalization, 0);
    saveTasks();
    switcher().showCompactWindow();
    // The switcher hands out the general interface; the list and initView are reached through the
    // concrete type.
    auto* compact = dynamic_cast<CompactWindowController*>(compactWindow());
    ASSERT_NE(compact, nullptr);
    KavoSpeedWindowController& speed = controller->commands()->speedWindow();
    TaskSession& session = face().session();
    // State changes go through the session, as opposed to the speeds, priorities and deletion
    // marks, which the steps write on the records. The sample and the list must keep up with both
    // ways.
    const auto setState = [&](const RVUrl::Ptr& task, int state) {
        session.setTaskState(*task, state, StateFollowUp::saveAndRefreshRow);
    };
    // Declared out here because the step that adds the task fills it and later steps use it.
    RVUrl::Ptr added;

    // The order matters, since each step changes the store the one before it left. The priority
    // steps cover the edges of sorting: a new smallest value, two equal ones, which fall back to
    // store order, and a missing one, which sorts first.
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"as made", [] {}},
        {"a paused task starts", [&] { setState(paused, queued); }},
        {"it downloads", [&] { setState(paused, downloading); }},
        {"its speed changes", [&] { paused->setLoadSpeedValue(300'000); }},
        {"a download stops", [&] { setState(fast, suspended); }},
        {"a download finishes", [&] { setState(faster, finished); }},
        {"a task finishes finishing", [&] { setState(finishing, finished); }},
        {"a task is added downloading", [&] { added = makeTask("added.bin", downloading, 4'000); }},
        {"a task waits at the top", [&] { waiting->setPriorityValue(0); }},
        {"two share a priority", [&] { retrying->setPriorityValue(waiting->priorityValue()); }},
        {"a task loses its priority", [&] { added->setPriority(Platform::Value()); }},
        {"a download is marked deleted", [&] { paused->setIsDeletedTaskValue(true); }},
        {"it is back", [&] { paused->setIsDeletedTaskValue(false); }},
        {"a download is deleted", [&] { session.deleteTasks({paused->uidValue()}, false); }},
        {"the added one fails", [&] { setState(added, failed); }},
        {"a stopped task resumes", [&] { setState(fast, downloading); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const Shown expected = walkOverEveryTask();
        // Takes one sample and appends it to the graph, so the newest value is the one to compare.
        speed.speedUpdate();
        ASSERT_FALSE(speed.graph().speeds().empty());
        EXPECT_EQ(speed.graph().speeds().back(), expected.speed);
        compact->initView();
        EXPECT_EQ(compact->tasksArray(), expected.compactList);
        EXPECT_EQ(compact->getCurrenUID(), expected.compactList.empty() ? 0u : expected.compactList.front());
    }
}

TEST_F(CompactModeTest, EveryWayOfClosingReturnsToTheMainWindowAndKeepsTheFrame)
{
    launchWithWindow();
    struct Case {
        const char* name;
        std::function<void(CompactWindowController&)> close;
        QRect frame;
    };
    // Every way of closing gets a frame of its own, so a position left over from the round before
    // cannot pass for the one just saved.
    const Case cases[] = {
        {"close button", [](CompactWindowController& c) { QTest::mouseClick(c.btnClose(), Qt::LeftButton); },
         QRect(50, 60, 400, 64)},
        {"Close command",
         [](CompactWindowController& c) { QTest::keyClick(c.window(), Qt::Key_W, Qt::ControlModifier); },
         QRect(70, 90, 360, 64)},
        {"window manager", [](CompactWindowController& c) { c.window()->close(); }, QRect(90, 30, 300, 64)},
    };
    // A default rectangle is not valid, so the first round has no earlier frame to compare with.
    QRect previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(UiTest::showActive(window()));
        // Switches from the main window to the compact one. The switcher and the stored view state
        // must both say so, and the next launch depends on the stored one.
        switcher().switchWindow();
        ASSERT_TRUE(switcher().isCompactView());
        EXPECT_TRUE(face().viewState().isCompactView());
        auto* compact = dynamic_cast<CompactWindowController*>(compactWindow());
        ASSERT_NE(compact, nullptr);
        EXPECT_FALSE(window()->isVisible());
        // It comes back where it was left.
        if (previous.isValid()) {
            EXPECT_EQ(compact->window()->geometry(), previous);
        }
        ASSERT_TRUE(UiTest::showActive(compact->window()));
        // Moved only after the remembered frame has been checked; this is the frame that closing
        // has to store.
        compact->window()->setGeometry(c.frame);

        c.close(*compact);
        EXPECT_FALSE(switcher().isCompactView());
        EXPECT_FALSE(face().viewState().isCompactView());
        // Closing makes the switcher let go of the controller, so the local pointer must not be
        // used from here on.
        EXPECT_EQ(compactWindow(), nullptr);
        EXPECT_TRUE(window()->isVisible());
        // The frame is stored as x, y, width and height with single spaces, "50 60 400 64" in the
        // first round.
        EXPECT_EQ(defaults().stringForKey("KavoCompactWindow"), QStringLiteral("%1 %2 %3 %4")
                                                                    .arg(c.frame.x())
                                                                    .arg(c.frame.y())
                                                                    .arg(c.frame.width())
                                                                    .arg(c.frame.height())
                                                                    .toStdString());
        // Finishes what closing left in the event queue before the next round opens a new compact
        // window.
        AppTests::drainEvents();
        previous = c.frame;
    }
}

TEST_F(CompactModeTest, TheNextLaunchStartsInTheModeTheLastRunEndedIn)
{
    launchWithWindow();
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(compactWindow(), nullptr);

    switcher().switchWindow();
    // Quits while compact, so the new run must open the compact window and keep the main one
    // hidden.
    relaunch();
    ASSERT_NE(compactWindow(), nullptr);
    EXPECT_TRUE(compactWindow()->window()->isVisible());
    EXPECT_TRUE(controller->isCompactView());
    EXPECT_FALSE(window()->isVisible());
    // While compact, bringing the application forward brings the compact window.
    controller->showMainWindow();
    EXPECT_FALSE(window()->isVisible());

    // Closing the compact window goes back to the main one and does not end the run, so the second
    // relaunch starts with the main window.
    compactWindow()->window()->close();
    EXPECT_TRUE(window()->isVisible());
    relaunch();
    EXPECT_EQ(compactWindow(), nullptr);
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(CompactModeTest, DropsOnTheCompactWindowReachTheController)
{
    launchWithWindow();
    switcher().showCompactWindow();
    ASSERT_NE(compactWindow(), nullptr);
    // With this setting on, the dropped address must arrive at the new task dialog, which the
    // fixture records instead of showing.
    KavoSettingsSingleton::setSettingObject(true, "ShowNewTaskWindow");
    QMimeData data;
    data.setText("http://a.example.com/x.zip");
    const QPoint at(20, 20);
    // The drag offers both copy and move, so that accepting it as a copy is a choice made by the
    // window.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(compactWindow()->window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(compactWindow()->window(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The dialog may be asked for only after the drop has returned, so the event loop runs for up
    // to two seconds.
    EXPECT_TRUE(AppTests::runLoopUntil([&] { return !recordingDialogs->shownUrls.empty(); }, std::chrono::seconds(2)));
}

} // namespace
} // namespace MainWindowTests
