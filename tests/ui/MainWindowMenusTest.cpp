// The menus and the tray over the real controller: every title shown has its text, the menus read the task
// list's selection, their items and shortcuts reach the commands, items of windows not made yet stay disabled, a
// sort choice orders the controller's list, and the preview follows the list's selection.

#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/AppDelegate.h"
#include "App/Intake/UrlIntake.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/MainWindow/DockTile.h"
#include "UI/MainWindow/FilesView/PreviewPanel.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/TagPanel/TagListModel.h"
#include "UI/MainWindow/TagPanel/TagPanel.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;
using MainWindowTests::taskAtRow;
using MainWindowTests::taskRows;

// Runs on the stub engine, so nothing is downloaded and tests set a task's state themselves. The
// helpers address tasks by file name, which therefore has to be unique within a test. Each ASSERT
// in a void helper returns from that helper alone; the test goes on after it.
class MainWindowMenusTest : public MainWindowTests::MainWindowFixture {
protected:
    // Launched with the main window shown and one task per name, listed in that order.
    void launchWithTasks(const std::vector<std::string>& names)
    {
        // This comes first: it makes the controller that window() and taskRows() read, and
        // window() is null until then.
        launchWithWindow();
        ASSERT_TRUE(UiTest::showActive(window()));
        for (const std::string& name : names)
            ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/" + name}}));
        face().visibleTasks().applyFilter();
        // The row count is waited for, so that a test starts from a complete list; callers compare
        // listed() with exact orders right away.
        ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == int(names.size()); }));
    }

    // Selects the rows of the tasks with these names.
    void select(const std::vector<std::string>& names)
    {
        auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
        ASSERT_TRUE(list);
        // The loop below only adds to the selection, so rows left from an earlier call have to go
        // first. With no names this line does the whole work.
        list->clearSelection();
        // The plain Select flag keeps the rows already selected, so several names add up; a
        // clearing flag would leave just the last match. The current index ends on the last
        // matching row. A row number of the task rows is used unchanged as a row of the view's
        // model.
        for (int row = 0; row < taskRows(*controller).rowCount(); ++row)
            if (std::find(names.begin(), names.end(), taskAtRow(*controller, row)->targetFileName()) != names.end())
                list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), QItemSelectionModel::Select);
        AppTests::drainEvents();
        // Catches a name that is not in the list: two names with one of them filtered out give 1
        // against 2. It also checks that the controller sees the selection made in the view.
        ASSERT_EQ(controller->selectedTasksUids().size(), names.size());
    }

    // Selects the tag in the tag table as a click does; the table's selection, or null without the table.
    QItemSelectionModel* selectTag(const RVTag::Ptr& tag)
    {
        auto* tags = window()->findChild<TagPanel*>();
        if (!tags)
            return nullptr;
        // Finds the tag's row by comparing pointers, so the caller passes the tag object the
        // program itself holds, such as one from a task's tags(). The row found in the panel's
        // model is then used in the table's model.
        int row = 0;
        while (row < tags->model()->rowCount() && tags->model()->tagAt(row) != tag)
            ++row;
        QItemSelectionModel* selection = tags->table()->selectionModel();
        // Goes through the table's selection model, so the program reacts as it does to the
        // person's choice, whereas setting the tags on the tagger would leave the table untouched.
        // Tags already selected stay selected.
        selection->select(tags->table()->model()->index(row, 0), QItemSelectionModel::Select);
        return selection;
    }

    // The task names in list order.
    std::vector<std::string> listed() const
    {
        // Reads the rows as they are at this moment. After a change that rebuilds the list, wait
        // for the rebuild first or poll this with waitUntil.
        std::vector<std::string> names;
        for (int row = 0; row < taskRows(*controller).rowCount(); ++row)
            names.push_back(taskAtRow(*controller, row)->targetFileName());
        return names;
    }

    // Looks through the shown rows only: a task that is filtered out or deleted gives null. Take
    // the pointer or its uid before a change that may remove the row.
    RVTask::Ptr task(const std::string& name) const
    {
        for (int row = 0; row < taskRows(*controller).rowCount(); ++row)
            if (taskAtRow(*controller, row)->targetFileName() == name)
                return taskAtRow(*controller, row);
        return nullptr;
    }
};

