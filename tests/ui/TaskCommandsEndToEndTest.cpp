// The task commands through the main window's menus on the real engine, downloading from a throttled loopback
// nginx: stopped downloads start again and finish while a selected one was deleted, the moves reach the engine's
// priorities, deleting with files takes the engine's package and the finished file, and the file manager on the
// session bus is shown the files the engine wrote.
#include "FakeFileManager.h"
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/TaskCommands.h"
#include "support/BusConnections.h"
#include "support/DefaultBuses.h"
#include "support/NginxPeer.h"
#include "support/PeerThread.h"
#include "support/TestData.h"

#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtGui/QAction>
#include <QtWidgets/QListView>

#include <algorithm>
#include <functional>

namespace MainWindowTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test serves random files from a rate-limited nginx, launches the window on the engine, then
// selects rows and triggers menu items, and judges the outcome by task states, files on disk and
// the engine's job states. The helpers build on each other: finishOneAndStopAnother adds two
// downloads and ends in stopThroughTheMenu, which calls select and then trigger. The menu items
// act on the list's current selection, so select has to come before trigger. Stopping, deleting
// and reordering take effect some time after the command returns, so the tests poll with a time
// limit.
class TaskCommandsEndToEndTest : public MainWindowFixture {
protected:
    // The result of item is used unchecked, so the outlet must name an item the menus hold.
    void trigger(const char* outlet) { controller->commands()->menus().item(QLatin1String(outlet))->trigger(); }

    // Selects the rows of these tasks in the list.
    void select(const std::vector<RVUrl::Ptr>& tasks)
    {
        // Filtering again and letting queued events run brings the rows up to date, so tasks added
        // or changed just before are found below.
        face().visibleTasks().applyFilter();
        AppTests::drainEvents();
        auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
        ASSERT_TRUE(list);
        // The Select flag used below adds to what is already selected, so an earlier selection has
        // to be cleared first.
        list->clearSelection();
        // Rows are matched by uid, so the order in which the tasks are given makes no difference
        // to the selection.
        for (int row = 0; row < taskRows(*controller).rowCount(); ++row)
            for (const RVUrl::Ptr& task : tasks)
                if (taskRows(*controller).uidAt(row) == task->uidValue())
                    list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
        AppTests::drainEvents();
        // Catches a task that has no row: with two tasks given and one row found, 1 is compared
        // with 2. A task given twice fails too, as its row is selected once.
        ASSERT_EQ(controller->selectedTasksUids().size(), tasks.size());
    }

    // Stops the tasks through the Transfers menu and waits until the engine has stopped them.
    void stopThroughTheMenu(const std::vector<RVUrl::Ptr>& tasks)
    {
        select(tasks);
        trigger("mmiStop");
        // The wait is per task, so each gets its own 30 seconds, and a task that never stops is
        // reported with its messages.
        for (const RVUrl::Ptr& task : tasks)
            ASSERT_TRUE(AppTests::runLoopUntil([&] { return task->stateValue() == TaskState::suspended; }, 30s))
                << AppTests::RealEngineFixture::allMessages(*task);
    }

    // Downloads the server's "done.bin" to its end and "slow.bin" partway, then stops the second.
    void finishOneAndStopAnother(TestSupport::NginxPeer& nginx, RVUrl::Ptr& done, RVUrl::Ptr& slow)
    {
        // The first download is waited for to its end before the second is added, so the later
        // stop meets one running task.
        done = add(nginx.httpUrl("/done.bin"));
        ASSERT_TRUE(done);
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return done->stateValue() == TaskState::finished; }, 30s))
            << AppTests::RealEngineFixture::allMessages(*done);
        slow = add(nginx.httpUrl("/slow.bin"));
        ASSERT_TRUE(slow);
        // The threshold of 64 KiB is 1/32 of the 2048 KiB that the callers serve as slow.bin, so
        // the package already holds data while most of the file is still to come.
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return slow->loadedSizeValue() >= 64 * 1024; }, 30s))
            << AppTests::RealEngineFixture::allMessages(*slow);
        stopThroughTheMenu({slow});
    }

    // UINT32_MAX is the state taken to mean that the engine has no such job. The job may go after
    // the delete command has returned, hence the polling; false means it was still there after 10
    // seconds.
    bool forgottenByTheEngine(uint32_t uid)
    {
        return AppTests::runLoopUntil([&] { return realEngine->GetJobState(uid) == UINT32_MAX; }, 10s);
    }

    // The file manager's record is compared as text, so the path must be encoded the way the
    // program sends it: a space becomes %20.
    static QString uri(const fs::path& path)
    {
        return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded);
    }
};

