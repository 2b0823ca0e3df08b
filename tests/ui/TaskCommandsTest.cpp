// The task commands over the launched controller and its real store (the engine scripted): start and stop
// order, the delete confirmation and its suppression keys, copying addresses, moves, revealing through the
// file manager on a private bus, and opening a task's file. Ids of tasks gone by then are skipped.

#include "FakeFileManager.h"
#include "Model/Records/TaskStates.h"
#include "app/TaskControlFixture.h"
#include "support/PeerThread.h"
#include "support/PrivateBus.h"
#include "support/ui/UiFixture.h"

#include "App/Intake/UrlIntake.h"
#include "UI/MainWindow/DockTile.h"
#include "UI/MainWindow/FileReveal.h"
#include "UI/MainWindow/TaskCommands.h"

#include <QtDBus/QDBusConnection>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

#include <fstream>
#include <map>
#include <optional>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

// The widget application must exist before the controller's fixture makes a core one.
struct WidgetApplication {
    // Bases are constructed in the order the test class lists them, so this runs before
    // TaskControlFixture. With the two swapped, the fixture would make its application first, and
    // a process can have only one.
    WidgetApplication() { UiTest::application(); }
};

// The tests call TaskCommands directly with lists of ids and compare what was recorded: the
// engine's job calls, the refreshed rows, the prompt's questions and the URLs that would have been
// opened. Nothing is downloaded; a task's state is set by hand to whatever the command needs to
// find. The records and the defaults pile up within a test, so they are cleared between a setup
// and its check, and table cases drop the tasks they made before the next case runs. Ids are read
// from tasks before these are dropped and then passed on, which imitates a selection that has gone
// stale.
class TaskCommandsTest : private WidgetApplication, public TaskControlFixture {
protected:
    // Tasks named a, b, c ... in that list order (priorities 0, 1, 2 ...).
    std::vector<RVUrl::Ptr> makeTasks(const std::vector<std::string>& names, int state)
    {
        std::vector<RVUrl::Ptr> tasks;
        for (const std::string& name : names)
            tasks.push_back(makeTask(name, state));
        // Priorities are set outright, so the list order is that of the names whatever makeTask
        // assigned.
        for (size_t i = 0; i < tasks.size(); ++i)
            tasks[i]->setPriorityValue(uint32_t(i));
        saveTasks();
        // Calls recorded while the tasks were made are dropped, so a test sees only those of its
        // own command.
        engine->calls.clear();
        return tasks;
    }

    // The jobs of one operation, as task names.
    std::vector<std::string> jobsOf(const std::string& op, const std::vector<RVUrl::Ptr>& tasks) const
    {
        std::vector<std::string> names;
        // The outer loop runs over the calls, so the names come out in the order the engine was
        // called, not in that of the tasks. A call for a job outside the given tasks adds no name.
        for (const RecordingEngine::Call& call : engine->callsOf(op))
            for (const RVUrl::Ptr& task : tasks)
                if (task->uidValue() == call.job)
                    names.push_back(task->targetFileName());
        return names;
    }

    // The names in priority order.
    static std::vector<std::string> order(std::vector<RVUrl::Ptr> tasks)
    {
        // The vector is a copy, so the caller's indexes stay valid after the sort. A lower number
        // comes first, and equal priorities keep the order given.
        std::stable_sort(tasks.begin(), tasks.end(), [](const RVUrl::Ptr& a, const RVUrl::Ptr& b) {
            return a->priorityValue() < b->priorityValue();
        });
        std::vector<std::string> names;
        for (const RVUrl::Ptr& task : tasks)
            names.push_back(task->targetFileName());
        return names;
    }

    // An id that no task has.
    static constexpr uint32_t vanished = 987654;
};