// A key whose text our strings table lacks shows as itself, which reads like an identifier: "menuFile",
// "cntxMenuSortByNone", "remstr3".
bool looksLikeAKey(const QString& title)
{
    // Matches a single word in which a small letter is directly followed by a capital or a digit:
    // "uF" in "menuFile", "r3" in "remstr3". "File" has no such pair, and "Stop All" fails on its
    // space. A real one-word title with a capital inside would match too.
    static const QRegularExpression key(QStringLiteral("^[A-Za-z]*[a-z][A-Z0-9][A-Za-z0-9]*$"));
    return key.match(title).hasMatch();
}

// The shown items of the menu and its submenus, each opened as the desktop would open it: their number, and
// those whose title looks like a key added with their path to `keys`.
int checkShownTitles(QMenu& menu, const QString& path, QStringList& keys)
{
    int shown = 0;
    // The menus set their items' titles and states when they are about to show, so this signal has
    // to come before the items are read. No popup is really opened.
    emit menu.aboutToShow();
    for (QAction* action : menu.actions()) {
        // A hidden item is skipped together with its submenu, since the person can reach neither.
        if (action->isSeparator() || !action->isVisible())
            continue;
        ++shown;
        const QString itemPath = path + QLatin1String(" > ") + action->text();
        if (looksLikeAKey(action->text()))
            keys << itemPath;
        // The submenu is opened and closed while its parent still counts as open, as on the
        // desktop. An item with a submenu of three shown items adds four to the count: itself and
        // the three.
        if (action->menu())
            shown += checkShownTitles(*action->menu(), itemPath, keys);
    }
    // Pairs with the signal above. Menus also act on closing, and the File menu gives its items
    // back then, so leaving this out would carry one pass's state into the next.
    emit menu.aboutToHide();
    return shown;
}

TEST_F(MainWindowMenusTest, EveryTitleShownInTheMenusAndTheTrayHasItsText)
{
    launchWithTasks({"a.zip", "b.zip"});
    MainMenus& menus = controller->commands()->menus();
    // None, one and several tasks, because titles depend on the selection: Delete, for one, reads
    // differently with several tasks selected.
    const std::vector<std::vector<std::string>> selections = {{}, {"a.zip"}, {"a.zip", "b.zip"}};
    for (const std::vector<std::string>& selection : selections) {
        SCOPED_TRACE(selection.size());
        select(selection);
        // Collects all offending titles with their paths, so that one failure lists every missing
        // text for this selection instead of stopping at the first.
        QStringList keys;
        int shown = 0;
        for (QAction* menu : menus.menuBar().actions()) {
            if (looksLikeAKey(menu->text()))
                keys << menu->text();
            // The 1 is the menu's own title in the bar, which checkShownTitles does not count; it
            // counts what lies inside.
            shown += 1 + checkShownTitles(*menu->menu(), menu->text(), keys);
        }
        // Asked for after the selection is made, since the menu offered for the list is chosen by
        // the menus object and not fixed here.
        shown += checkShownTitles(*menus.menuForTaskList(), QStringLiteral("task list"), keys);
        shown += checkShownTitles(menus.listContextMenu(), QStringLiteral("sort"), keys);
        shown += checkShownTitles(controller->commands()->dockTile().menu(), QStringLiteral("tray"), keys);
        // A lower bound, so that an empty list of keys cannot come from menus that showed nothing.
        EXPECT_GT(shown, 60);
        EXPECT_TRUE(keys.isEmpty()) << keys.join(u'\n').toStdString();
    }
}