TEST_F(TaskCommandsEndToEndTest, StoppedDownloadsFinishFromTheSelectionOfWhichOneWasDeletedAndMovesReachTheEngine)
{
    TestSupport::NginxOptions options;
    // At 128 KiB a second, a file of 1536 KiB takes about 12 seconds over one connection, which
    // leaves time to stop all three partway.
    options.limitRate = "128k";
    TestSupport::NginxPeer nginx(options);
    std::vector<std::string> sources;
    // The sizes differ by a byte (1572864, 1572865, 1572866), so data that ended up in the wrong
    // task's file cannot pass the hash comparison below.
    for (int i = 0; i < 3; ++i)
        sources.push_back(nginx.putRandomFile("part" + std::to_string(i) + ".bin", 1536 * 1024 + i, 30 + i));
    launchWithWindowOnTheEngine();
    ASSERT_TRUE(UiTest::showActive(window()));
    std::vector<RVUrl::Ptr> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(add(nginx.httpUrl("/part" + std::to_string(i) + ".bin")));
    // Each task must have received something before the stop, so that the later start continues a
    // partial download.
    for (const RVUrl::Ptr& task : tasks) {
        ASSERT_TRUE(task);
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return task->loadedSizeValue() > 0; }, 30s))
            << AppTests::RealEngineFixture::allMessages(*task);
    }
    stopThroughTheMenu(tasks);

    // The last to the top, then the first to the bottom: the list and the engine's priorities agree.
    select({tasks[2]});
    trigger("mmiTop");
    select({tasks[0]});
    trigger("mmiBottom");
    // The list shows the new order once its rebuild is done, a few passes later.
    std::vector<uint32_t> listed;
    // From 0, 1, 2 the move to the top gives 2, 0, 1, and the move to the bottom then gives 2, 1,
    // 0.
    const std::vector<uint32_t> reordered = {tasks[2]->uidValue(), tasks[1]->uidValue(), tasks[0]->uidValue()};
    EXPECT_TRUE(UiTest::waitUntil([&] {
        // The lambda runs once per poll, so it starts from an empty vector; the last reading stays
        // in listed for the priorities below.
        listed.clear();
        for (int row = 0; row < taskRows(*controller).rowCount(); ++row)
            listed.push_back(taskRows(*controller).uidAt(row));
        return listed == reordered;
    })) << ::testing::PrintToString(listed);
    std::vector<int32_t> enginePriorities;
    for (uint32_t uid : listed)
        enginePriorities.push_back(enginePriority(uid));
    // Looks for a neighbouring pair whose left value is not smaller than the right. Finding none
    // means strictly ascending: 0, 1, 2 passes, while 0, 1, 1 fails.
    EXPECT_EQ(std::adjacent_find(enginePriorities.begin(), enginePriorities.end(), std::greater_equal<>()),
              enginePriorities.end())
        << ::testing::PrintToString(enginePriorities);

    // The selection was taken before the middle task went.
    const std::vector<uint32_t> selection = {tasks[0]->uidValue(), tasks[1]->uidValue(), tasks[2]->uidValue()};
    const fs::path deletedPackage = tasks[1]->wrapperPath();
    // Deleting through the face instead of the menu asks for no confirmation, in keeping with the
    // check for an empty prompt at the end.
    face().deleteTasks({tasks[1]->uidValue()}, false);
    TaskCommands::menuStartAction(taskList(), selection);

    for (size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        const RVUrl::Ptr& task = tasks[i];
        // The wait also ends on resumableError, so a failed download shows its messages at once
        // and not after 60 seconds.
        ASSERT_TRUE(AppTests::runLoopUntil(
            [&] {
                return task->stateValue() == TaskState::finished || task->stateValue() == TaskState::resumableError;
            },
            60s));
        EXPECT_EQ(task->stateValue(), TaskState::finished) << AppTests::RealEngineFixture::allMessages(*task);
        // Equal hashes show that the part from before the stop and the part from after it were
        // joined without a gap or overlap.
        EXPECT_EQ(TestSupport::FileSha256Hex(*task->targetFilePath()), TestSupport::FileSha256Hex(sources[i]));
    }
    // The start was given the deleted id as well; it must not have brought back the job, its
    // package or its file.
    EXPECT_TRUE(forgottenByTheEngine(selection[1]));
    EXPECT_FALSE(fs::exists(deletedPackage));
    EXPECT_FALSE(fs::exists(downloads() / "part1.bin"));
    EXPECT_TRUE(prompt->asked.empty());
}