TEST_F(TaskCommandsTest, StartAscendsAndStopDescendsThePriorityOrderSkippingVanishedIds)
{
    const std::vector<RVUrl::Ptr> tasks = makeTasks({"a.bin", "b.bin", "c.bin"}, TaskState::suspended);
    // The selection in list order after the user reordered by hand: c, a, b.
    tasks[2]->setPriorityValue(0);
    tasks[0]->setPriorityValue(1);
    tasks[1]->setPriorityValue(2);
    // With the priorities c = 0, a = 1, b = 2, starting has to go c, a, b and stopping b, a, c.
    // The id without a task sits in the middle, so it would be noticed if it ended the loop early.
    const std::vector<uint32_t> selection = {tasks[1]->uidValue(), vanished, tasks[0]->uidValue(),
                                             tasks[2]->uidValue()};

    TaskCommands::menuStartAction(taskList(), selection);
    EXPECT_EQ(jobsOf("StartJob", tasks), (std::vector<std::string>{"c.bin", "a.bin", "b.bin"}));
    EXPECT_EQ(scriptedWindows->refreshed,
              (std::vector<uint32_t>{tasks[2]->uidValue(), tasks[0]->uidValue(), tasks[1]->uidValue()}));

    for (const RVUrl::Ptr& task : tasks) {
        task->setStateValue(TaskState::downloading);
        task->setIsSuportResumeValue(true); // stops without asking
    }
    // The engine's calls, the stopping jobs and the refreshed rows all still hold what the start
    // left, and each is compared in full after the stop.
    engine->calls.clear();
    clearStoppingJobs();
    scriptedWindows->refreshed.clear();
    TaskCommands::menuStopAction(taskList(), selection);
    EXPECT_EQ(jobsOf("StopJob", tasks), (std::vector<std::string>{"b.bin", "a.bin", "c.bin"}));
    // Each stopped row is refreshed once, by the controller.
    EXPECT_EQ(scriptedWindows->refreshed,
              (std::vector<uint32_t>{tasks[1]->uidValue(), tasks[0]->uidValue(), tasks[2]->uidValue()}));
    // Both sides are sorted because only membership counts here: the three real tasks are marked
    // as stopping, and the vanished id is not.
    std::vector<uint32_t> stopping = stoppingJobs();
    std::sort(stopping.begin(), stopping.end());
    std::vector<uint32_t> expected = uidsOf(tasks);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stopping, expected);

    // Nothing selected, or nothing left: nothing happens.
    engine->calls.clear();
    TaskCommands::menuStartAction(taskList(), {});
    TaskCommands::menuStartAction(taskList(), {vanished});
    TaskCommands::menuStopAction(taskList(), {vanished});
    EXPECT_TRUE(jobOps().empty());
}