TEST_F(MainWindowMenusTest, TopBottomAndTheTaskLimitActOnTheListsSelection)
{
    launchWithTasks({"a.zip", "b.zip", "c.zip", "d.zip"});
    ASSERT_EQ(listed(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip", "d.zip"}));
    MainMenus& menus = controller->commands()->menus();

    // The list shows each new order once its rebuild is done, a few passes later.
    select({"c.zip", "d.zip"});
    menus.item(QStringLiteral("mmiTop"))->trigger();
    // The two selected tasks move as a block and keep their own order, c before d, with the rest
    // following in theirs.
    const std::vector<std::string> topped = {"c.zip", "d.zip", "a.zip", "b.zip"};
    EXPECT_TRUE(UiTest::waitUntil([&] { return listed() == topped; })) << ::testing::PrintToString(listed());
    select({"a.zip"});
    menus.item(QStringLiteral("miBottom"))->trigger();
    const std::vector<std::string> bottomed = {"c.zip", "d.zip", "b.zip", "a.zip"};
    EXPECT_TRUE(UiTest::waitUntil([&] { return listed() == bottomed; })) << ::testing::PrintToString(listed());

    select({"b.zip"});
    QMenu& limits = menus.taskSpeedLimitMenu();
    // Opening the menu is what makes it read the selected task's limit; without it the ticks would
    // not belong to b.zip.
    emit limits.aboutToShow();
    QAction* hundred = nullptr;
    // The item is found by its data, because its title is a translated text that may change.
    for (QAction* action : limits.actions())
        if (action->data().toInt() == 100)
            hundred = action;
    ASSERT_TRUE(hundred);
    EXPECT_FALSE(hundred->isChecked());
    hundred->trigger();
    // The item's data counts thousands: 100 in the menu is stored as 100000 on the task. The task
    // that is not selected keeps 0, so the limit reaches the selection alone.
    EXPECT_EQ(task("b.zip")->speedLimitValue(), 100000u);
    EXPECT_EQ(task("a.zip")->speedLimitValue(), 0u);
    // Opened again to refresh the ticks after the choice. Exactly one item may be ticked, so
    // whatever was ticked before has to lose its tick.
    emit limits.aboutToShow();
    QStringList ticked;
    for (QAction* action : limits.actions())
        if (action->isChecked())
            ticked << action->text();
    EXPECT_EQ(ticked, QStringList{hundred->text()});
}

// Every change the person or the application makes rebuilds the list a slice at a time; once done it shows what a
// full rebuild at once shows, with the selected tasks still shown still selected.
TEST_F(MainWindowMenusTest, EachChangeShowsWhatAFullRebuildShowsKeepingTheSelection)
{
    launchWithTasks({"a.zip", "b.mp3", "c.zip", "d.mp3", "e.zip", "f.mp3", "g.zip"});
    // The same tag object serves both the tasks and the later tag filter, where only the three mp3
    // files are to remain.
    const RVTag::Ptr music = face().tagger()->tagWithName("music");
    for (const char* name : {"b.mp3", "d.mp3", "f.mp3"})
        task(name)->addTagsObject(music);
    // Sizes repeat, so that equal keys go by priority.
    const std::vector<std::string> all = listed();
    // In list order a to g the sizes become 0, 100, 200, 0, 100, 200, 0, so a sort by size has
    // three groups of equal keys to settle.
    for (size_t i = 0; i < all.size(); ++i)
        task(all[i])->setFileSizeValue(int64_t(100 * (i % 3)));
    // Tasks in differing states give the state filter, Stop and Start something to tell apart.
    task("c.zip")->setStateValue(TaskState::finished);
    task("e.zip")->setStateValue(TaskState::suspended);
    // The delete case below queues no answer for a prompt. With this default left unset, deleting
    // asks msgDeleteTask, as the Delete key's test shows.
    Platform::UserDefaults::standardUserDefaults().setObject(true, "dontShowAgainDeleteMess");
    MainMenus& menus = controller->commands()->menus();
    VisibleTasks& list = face().visibleTasks();
    using NameList = std::vector<std::string>;
    // Names come in the order the controller reports the uids. They are compared with names
    // gathered in row order, so the controller has to report its selection in that order as well.
    const auto selected = [&] {
        NameList names;
        for (uint32_t uid : controller->selectedTasksUids())
            names.push_back(face().tasker()->taskWithUID(uid)->targetFileName());
        return names;
    };
    // Sets the tags and reports the change to the application directly, without the tag table; the
    // next test goes through the table.
    const auto selectTags = [&](std::vector<RVTag::Ptr> tags) {
        face().tagger()->setSelectedTags(tags);
        app->selectedTagsChanged(tags);
    };

    // The cases run in turn on one list, and each starts from what the last one left, so their
    // order matters: "every task" undoes the active filter, and h.zip can be selected in the last
    // case because the case before added it. A selection may name only rows shown at that point,
    // or select() fails.
    struct Case {
        const char* change;
        std::vector<std::string> selection;
        std::function<void()> make;
        // Selected after the change; none: the selected tasks still shown.
        std::optional<std::vector<std::string>> selectedAfter = std::nullopt;
    };
    const std::vector<Case> cases = {
        // A switch of the state filter starts with nothing selected.
        {"the active filter", {"a.zip"}, [&] { controller->setStateFilterControl(1); }, NameList{}},
        {"every task", {}, [&] { controller->setStateFilterControl(0); }, NameList{}},
        {"a sort", {"b.mp3", "g.zip"}, [&] { emit menus.sortChanged("fileSize", false); }},
        {"a tag", {"a.zip", "d.mp3"}, [&] { selectTags({music}); }},
        {"no tag", {"d.mp3"}, [&] { selectTags({}); }},
        // Found by the tag's name only.
        {"a search in force",
         {"b.mp3", "c.zip"},
         [&] {
             // None of the file names contains "musi", so b.mp3 stays selected through its tag
             // while c.zip leaves the list and the selection. The sort change comes second, so
             // that it runs with the search already in force.
             face().viewState().setSearchString("musi");
             emit menus.sortChanged("targetFileNameRepresentationLowerCase", true);
         }},
        {"the search field cleared",
         {"b.mp3"},
         [&] {
             face().viewState().setSearchString({});
             emit menus.sortChanged("priority", true);
         }},
        {"a priority", {"f.mp3", "g.zip"}, [&] { menus.item(QStringLiteral("mmiTop"))->trigger(); }},
        {"the selection stopped", {"a.zip", "g.zip"}, [&] { menus.item(QStringLiteral("mmiStop"))->trigger(); }},
        {"the selection started", {"g.zip"}, [&] { menus.item(QStringLiteral("mmiStart"))->trigger(); }},
        {"the selection deleted", {"d.mp3", "e.zip"}, [&] { menus.item(QStringLiteral("mmiDelete"))->trigger(); }},
        // The new task is selected and shown.
        {"one link added",
         {"a.zip"},
         [&] {
             intake().addTaskHandler({{"url", Platform::Value(std::string("http://127.0.0.1/h.zip"))}});
         },
         NameList{"h.zip"}},
        {"a change during a rebuild",
         {"b.mp3", "h.zip"},
         [&] {
             // The first sort has to be still rebuilding when the search arrives, which the
             // assertion proves; otherwise this would just be two changes one after the other.
             emit menus.sortChanged("fileSize", true);
             ASSERT_TRUE(list.isFollowing());
             face().viewState().setSearchString("zip");
             list.doSearch();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        select(c.selection);
        // Kept for the failure message alone, to show the order the change started from.
        const std::vector<std::string> before = listed();
        c.make();
        // Comparing earlier would read a half rebuilt list. The events drained afterwards let the
        // selection settle on the final rows.
        ASSERT_TRUE(UiTest::waitUntil([&] { return !list.isFollowing(); }));
        AppTests::drainEvents();
        const std::vector<std::string> rows = listed();
        // The expected selection is worked out from the rows now shown: with a.zip and d.mp3
        // selected, the music tag leaves d.mp3; after deleting d.mp3 and e.zip nothing is left.
        std::vector<std::string> kept;
        for (const std::string& name : rows)
            if (std::find(c.selection.begin(), c.selection.end(), name) != c.selection.end())
                kept.push_back(name);
        // An empty list given in the case means that nothing may be selected, which differs from
        // no list at all, where the computed names stand.
        kept = c.selectedAfter.value_or(kept);
        EXPECT_EQ(selected(), kept);

        // The reference result: the same filter and sort applied in one go have to give the rows
        // the sliced rebuild gave. The selection is checked again, since this rebuild must keep it
        // too.
        list.applyFilter();
        EXPECT_EQ(rows, listed()) << "was " << ::testing::PrintToString(before);
        EXPECT_EQ(selected(), kept);
    }
}

// With a tag selected in the table, the list follows what changes under it: the table's reload keeps the same tag
// selected and so rebuilds nothing itself.
TEST_F(MainWindowMenusTest, WithATagSelectedTheListFollowsWhatChangesUnderIt)
{
    launchWithTasks({"a.zip", "b.zip", "c.zip"});
    const std::vector<RVTag::Ptr> taskTags = task("a.zip")->tags();
    // Guards front() below, which is undefined on an empty vector. The tag is one the program gave
    // the task when it was added, as the test sets none.
    ASSERT_FALSE(taskTags.empty());
    ASSERT_TRUE(selectTag(taskTags.front()));
    VisibleTasks& list = face().visibleTasks();
    ASSERT_TRUE(UiTest::waitUntil([&] { return !list.isFollowing(); }));
    // All three tasks carry the chosen tag, so the filter hides nothing yet and a later difference
    // comes from the change alone.
    ASSERT_EQ(listed(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}));
    Platform::UserDefaults::standardUserDefaults().setObject(true, "dontShowAgainDeleteMess");
    MainMenus& menus = controller->commands()->menus();

    struct Case {
        const char* change;
        std::vector<std::string> selection;
        std::function<void()> make;
        std::vector<std::string> shown;
    };
    // Run in turn: deleting b.zip leaves a and c, and the added link joins those two. h.zip can
    // appear only if it was given the selected tag, since the filter stays on.
    const std::vector<Case> cases = {
        {"the selection deleted",
         {"b.zip"},
         [&] { menus.item(QStringLiteral("mmiDelete"))->trigger(); },
         {"a.zip", "c.zip"}},
        {"one link added with the same tag",
         {},
         [&] {
             intake().addTaskHandler({{"url", Platform::Value(std::string("http://127.0.0.1/h.zip"))}});
         },
         {"a.zip", "c.zip", "h.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        select(c.selection);
        c.make();
        ASSERT_TRUE(UiTest::waitUntil([&] { return !list.isFollowing(); }));
        AppTests::drainEvents();
        EXPECT_EQ(listed(), c.shown);
        // The reload of the tag table must not drop or replace the selected tag; with no tag
        // selected the rows above could be right by accident.
        EXPECT_EQ(face().viewState().selectedTags(), std::vector<RVTag::Ptr>{taskTags.front()});
    }
}

TEST_F(MainWindowMenusTest, TheMenusReadTheListsSelectionAndTheCopyKeyCopiesItsAddresses)
{
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));
    ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/a.zip"}}));
    ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/b.zip"}}));
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 2; }))
        << taskRows(*controller).rowCount();
    MainMenus& menus = controller->commands()->menus();
    // The menu bar the window shows has to be the very one the commands work on, or the checks
    // below would pass on menus nobody sees.
    EXPECT_EQ(window()->findChild<QMenuBar*>(), &menus.menuBar());

    auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
    ASSERT_TRUE(list);
    // The copy key is sent to the list further down, so the list takes the focus first, as after a
    // click.
    list->setFocus();
    list->selectAll();
    AppTests::drainEvents();
    ASSERT_EQ(controller->selectedTasksUids().size(), 2u);

    emit menus.fileMenu().aboutToShow();
    // Two selected tasks give Delete the title for a selection. It is compared with the strings
    // table, so the test holds in whatever language is loaded.
    EXPECT_EQ(menus.item(QStringLiteral("mmiDelete"))->text(), Localized::text("menuTaskDeleteSelected"));
    emit menus.fileMenu().aboutToHide();
    emit menus.taskContextMenu().aboutToShow();
    EXPECT_EQ(menus.menuForTaskList(), &menus.taskContextMenu());

    // Emptied first, so that addresses left on the clipboard by something else cannot pass for
    // copied ones.
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(list, QKeySequence::Copy);
    AppTests::drainEvents();
    // Empty parts are dropped so that a final line break does not matter, and the lines are sorted
    // because the order of the addresses is not under test.
    QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("http://127.0.0.1/a.zip"), QStringLiteral("http://127.0.0.1/b.zip")}));
}