TEST_F(TaskCommandsEndToEndTest, DeletingWithFilesTakesTheEnginesPackageAndTheFinishedFile)
{
    TestSupport::NginxOptions options;
    options.limitRate = "256k";
    TestSupport::NginxPeer nginx(options);
    nginx.putRandomFile("done.bin", 48 * 1024, 5);
    nginx.putRandomFile("slow.bin", 2048 * 1024, 6);
    launchWithWindowOnTheEngine();
    ASSERT_TRUE(UiTest::showActive(window()));
    RVUrl::Ptr done;
    RVUrl::Ptr slow;
    // An ASSERT inside the helper leaves only the helper. Without this wrapper the test would go
    // on and dereference null tasks.
    ASSERT_NO_FATAL_FAILURE(finishOneAndStopAnother(nginx, done, slow));
    const fs::path file = *done->targetFilePath();
    const fs::path package = slow->wrapperPath();
    ASSERT_TRUE(fs::exists(file));
    ASSERT_TRUE(fs::is_directory(package));

    select({done, slow});
    // The answer is queued before the trigger because the question comes up while the command
    // runs. It presses the first button with the box ticked.
    prompt->answers.push_back({PromptAnswer::firstButton, true});
    trigger("mmiDeleteWithFiles");
    // Two tasks are deleted, yet there is one question for the whole selection.
    ASSERT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgDeleteTask"});
    face().tasker()->setAllowCaching(false);
    EXPECT_EQ(face().tasker()->taskWithUID(done->uidValue()), nullptr);
    EXPECT_EQ(face().tasker()->taskWithUID(slow->uidValue()), nullptr);
    EXPECT_TRUE(forgottenByTheEngine(done->uidValue()));
    EXPECT_TRUE(forgottenByTheEngine(slow->uidValue()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(package));
    EXPECT_FALSE(fs::exists(downloads() / "slow.bin"));
    EXPECT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 0; }));
    // The ticked box is stored under the key for deleting with files alone, so a plain delete
    // would still ask.
    EXPECT_TRUE(defaults().objectForKey("dontShowAgainDeleteWFMess").toBool());
    EXPECT_TRUE(defaults().objectForKey("dontShowAgainDeleteMess").isAbsent());
}

TEST_F(TaskCommandsEndToEndTest, TheFileManagerIsShownTheFilesTheEngineWrote)
{
    TestSupport::NginxOptions options;
    options.limitRate = "256k";
    TestSupport::NginxPeer nginx(options);
    nginx.putRandomFile("done.bin", 48 * 1024, 7);
    nginx.putRandomFile("slow.bin", 2048 * 1024, 8);
    FakeFileManager manager;
    TestSupport::PeerThread managerThread;
    // The manager's slots run on this thread, so it can answer calls while the main thread is
    // busy.
    manager.moveToThread(&managerThread);
    managerThread.start();
    // On the program's session bus, which the fixture made.
    TestSupport::BusConnections connections;
    QDBusConnection server =
        connections.open(TestSupport::DefaultBuses::shared().sessionAddress(), QStringLiteral("file-manager"));
    // The object is registered before the service name, so whoever sees the name on the bus also
    // finds the object behind it.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    launchWithWindowOnTheEngine();
    ASSERT_TRUE(UiTest::showActive(window()));

    RVUrl::Ptr done;
    RVUrl::Ptr slow;
    ASSERT_NO_FATAL_FAILURE(finishOneAndStopAnother(nginx, done, slow));

    select({done});
    trigger("mmiShowInFinder");
    select({slow});
    // A second menu item, with a different outlet name, has to lead to the same reveal.
    trigger("miShowInFinder");
    EXPECT_TRUE(AppTests::runLoopUntil([&] { return manager.shown().size() == 2; }, 5s));
    // The order is that of the two triggers: the finished task by its file, the stopped one by its
    // package.
    EXPECT_EQ(manager.shown(), (QStringList{uri(*done->targetFilePath()), uri(slow->wrapperPath())}));

    // Its file gone, the finished task gives the alert and nothing is shown.
    fs::remove(*done->targetFilePath());
    select({done});
    trigger("mmiShowInFinder");
    EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgFileNotFound"});
    EXPECT_EQ(manager.shown().size(), 2);

    // The name is given back while the manager still exists, so no later call on the bus is routed
    // to it.
    server.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

} // namespace
} // namespace MainWindowTests