TEST_F(TaskCommandsTest, DeleteConfirmationAndItsSuppressionKeys)
{
    struct Case {
        const char* name;
        bool withFiles;
        bool suppressedBefore; // under this kind's key
        std::optional<PromptAnswer> answer; // none: not asked
        // The expected return value, and also whether the task is gone from the store afterwards.
        bool deleted;
        // For both stored columns nullopt means the key is absent, which differs from false: "yes"
        // without the box writes false, while "no" writes nothing even with the box ticked.
        std::optional<bool> storedPlain;
        std::optional<bool> storedWithFiles;
    };
    const PromptAnswer yesTicked{PromptAnswer::firstButton, true};
    const PromptAnswer yes{PromptAnswer::firstButton, false};
    const PromptAnswer noTicked{PromptAnswer::secondButton, true};
    const Case cases[] = {
        {"yes with the box", false, false, yesTicked, true, true, std::nullopt},
        {"yes with the box, with files", true, false, yesTicked, true, std::nullopt, true},
        {"yes without the box", false, false, yes, true, false, std::nullopt},
        {"no with the box: nothing stored", false, false, noTicked, false, std::nullopt, std::nullopt},
        {"no with the box, with files", true, false, noTicked, false, std::nullopt, std::nullopt},
        {"suppressed: not asked", false, true, std::nullopt, true, true, std::nullopt},
        {"suppressed with files: not asked", true, true, std::nullopt, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults outlive a case, so an answer stored by one row would suppress the question
        // in the next.
        defaults().removeObjectForKey("dontShowAgainDeleteMess");
        defaults().removeObjectForKey("dontShowAgainDeleteWFMess");
        if (c.suppressedBefore)
            defaults().setObject(true, c.withFiles ? "dontShowAgainDeleteWFMess" : "dontShowAgainDeleteMess");
        const RVUrl::Ptr task = makeFinishedTask("doomed.bin");
        const fs::path file = *task->targetFilePath();
        const uint32_t uid = task->uidValue();
        prompt->asked.clear();
        // Queued only when a question is expected; an answer left over from a suppressed case
        // would be used up by the next one.
        if (c.answer)
            prompt->answers.push_back(*c.answer);

        // The vanished id goes along in every case and must neither block the deletion nor turn
        // the result to false.
        EXPECT_EQ(TaskCommands::menuDeleteAction(taskList(), {uid, vanished}, c.withFiles, true), c.deleted);
        // This has to be an ASSERT, since the checks below read the first question.
        ASSERT_EQ(prompt->asked.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(prompt->asked[0].messageKey, "msgDeleteTask");
            EXPECT_EQ(prompt->asked[0].buttonKeys, (std::vector<std::string>{"YesButton", "NoButton"}));
            EXPECT_TRUE(prompt->asked[0].checkBoxKey.has_value());
        }
        face().tasker()->setAllowCaching(false);
        EXPECT_EQ(face().tasker()->taskWithUID(uid) == nullptr, c.deleted);
        // Only deleting with files takes the finished file away.
        EXPECT_EQ(fs::exists(file), !(c.deleted && c.withFiles));
        // An absent value is kept apart from a stored false, which toBool alone would not show.
        const Platform::Value plain = defaults().objectForKey("dontShowAgainDeleteMess");
        const Platform::Value withFiles = defaults().objectForKey("dontShowAgainDeleteWFMess");
        EXPECT_EQ(plain.isAbsent() ? std::nullopt : std::optional<bool>(plain.toBool()), c.storedPlain);
        EXPECT_EQ(withFiles.isAbsent() ? std::nullopt : std::optional<bool>(withFiles.toBool()), c.storedWithFiles);
        // A task that survived "no" is dropped, and its file removed below, because each case
        // makes doomed.bin anew. Removing a file that is already gone is not an error for
        // fs::remove.
        if (!c.deleted)
            dropTask(task);
        fs::remove(file);
    }

    // Outside the task view, or with nothing selected, nothing is asked or deleted.
    const RVUrl::Ptr kept = makeFinishedTask("kept.bin");
    prompt->asked.clear();
    EXPECT_FALSE(TaskCommands::menuDeleteAction(taskList(), {kept->uidValue()}, false, false));
    EXPECT_FALSE(TaskCommands::menuDeleteAction(taskList(), {}, false, true));
    EXPECT_TRUE(prompt->asked.empty());
    EXPECT_TRUE(face().tasker()->taskWithUID(kept->uidValue()));
}

TEST_F(TaskCommandsTest, CopyWritesOneLinePerUrlTaskAndLeavesTheClipboardWithoutOne)
{
    const std::vector<RVUrl::Ptr> tasks = makeTasks({"first file.bin", "second.bin"}, TaskState::suspended);
    // The address is stored with %20 and is expected on the clipboard with a plain space.
    tasks[0]->setUrl("http://127.0.0.1/first%20file.bin");
    QClipboard& clipboard = *QGuiApplication::clipboard();

    clipboard.setText(QStringLiteral("before"));
    // With no address to write, the command returns false and must leave the earlier text alone;
    // clearing the clipboard first would lose what the user had copied.
    EXPECT_FALSE(TaskCommands::menuCopyFile(taskList(), {}, clipboard));
    EXPECT_FALSE(TaskCommands::menuCopyFile(taskList(), {vanished}, clipboard));
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));

    // The lines follow the selection, not the list: the second task is given first and comes
    // first. The vanished id between them leaves no empty line, and there is no line break at the
    // end.
    EXPECT_TRUE(
        TaskCommands::menuCopyFile(taskList(), {tasks[1]->uidValue(), vanished, tasks[0]->uidValue()}, clipboard));
    EXPECT_EQ(clipboard.text(), QStringLiteral("http://127.0.0.1/second.bin\nhttp://127.0.0.1/first file.bin"));
}