// The File menu opened with nothing selected disables Delete; closed, its key deletes the selection again.
TEST_F(MainWindowMenusTest, TheDeleteKeyWorksAgainOnceTheFileMenuClosed)
{
    launchWithTasks({"a.zip", "b.zip"});
    MainMenus& menus = controller->commands()->menus();
    select({});
    emit menus.fileMenu().aboutToShow();
    ASSERT_FALSE(menus.item(QStringLiteral("mmiDelete"))->isEnabled());
    // A disabled action does not answer its shortcut, so without the items given back on closing,
    // the key press below would do nothing.
    emit menus.fileMenu().aboutToHide();

    select({"b.zip"});
    // Taken before the deletion, because task() finds only rows still in the list.
    const uint32_t doomed = task("b.zip")->uidValue();
    // Queued before the key press, since the prompt is asked while the key is handled. The first
    // button is the one that goes on with the deletion.
    prompt->answers.push_back({PromptAnswer::firstButton, false});
    // Sent to the window and not to the list, so the key has to work as a shortcut of the window's
    // menu.
    QTest::keyClick(window(), Qt::Key_Delete);
    AppTests::drainEvents();
    EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgDeleteTask"});
    face().tasker()->setAllowCaching(false);
    EXPECT_EQ(face().tasker()->taskWithUID(doomed), nullptr);
    EXPECT_EQ(listed(), std::vector<std::string>{"a.zip"});
}

// A shortcut fires whatever its menu showed when it last opened, so each command checks for itself.
TEST_F(MainWindowMenusTest, CommandsDoNothingOverAModalWindowOrWithTheMainWindowHidden)
{
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));
    ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/a.zip"}}));
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 1; }));
    auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
    ASSERT_TRUE(list);
    list->selectAll();
    AppTests::drainEvents();
    ASSERT_EQ(controller->selectedTasksUids().size(), 1u);

    struct Case {
        const char* name;
        bool modal;
        bool hidden;
        bool copied;
    };
    const Case cases[] = {
        {"shown, no modal window", false, false, true},
        {"modal window", true, false, false},
        {"main window hidden", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on each pass: without it the address copied by the first case would still be there
        // and make the next two look as if they had copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Lives for one pass, so the modal window is gone before the next case begins.
        QDialog dialog;
        if (c.modal) {
            dialog.setModal(true);
            dialog.show();
            ASSERT_TRUE(UiTest::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        }
        // Sets the visibility both ways, so each case stands on its own whatever the one before
        // did to the window.
        window()->setVisible(!c.hidden);
        // Triggered without opening the menu, as a shortcut would, so no menu handler gets to
        // disable the item first.
        controller->commands()->menus().item(QStringLiteral("mmiFileCopy"))->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text() != QLatin1String("before"), c.copied);
    }
}