TEST_F(TaskCommandsTest, MovesKeepTheOrderOfTheMovedTasks)
{
    struct Case {
        const char* name;
        bool down;
        std::vector<size_t> selected; // indexes into a, b, c, d, e
        std::vector<std::string> order;
    };
    // In the first row b and c move as a block past d, from a b c d e to a d b c e. The second row
    // selects the same two in reverse and expects the same result, so the order of the ids must
    // not matter. In the third, c and d pass b on the way up.
    const Case cases[] = {
        {"down", true, {1, 2}, {"a", "d", "b", "c", "e"}},
        {"down, selected from the bottom", true, {2, 1}, {"a", "d", "b", "c", "e"}},
        {"up", false, {2, 3}, {"a", "c", "d", "b", "e"}},
        {"down at the bottom stays", true, {4}, {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RVUrl::Ptr> tasks = makeTasks({"a", "b", "c", "d", "e"}, TaskState::suspended);
        // The vanished id comes first, so the moves have to get past it before they reach a real
        // task.
        std::vector<uint32_t> selection = {vanished};
        for (size_t index : c.selected)
            selection.push_back(tasks[index]->uidValue());
        if (c.down)
            TaskCommands::menuPriorDown(taskList(), selection);
        else
            TaskCommands::menuPriorUp(taskList(), selection);
        EXPECT_EQ(order(tasks), c.order);
        // Without this the next case's five tasks would share the list with the old ones, and a
        // move could land beside a task that order does not see.
        for (const RVUrl::Ptr& task : tasks)
            dropTask(task);
    }
}

TEST_F(TaskCommandsTest, RevealGoesToTheFileManagerElseOpensTheFolder)
{
    // On a bus of its own the test finds no file manager until it registers one, whatever the
    // desktop runs.
    TestSupport::PrivateBus bus("kavo-reveal");
    const QString address = QString::fromStdString(bus.address());
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("reveal-client"));
    ASSERT_TRUE(client.isConnected());
    std::vector<QUrl> openedFolders;
    // The callback stands in for opening a folder: it records the URL and reports success, so no
    // window appears.
    const FileReveal reveal(client, [&](const QUrl& folder) {
        openedFolders.push_back(folder);
        return true;
    });

    const RVUrl::Ptr finished = makeFinishedTask("done & dusted.bin");
    const RVUrl::Ptr partial = makeTask("partial.bin", TaskState::suspended);
    const RVUrl::Ptr missing = makeFinishedTask("missing.bin");
    // The task stays finished in the store while its file is gone.
    fs::remove(*missing->targetFilePath());
    const auto uri = [](const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
    };
    const QString finishedUri = uri(*finished->targetFilePath());
    const QString partialUri = uri(partial->wrapperPath());

    // No file manager: the folder opens.
    EXPECT_TRUE(TaskCommands::showInFinderByUID(taskList(), finished->uidValue(), reveal));
    // What opens is the folder that holds the file, not the file itself.
    EXPECT_EQ(openedFolders, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(downloads().string()))});

    // A file manager: it is asked to show the file, the finished one's target and the unfinished one's package.
    FakeFileManager manager;
    TestSupport::PeerThread managerThread;
    // The record is read straight after the calls below, with no event loop run here in between,
    // so the manager has to be served by another thread.
    manager.moveToThread(&managerThread);
    managerThread.start();
    QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("reveal-server"));
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // This is the same reveal object that opened the folder before, so the presence of a file
    // manager must be looked up at each call and not remembered.
    EXPECT_TRUE(TaskCommands::showInFinderByUID(taskList(), finished->uidValue(), reveal));
    EXPECT_TRUE(TaskCommands::showInFinderByUID(taskList(), partial->uidValue(), reveal));
    EXPECT_EQ(manager.shown().join(u'|').toStdString(),
              QStringList({finishedUri, partialUri}).join(u'|').toStdString());
    // Still the one folder from before: when the file manager takes the request, the fallback must
    // not run as well.
    EXPECT_EQ(openedFolders.size(), 1u);

    // A missing file: the alert, nothing shown.
    EXPECT_FALSE(TaskCommands::showInFinderByUID(taskList(), missing->uidValue(), reveal));
    EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgFileNotFound"});
    EXPECT_FALSE(TaskCommands::showInFinderByUID(taskList(), vanished, reveal));
    EXPECT_EQ(manager.shown().size(), 2);

    server.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    // Qt keeps a named connection until it is told to drop it, and connectToBus returns an
    // existing one of the same name, which would belong to a bus that has ended.
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-client"));
}