// The tray's Stop All and Start All are the Transfers menu's items, yet run with the main window hidden (the tray
// is the way back to it) and over a modal window.
TEST_F(MainWindowMenusTest, TheTraysStartAndStopAllRunWhateverTheWindowsShow)
{
    launchWithTasks({"a.zip"});
    // The pointer is kept because the state is read through it after each command.
    const RVTask::Ptr added = task("a.zip");
    ASSERT_TRUE(added);
    QMenu& tray = controller->commands()->dockTile().menu();
    // Opens the tray menu afresh for each lookup, so the item is read in the state it has now. It
    // is found by its object name, which unlike the title does not change with the language.
    auto trayItem = [&tray](const char* key) -> QAction* {
        emit tray.aboutToShow();
        for (QAction* action : tray.actions())
            if (action->objectName() == QLatin1String(key))
                return action;
        return nullptr;
    };

    struct Case {
        const char* name;
        bool modal;
        const char* item;
        bool stopped;
    };
    // Stop comes before Start in both pairs: the start needs a task that the case before has
    // suspended.
    const Case cases[] = {
        {"hidden window, Stop All", false, "menuStopAll", true},
        {"hidden window, Start All", false, "menuStartAll", false},
        {"modal window, Stop All", true, "menuStopAll", true},
        {"modal window, Start All", true, "menuStartAll", false},
    };
    // Hidden for all four cases, so the modal ones run with no main window and a dialog up at the
    // same time.
    window()->hide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        if (c.modal) {
            dialog.setModal(true);
            dialog.show();
            ASSERT_TRUE(UiTest::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        }
        QAction* item = trayItem(c.item);
        ASSERT_TRUE(item);
        // Counted before the trigger, so that calls made by earlier cases are not taken for this
        // start.
        const size_t engineCalls = engine->calls.size();
        item->trigger();
        // A stopped task is suspended; a start reaches the engine.
        if (c.stopped)
            EXPECT_TRUE(UiTest::waitUntil([&] { return added->stateValue() == TaskState::suspended; }))
                << added->stateValue();
        else
            EXPECT_TRUE(UiTest::waitUntil([&] { return engine->calls.size() > engineCalls; }));
    }
}

TEST_F(MainWindowMenusTest, SelectNoneClearsTheRowsAndTheTagsAndSearchOpensTheField)
{
    launchWithTasks({"a.zip"});
    // The task's own tag, so that the list still shows it.
    const std::vector<RVTag::Ptr> taskTags = task("a.zip")->tags();
    ASSERT_FALSE(taskTags.empty());
    // The tag is selected before the row, because a new tag filter rebuilds the list and the row
    // selection has to be made on its result.
    QItemSelectionModel* tagSelection = selectTag(taskTags.front());
    ASSERT_TRUE(tagSelection);
    select({"a.zip"});
    // Both selections must exist beforehand, or finding them empty afterwards would prove nothing.
    ASSERT_FALSE(tagSelection->selectedIndexes().isEmpty());
    MainMenus& menus = controller->commands()->menus();

    menus.item(QStringLiteral("mmiSelectNone"))->trigger();
    AppTests::drainEvents();
    EXPECT_TRUE(controller->selectedTasksUids().empty());
    EXPECT_TRUE(tagSelection->selectedIndexes().isEmpty());

    // The search field starts hidden, so its being shown below is the command's doing.
    ASSERT_TRUE(window()->searchText()->isHidden());
    menus.item(QStringLiteral("mmiSearch"))->trigger();
    EXPECT_FALSE(window()->searchText()->isHidden());
}

TEST_F(MainWindowMenusTest, ASortChoiceOrdersTheControllersList)
{
    launchWithWindow();
    MainMenus& menus = controller->commands()->menus();
    EXPECT_EQ(face().visibleTasks().sortString(), MainMenus::prioritySort);
    // The key and the direction are separate items. The key is checked after both, so choosing the
    // direction must leave it at size.
    menus.item(QStringLiteral("mmiSort4"))->trigger();
    menus.item(QStringLiteral("mmiSortDesc"))->trigger();
    EXPECT_EQ(face().visibleTasks().sortString(), MainMenus::sizeSort);
    EXPECT_FALSE(face().visibleTasks().sortAsk());
}

TEST_F(MainWindowMenusTest, EditAndPreferencesStayAvailableWhenTheirMenusOpenAndClose)
{
    launchWithTasks({"a.zip"});
    select({"a.zip"});
    MainMenus& menus = controller->commands()->menus();
    ASSERT_EQ(menus.menuForTaskList(), &menus.taskContextMenu());
    // Opening a menu updates its items, and these menus are opened together to show that none of
    // them leaves the items below disabled. A task is selected, since editing needs one.
    for (QMenu* menu :
         {&menus.fileMenu(), &menus.editMenu(), &menus.windowMenu(), &menus.helpMenu(), &menus.taskContextMenu()})
        emit menu->aboutToShow();
    // Closing the File menu gives its items back; Edit has its dialog, Preferences its window.
    emit menus.fileMenu().aboutToHide();
    const std::pair<const char*, bool> items[] = {{"mmiEdit", true}, {"miEdit", true}, {"miPrefs", true}};
    for (const auto& [outlet, enabled] : items) {
        SCOPED_TRACE(outlet);
        EXPECT_EQ(menus.item(QLatin1String(outlet))->isEnabled(), enabled);
    }
}

TEST_F(MainWindowMenusTest, ThePreviewStaysShutWithNothingToShow)
{
    launchWithWindow();
    controller->commands()->quickLookAction();
    // With no task selected the panel is not even made, so previewPanel() is null and not merely
    // hidden.
    EXPECT_EQ(controller->commands()->previewPanel(), nullptr);
}

TEST_F(MainWindowMenusTest, ThePreviewShowsTheSelectionAndItsKeysMoveTheList)
{
    launchWithTasks({"first.txt", "second.txt"});
    // Finished, with their files.
    for (const char* name : {"first.txt", "second.txt"}) {
        task(name)->setStateValue(9);
        // The stub engine writes no files, so the test puts one where the task says its target is.
        // The folder may not exist yet.
        const fs::path file = *task(name)->targetFilePath();
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the preview looks for it.
        std::ofstream(file) << name;
    }
    const auto fileUrl = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString(*task(name)->targetFilePath()));
    };
    select({"first.txt"});
    controller->commands()->menus().item(QStringLiteral("mmiQuickLook"))->trigger();
    // Made by the first preview that has something to show, hence fetched only after the command.
    PreviewPanel* panel = controller->commands()->previewPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->previewItemURL().toString(), fileUrl("first.txt").toString());

    // A key pressed over the panel moves the list's selection, and the panel follows.
    QTest::keyClick(panel, Qt::Key_Down);
    AppTests::drainEvents();
    EXPECT_EQ(controller->selectedTasksUids(), std::vector<uint32_t>{task("second.txt")->uidValue()});
    EXPECT_EQ(panel->previewItemURL().toString(), fileUrl("second.txt").toString());

    // Nothing left to show: the panel hides when it asks again.
    select({});
    controller->commands()->quickLookReload();
    EXPECT_FALSE(panel->isVisible());
}

} // namespace