TEST_F(TaskCommandsTest, OpenTaskOpensAnExistingFileOfATaskStillThere)
{
    const RVUrl::Ptr task = makeFinishedTask("song.ogg");
    std::vector<QUrl> opened;
    const auto open = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    EXPECT_TRUE(TaskCommands::openTask(taskList(), task->uidValue(), open));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(*task->targetFilePath()))});

    fs::remove(*task->targetFilePath());
    EXPECT_FALSE(TaskCommands::openTask(taskList(), task->uidValue(), open));
    // The id is read before the task is dropped, so the last call passes an id whose task has
    // gone.
    const uint32_t uid = task->uidValue();
    dropTask(task);
    EXPECT_FALSE(TaskCommands::openTask(taskList(), uid, open));
    EXPECT_EQ(opened.size(), 1u);
}

// Catches what the desktop would be asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by name through the meta-object, so it must be a slot and its
    // name must match the string given to setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

TEST_F(TaskCommandsTest, TrayOverTheControllerOpensOnlyFinishedTasksStillThere)
{
    const RVUrl::Ptr older = makeFinishedTask("older.bin");
    // Two tasks finished right after each other could have nearly equal times. Moving one back by
    // 60 seconds fixes the order, newest first, that the menu is checked for.
    older->setCompleteTime(*older->completeTime() - std::chrono::seconds(60));
    const RVUrl::Ptr newer = makeFinishedTask("newer.bin");
    makeTask("unfinished.bin", TaskState::suspended);
    UrlRecorder recorder;
    // Takes over file URLs for the whole process, so clicking an item starts no application.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");

    DockTile tile(DockTile::controllerSeams(taskList(), companion()));
    tile.connectToController(taskList(), intake(), companion());
    // The menu is brought up to date when it is about to show; emitting the signal does this
    // without putting a menu on the screen.
    emit tile.menu().aboutToShow();
    QMenu* last = nullptr;
    for (QAction* action : tile.menu().actions())
        if (action->objectName() == QLatin1String("menuLastTasks"))
            last = action->menu();
    ASSERT_TRUE(last);
    const QList<QAction*> items = last->actions();
    // Three tasks exist, but the suspended one must not be listed. An ASSERT is needed because
    // both items are indexed below.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("newer.bin"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("older.bin"));

    items[1]->trigger();
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(*older->targetFilePath()))});

    // Deleted while the menu was open: the click finds no task and opens nothing.
    const std::string newerFile = *newer->targetFilePath();
    // The file stays on disk, as checked below, so it is the missing task and not a missing file
    // that keeps the click from opening anything.
    dropTask(newer);
    items[0]->trigger();
    EXPECT_EQ(recorder.opened.size(), 1);
    EXPECT_TRUE(fs::exists(newerFile));
    // The handler is registered for the process and points at the local recorder, so it is removed
    // before the recorder goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace
} // namespace AppTests

#include "TaskCommandsTest.moc"
#include "moc_FakeFileManager.cpp"
