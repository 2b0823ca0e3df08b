// The main window with its controller on a stub engine: the filter and view-mode switch, the empty-list label,
// the URL view in the title bar, the URL field, pasting, Escape, and what survives a restart.
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/AppDelegate.h"
#include "App/Intake/DropDecision.h"
#include "App/Statistics/Quenlo.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Tags/KavoTagger.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/Controls/TextFields.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/PromptAlerts.h"
#include "UI/MainWindow/TagPanel/RVTagView.h"
#include "UI/MainWindow/TagPanel/TagListModel.h"
#include "UI/MainWindow/TagPanel/TagPanel.h"
#include "UI/MainWindow/TaskFolderChooser.h"

#include <QtCore/QItemSelection>
#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>

#include <optional>

namespace MainWindowTests {
namespace {

using MainWindowTest = MainWindowFixture;

// Filters the shared usage log down to the two switch events, in the order they were logged. Other
// events are left out, so a caller can check the exact count without depending on what else the
// program reports.
std::vector<std::pair<std::string, int64_t>> switchEvents()
{
    // Name and value are kept as a plain pair, so a test can compare a whole event with one
    // equality check.
    std::vector<std::pair<std::string, int64_t>> events;
    for (const Quenlo::Event& event : Quenlo::sharedQuenlo().events()) {
        if (event.name == "SwitchFilterMode" || event.name == "SwitchViewMode")
            events.emplace_back(event.name, event.value.toInt64());
    }
    return events;
}

// Drives one controller through a chain of switches. After each one it checks the view mode, the
// filter handed to the list, the usage event and the widgets that mirror the choice.
TEST_F(MainWindowTest, FilterAndViewModeSwitchApplyOnlyWhatChangedAndReportOnlyAfterLoad)
{
    // The log is shared, so it is emptied before the launch; whatever switchEvents() finds after
    // it can then only come from the launch itself.
    Quenlo::sharedQuenlo().clearEvents();
    launchWithWindow();
    // Launch took filter All without a usage event.
    EXPECT_EQ(controller->currentFilterMode(), 0);
    EXPECT_TRUE(window()->filterItem(0)->isChecked());
    EXPECT_TRUE(switchEvents().empty());
    EXPECT_TRUE(controller->isFinishLoad());

    // One switch and its expected outcome. An empty `applied` means the list was not filtered
    // again, and an empty `event` means nothing was reported.
    struct Step {
        int value;
        int viewMode;
        std::optional<int> applied; // the filter the list was filtered with
        std::optional<std::pair<std::string, int64_t>> event;
    };
    // The steps form a sequence: each starts from the state the one before it left, so reordering
    // or removing one changes what the later ones should give. For example, the second {2, ...}
    // step applies filter 2 again only because the step before it went to view mode 1, and it
    // reports a single filter event although the view mode changes as well.
    const std::vector<Step> steps = {
        {0, 0, std::nullopt, std::nullopt},
        {2, 0, 2, std::pair<std::string, int64_t>{"SwitchFilterMode", 2}},
        {101, 1, std::nullopt, std::pair<std::string, int64_t>{"SwitchViewMode", 1}},
        {101, 1, std::nullopt, std::nullopt},
        // The filter already chosen, from the second view mode: back to the list, applied.
        {2, 0, 2, std::pair<std::string, int64_t>{"SwitchFilterMode", 2}},
        {101, 1, std::nullopt, std::pair<std::string, int64_t>{"SwitchViewMode", 1}},
        // Back to the list: the filter in force applies again.
        {100, 0, 2, std::pair<std::string, int64_t>{"SwitchViewMode", 0}},
        {100, 0, std::nullopt, std::nullopt},
        {4, 0, 4, std::pair<std::string, int64_t>{"SwitchFilterMode", 4}},
    };
    // A marker put in place of the current filter before each switch. If it is still there
    // afterwards, the controller applied no filter. It has to differ from the filters the steps
    // apply, which are 2 and 4.
    constexpr int notApplied = 77;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + std::to_string(step.value));
        Quenlo::sharedQuenlo().clearEvents();
        // Both the log and the marker are reset per step, so a result left by the previous switch
        // cannot pass for this one's.
        face().visibleTasks().setCurrentFilter(notApplied);
        controller->setStateFilterControl(step.value);

        EXPECT_EQ(controller->currentViewMode(), step.viewMode);
        EXPECT_EQ(face().visibleTasks().currentFilter(), step.applied.value_or(notApplied));
        const std::vector<std::pair<std::string, int64_t>> events = switchEvents();
        // An assertion rather than an expectation, because front() below needs an element. It also
        // catches a switch that reports twice.
        ASSERT_EQ(events.size(), step.event ? 1u : 0u);
        if (step.event) {
            EXPECT_EQ(events.front(), *step.event);
        }
        const bool searching = step.viewMode == 1;
        // The value the menu should show as taken. In view mode 1 that is 101; otherwise it is the
        // filter in force, not the value just passed in. Step 6 passes 100 while filter 2 is in
        // force, so item 2 must be checked and must name the button.
        const int taken = searching ? 101 : controller->currentFilterMode();
        for (QAction* item : window()->filterMenu()->actions())
            EXPECT_EQ(item->isChecked(), item->data().toInt() == taken) << item->data().toInt();
        EXPECT_EQ(window()->filterAndModeButton()->text(), window()->filterItem(taken)->text());
        // The split view and the search view swap places: exactly one of them is hidden in either
        // view mode. The add button's image changes along with them.
        EXPECT_EQ(window()->splitView()->isHidden(), searching);
        EXPECT_EQ(window()->tSearchView()->isHidden(), !searching);
        EXPECT_EQ(window()->addBackButton()->property("image").toString(), searching ? "UrlBack" : "UrlAdd");
    }
}

// The label has two texts: one for a list without tasks, and one for a filter that leaves none of
// the existing tasks to show.
TEST_F(MainWindowTest, TheEmptyLabelTellsNoTasksFromNoneShown)
{
    launchWithWindow();
    QLabel* label = window()->emptyLabel();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), Localized::text("emptyListLabel1"));

    // With one unfinished task present, an empty list can only be the filter's doing, which is
    // what the first case below needs.
    ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/a.zip"}}));
    struct Case {
        int filter;
        std::optional<const char*> text; // none: hidden
    };
    // Run in this order on one controller. Filter 4 shows nothing, so the label appears; 0 brings
    // the task back and hides it; 101 leaves the list; 100 returns to the list with filter 0 still
    // in force, so the task shows and the label stays hidden.
    const Case cases[] = {
        {4, "emptyListLabel"}, // nothing completed
        {0, std::nullopt},
        {101, std::nullopt},
        {100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        controller->setStateFilterControl(c.filter);
        // The label follows the list, which shows the filter's tasks a few passes later.
        EXPECT_TRUE(UiTest::waitUntil([&] { return label->isHidden() == !c.text; }));
        if (c.text) {
            EXPECT_EQ(label->text(), Localized::text(*c.text));
        }
    }
}

TEST_F(MainWindowTest, TheUrlViewStaysCentredInTheTitleBarAtHalfTheWidth)
{
    launchWithWindow();
    QWidget* urlView = window()->urlView();
    EXPECT_EQ(urlView->parentWidget(), window()->titleBarView());
    // Even and odd widths, so that the rounding of the half is covered: 801 gives a view of 400
    // and 523 gives one of 261.
    for (int width : {900, 801, 1234, 523}) {
        SCOPED_TRACE(width);
        window()->resize(width, 400);
        // Read straight after the resize with no event pass between, so the view has to be placed
        // during the resize itself.
        const QRect frame = urlView->geometry();
        EXPECT_EQ(frame.width(), width / 2);
        EXPECT_EQ(frame.height(), 24);
        // Twice the distance between the two centres, which keeps the sum in whole numbers; a
        // limit of 2 allows one pixel off centre. At width 801 the view is 400 wide, and x = 200
        // gives 2 * 200 + 400 - 801 = -1, which passes.
        EXPECT_LE(std::abs(2 * frame.x() + frame.width() - width), 2);
        // The view's lower edge sits 6 pixels above the bottom of the title bar, whatever the
        // window's width.
        EXPECT_EQ(frame.y() + frame.height(), window()->titleBarView()->height() - 6);
    }
}

TEST_F(MainWindowTest, ReturnInTheUrlFieldAddsTheTrimmedAddressAndEmptiesTheField)
{
    launchWithWindow();
    KavoUrlTextField* field = window()->urlTextControl();
    // Spaces and tabs on both sides, so the address is only usable once both ends are trimmed.
    field->setText(" \t http://127.0.0.1/files/clip.zip\t ");
    QTest::keyClick(field, Qt::Key_Return);

    EXPECT_TRUE(field->text().isEmpty());
    // Return adds the task directly, without putting a question to the user.
    EXPECT_TRUE(prompt->asked.empty());
    // The list shows it.
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 1; }));
    const std::vector<RVTask::Ptr> tasks = face().tasker()->allTask();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front()->targetFileName(), "clip.zip");
    // Ties the row to the engine's task by its uid, so the list shows this very task and not
    // merely some row.
    EXPECT_EQ(taskRows(*controller).uidAt(0), tasks.front()->uidValue());
    // The label follows the inserted rows in a later pass.
    EXPECT_TRUE(UiTest::waitUntil([&] { return window()->emptyLabel()->isHidden(); }));
}

TEST_F(MainWindowTest, APasteOpensTheDialogForOneAddressAndTheListForSeveral)
{
    launchWithWindow();
    // The expectations in the table hold for this setting being on, so it is set here instead of
    // relying on a default.
    KavoSettingsSingleton::setSettingObject(true, "ShowNewTaskWindow");
    struct Case {
        const char* clipboard;
        std::vector<std::string> dialog; // the URL the new-download dialog is asked for
        std::vector<std::string> list; // the URL-list dialog's entries
    };
    // Addresses are trimmed and repeats dropped before they are counted. The second case has three
    // lines, but the third repeats the first, so the list gets two entries, with %20 left as
    // written. In the ftp case the localhost line does not count as an address, which leaves one
    // and therefore the dialog.
    const Case cases[] = {
        {"http://a.example.com/x.zip", {"http://a.example.com/x.zip"}, {}},
        {"  http://a.example.com/x.zip \nhttps://b.example.com/y%20z.zip\nhttp://a.example.com/x.zip\n",
         {},
         {"http://a.example.com/x.zip", "https://b.example.com/y%20z.zip"}},
        {"ftp://files.example.org/f.iso\nno address here\nhttp://localhost/x", {"ftp://files.example.org/f.iso"}, {}},
        {"just words", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        // The recorder adds up what it is asked to show, so both records are emptied before each
        // paste.
        recordingDialogs->lists.clear();
        recordingDialogs->shownUrls.clear();
        QGuiApplication::clipboard()->setText(c.clipboard);
        controller->paste();
        AppTests::drainEvents();
        // The dialog shows in a later pass of the intake.
        if (!c.dialog.empty())
            AppTests::runLoopUntil([&] { return !recordingDialogs->shownUrls.empty(); });
        EXPECT_EQ(recordingDialogs->shownUrls, c.dialog);
        // Each entry of `lists` is one opening of the list dialog. The expected value is therefore
        // either no opening at all or exactly one with these addresses; an opening with an empty
        // list would fail.
        EXPECT_EQ(recordingDialogs->lists, c.list.empty() ? std::vector<std::vector<std::string>>{}
                                                          : std::vector<std::vector<std::string>>{c.list});
    }
}

TEST_F(MainWindowTest, PastingInTheUrlFieldTakesOneAddressAsTextAndHandsSeveralToTheList)
{
    launchWithWindow();
    KavoUrlTextField* field = window()->urlTextControl();
    struct Case {
        const char* clipboard;
        const char* fieldText;
        size_t lists;
    };
    // One address stays in the field as ordinary text. Two go to the list dialog in a single
    // opening, and nothing of them is left in the field.
    const Case cases[] = {
        {"http://a.example.com/x.zip", "http://a.example.com/x.zip", 0},
        {"http://a.example.com/x.zip\nhttp://b.example.com/y.zip", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        recordingDialogs->lists.clear();
        // Text remaining from the previous case would otherwise be joined with the pasted text.
        field->clear();
        QGuiApplication::clipboard()->setText(c.clipboard);
        // Sends the platform's own paste shortcut to the field, so the field's key handling is
        // tested and not only the controller's paste().
        QTest::keySequence(field, QKeySequence::Paste);
        AppTests::drainEvents();
        EXPECT_EQ(field->text(), c.fieldText);
        EXPECT_EQ(recordingDialogs->lists.size(), c.lists);
    }
}

TEST_F(MainWindowTest, EscapeHidesTheSearchOnlyWhileItShows)
{
    launchWithWindow();
    ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/a.zip"}}));
    // Choosing the filter already in force does nothing, so going to 1 first makes the following 0
    // a real change that filters the list with the new task.
    controller->setStateFilterControl(1);
    controller->setStateFilterControl(0);
    RVSearchField* search = window()->searchText();
    controller->showSearchField();
    ASSERT_FALSE(search->isHidden());
    QTest::keyClicks(search, "nothing matches this");
    // Waiting for the empty list shows that the search text has taken effect, so the row that
    // returns after Escape means something.
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 0; }));
    EXPECT_EQ(face().viewState().searchString(), "nothing matches this");

    // Counts the application's requests to hide the search. One Escape must lead to exactly one of
    // them.
    int hides = 0;
    QObject::connect(app.get(), &AppDelegate::searchFieldHideRequested, search, [&] { ++hides; });
    QTest::keyClick(search, Qt::Key_Escape);
    AppTests::drainEvents();
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(search->isHidden());
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(face().viewState().searchString(), "");
    // The list is filtered again without the search text.
    EXPECT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 1; }));

    // With the search hidden, neither Escape in another field nor a direct cancel() may ask for it
    // to be hidden again, so the count stays at 1.
    QTest::keyClick(window()->urlTextControl(), Qt::Key_Escape);
    controller->cancel();
    AppTests::drainEvents();
    EXPECT_EQ(hides, 1);
}

TEST_F(MainWindowTest, TheSearchFieldsCancelButtonHidesTheSearchAsEscapeDoes)
{
    launchWithWindow();
    ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/a.zip"}}));
    RVSearchField* search = window()->searchText();
    controller->showSearchField();
    QTest::keyClicks(search, "nothing matches this");
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 0; }));

    // The click goes to the native window, not to the field, so Qt has to find the widget under
    // the point itself. The button's rectangle is in the field's coordinates and is mapped to the
    // window's first.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                      search->mapTo(window(), search->cancelButtonRect().center()));
    AppTests::drainEvents();
    EXPECT_TRUE(search->isHidden());
    EXPECT_EQ(face().viewState().searchString(), "");
    EXPECT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 1; }));
}

TEST_F(MainWindowTest, TheApplicationSeesTheListsSelectionInListOrderAndNoneInTheSecondViewMode)
{
    launchWithWindow();
    const std::optional<uint32_t> first = addTask({{"url", "http://127.0.0.1/a.zip"}});
    const std::optional<uint32_t> second = addTask({{"url", "http://127.0.0.1/b.zip"}});
    ASSERT_TRUE(first && second);
    // Filters the list again so that both new tasks get a row before their order is read.
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 2; }));
    const ViewState& view = face().viewState();
    // The order is read from the rows, because the test does not assume that tasks are listed in
    // the order they were added.
    const std::vector<uint32_t> inListOrder = {taskRows(*controller).uidAt(0), taskRows(*controller).uidAt(1)};

    // The uids are handed over in the reverse of the order they were added; what the application
    // sees must follow the rows, not the order of this argument.
    selectTaskRows(*controller, {*second, *first});
    EXPECT_EQ(view.selectedTasksUids(), inListOrder);
    // In the second view mode the application must see no selected tasks, so that commands cannot
    // act on rows the user does not see.
    controller->setStateFilterControl(KavoMainWindowController::searchModeValue);
    EXPECT_TRUE(view.selectedTasksUids().empty());
    // A fresh selection is made after the return, so the test leaves open whether the earlier one
    // comes back.
    controller->setStateFilterControl(KavoMainWindowController::tasksModeValue);
    selectTaskRows(*controller, {*second});
    EXPECT_EQ(view.selectedTasksUids(), std::vector<uint32_t>{*second});
    controller->deselectAll();
    EXPECT_TRUE(view.selectedTasksUids().empty());
}

// The tag table keeps the application's selected tags and follows the application's reloads, whose answer says
// whether the table rebuilt the list (only a change of its selected tags does); only a press beside the chip of a
// tag view the table follows deselects every row.
TEST_F(MainWindowTest, TheTagTableKeepsTheApplicationsSelectedTagsAndFollowsItsReloadsAndDeselections)
{
    launchWithWindow();
    auto* panel = qobject_cast<TagPanel*>(controller->tagPane()->view());
    ASSERT_TRUE(panel);
    KavoTagger& tagger = *face().tagger();
    const RVTag::Ptr kept = tagger.tagWithName("Kept");
    const RVTag::Ptr doomed = tagger.tagWithName("Doomed");
    tagger.resetTags();
    const ViewState& view = face().viewState();
    // Selects through the table's selection model and looks the row up by its tag, so no row order
    // is assumed. ClearAndSelect makes it the only selected row. A tag the table does not hold
    // selects nothing.
    const auto selectTag = [&](const RVTag::Ptr& tag) {
        for (int row = 0; row < panel->model()->rowCount(); ++row)
            if (panel->model()->tagAt(row) == tag)
                panel->table()->selectionModel()->select(panel->model()->index(row),
                                                         QItemSelectionModel::ClearAndSelect);
    };
    // Reads the selection back from the table's rows. Comparing it with view.selectedTags() shows
    // whether the table and the application agree.
    const auto selectedRowTags = [&] {
        std::vector<RVTag::Ptr> tags;
        for (const QModelIndex& index : panel->table()->selectionModel()->selectedRows())
            tags.push_back(panel->model()->tagAt(index.row()));
        return tags;
    };

    EXPECT_FALSE(face().reloadTagsTable()) << "no tag selected";
    selectTag(doomed);
    EXPECT_EQ(view.selectedTags(), std::vector<RVTag::Ptr>{doomed});
    EXPECT_FALSE(face().reloadTagsTable()) << "the same tag still selected";
    EXPECT_EQ(selectedRowTags(), std::vector<RVTag::Ptr>{doomed});

    // Removing the selected tag is the one change here that alters the selection, so this reload
    // answers true and both sides end up empty.
    tagger.removeTag(doomed);
    EXPECT_TRUE(face().reloadTagsTable()) << "the selected tag is gone";
    EXPECT_TRUE(selectedRowTags().empty());
    EXPECT_TRUE(view.selectedTags().empty());

    selectTag(kept);
    ASSERT_EQ(view.selectedTags(), std::vector<RVTag::Ptr>{kept});
    // Two identical cells, of which only the first is registered with the panel; any difference in
    // how they act comes from that.
    RVTagView followed;
    RVTagView stranger;
    panel->followTagView(followed);
    struct Press {
        const char* where;
        RVTagView& cell;
        bool onChip;
    };
    // Each press here meets only one of the two conditions for deselecting: the first is on a
    // followed view but on its chip, the second is beside the chip but on a view that is not
    // followed. Both must leave the selection alone.
    for (const Press& p : {Press{"on the chip of a followed view", followed, true},
                           Press{"beside the chip of a view the table does not follow", stranger, false}}) {
        SCOPED_TRACE(p.where);
        p.cell.resize(300, 24);
        p.cell.setTagName("Kept");
        // The cell is 300 by 24, so (290, 12) lies near its right edge at half height, well away
        // from the short chip.
        const QPoint at = p.onChip ? p.cell.tagView()->geometry().center() : QPoint(290, 12);
        QTest::mouseClick(&p.cell, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(selectedRowTags(), std::vector<RVTag::Ptr>{kept});
        EXPECT_EQ(view.selectedTags(), std::vector<RVTag::Ptr>{kept});
    }
    // Now both conditions are met: a followed view, and a press beside its chip. The selection
    // must go from the table, the application's view and the tagger alike.
    QTest::mouseClick(&followed, Qt::LeftButton, Qt::NoModifier, QPoint(290, 12));
    EXPECT_TRUE(selectedRowTags().empty());
    EXPECT_TRUE(view.selectedTags().empty());
    EXPECT_TRUE(tagger.selectedTags().empty());
}

// The countdown's kind of alert, as the program gives it: over the main window found at the time, its text
// changing while it shows, a button ending it with that button's code, and gone without an answer once dropped.
TEST_F(MainWindowTest, AnAlertThatDoesNotBlockShowsOverTheMainWindowUntilAnsweredOrDropped)
{
    launchWithWindow();
    PresenterAlertSheets sheets(*window());
    PromptRequest request;
    request.messageText = "Sleep in 30 seconds";
    // The order sets the answer codes: OKButton comes second, so pressing it must give
    // secondButton.
    request.buttonKeys = {"CancelButton", "OKButton"};
    std::vector<int> ended;
    // Counts only the boxes that are visible, since a closed box can remain a child of the window
    // until it is deleted.
    const auto boxes = [this] {
        QList<QMessageBox*> shown;
        for (QMessageBox* box : window()->findChildren<QMessageBox*>())
            if (box->isVisible())
                shown << box;
        return shown;
    };

    // The call returns while the alert is still showing. The caller owns the returned handle,
    // changes the text through it and ends the alert by destroying it.
    std::unique_ptr<AlertSheetSide::AlertSheet> answered =
        sheets.beginSheet(request, [&](int code) { ended.push_back(code); });
    ASSERT_EQ(boxes().size(), 1);
    QMessageBox* box = boxes().front();
    EXPECT_TRUE(box->isVisible());
    answered->setMessageText("Sleep in 29 seconds");
    EXPECT_EQ(box->text(), QStringLiteral("Sleep in 29 seconds"));
    // Found by its title, so the test does not depend on the order in which QMessageBox returns
    // its buttons.
    QAbstractButton* ok = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == Localized::text("OKButton"))
            ok = button;
    ASSERT_TRUE(ok);
    ok->click();
    EXPECT_EQ(ended, std::vector<int>{PromptAnswer::secondButton});
    answered.reset();
    ASSERT_TRUE(UiTest::waitUntil([&] { return boxes().isEmpty(); }));

    std::unique_ptr<AlertSheetSide::AlertSheet> dropped =
        sheets.beginSheet(request, [&](int code) { ended.push_back(code); });
    ASSERT_EQ(boxes().size(), 1);
    // Destroying the handle before a button is pressed must take the box away.
    dropped.reset();
    EXPECT_TRUE(UiTest::waitUntil([&] { return boxes().isEmpty(); }));
    // Both alerts write to the same vector, so a size of 1 means only the first one, which was
    // answered, called back.
    EXPECT_EQ(ended.size(), 1u) << "a dropped alert gives no answer";
}

// Edit acts on exactly one selected task: the dialog is filled from it in a later pass.
TEST_F(MainWindowTest, TheEditCommandOpensTheDialogOnTheOneSelectedTask)
{
    launchWithWindow();
    std::vector<uint32_t> uids;
    for (const char* url : {"http://127.0.0.1/a.zip", "http://127.0.0.1/b.zip"}) {
        const std::optional<uint32_t> uid = addTask({{"url", url}});
        ASSERT_TRUE(uid);
        uids.push_back(*uid);
    }
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 2; }));
    auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
    ASSERT_TRUE(list);
    QAction* edit = controller->commands()->menus().item(QStringLiteral("mmiEdit"));
    // Replaces the selection with the rows from first to last, both included, then lets pending
    // events run so the commands can catch up with it.
    const auto select = [&](int first, int last) {
        list->selectionModel()->select(QItemSelection(list->model()->index(first, 0), list->model()->index(last, 0)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        AppTests::drainEvents();
    };

    select(0, 1);
    // The test does not care whether the action is disabled or its handler declines; with two
    // tasks selected, no dialog may open.
    edit->trigger();
    AppTests::drainEvents();
    EXPECT_TRUE(recordingDialogs->edited.empty()) << "two tasks selected";

    select(1, 1);
    // A disabled action ignores trigger(), so this check fails at once where the wait below would
    // only run out of time.
    ASSERT_TRUE(edit->isEnabled());
    edit->trigger();
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return !recordingDialogs->edited.empty(); }));
    // Compared with the uid shown in row 1, because the list's order need not be the order of
    // adding.
    EXPECT_EQ(recordingDialogs->edited, std::vector<uint32_t>{taskRows(*controller).uidAt(1)});
}

TEST_F(MainWindowTest, TheWindowTakesDroppedAddressesAndRefusesDraggedTasks)
{
    launchWithWindow();
    KavoSettingsSingleton::setSettingObject(true, "ShowNewTaskWindow");
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
        std::vector<std::string> dialog;
    };
    // Both cases carry the same text address. The second adds the task data type, and that alone
    // must make the window refuse the drag.
    const std::vector<Case> cases = {
        {"an address as text",
         [](QMimeData& data) { data.setText("http://a.example.com/x.zip"); },
         true,
         {"http://a.example.com/x.zip"}},
        {"dragged tasks",
         [](QMimeData& data) {
             data.setData(QString::fromUtf8(DropDecision::KavoTaskDataType.data()), "1");
             data.setText("http://a.example.com/x.zip");
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordingDialogs->shownUrls.clear();
        QMimeData data;
        c.fill(data);
        const QPoint at(100, 200);
        // The source offers both copy and move; for an address the window has to settle on copy,
        // which is checked below.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // A drop is sent only after an accepted enter, as Qt does in a real drag.
        if (c.accepted) {
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window(), &drop);
            EXPECT_TRUE(drop.isAccepted());
        }
        // For the refused case `dialog` is empty, so the condition stays false and the loop runs
        // its full two seconds, giving a wrongly opened dialog time to appear. The accepted case
        // ends as soon as its one address is recorded. The outcome is judged by the comparison
        // that follows.
        AppTests::runLoopUntil(
            [&] { return recordingDialogs->shownUrls.size() >= c.dialog.size() && !c.dialog.empty(); },
            std::chrono::seconds(2));
        EXPECT_EQ(recordingDialogs->shownUrls, c.dialog);
    }
}

TEST_F(MainWindowTest, TheFrameAndAHiddenTagPanelSurviveARestart)
{
    launchWithWindow();
    // The panel has to start out visible, so that the toggle below hides it.
    EXPECT_FALSE(controller->tagPane()->view()->isHidden());
    const QRect frame(30, 40, 640, 420);
    window()->setGeometry(frame);
    EXPECT_TRUE(controller->showHideTagsPanel());
    // Quit with the window open, as a signal does.
    quit();

    launchWithWindow();
    // The second launch builds its window from what was stored, so an equal frame shows that
    // quitting saved it.
    EXPECT_EQ(window()->geometry(), frame);
    EXPECT_TRUE(controller->tagPane()->view()->isHidden());
}

TEST_F(MainWindowTest, ATasksNewFolderIsChosenOverTheMainWindowFromItsOwnFolder)
{
    FakeFileDialogs& folders = fileDialogs;
    launchWithWindow();
    const std::optional<uint32_t> uid = addTask({{"url", "http://127.0.0.1/a.zip"}});
    ASSERT_TRUE(uid);
    const RVTask::Ptr task = face().tasker()->taskWithUID(*uid);
    ASSERT_TRUE(task);
    // The answers are used in order: the first dialog returns a folder, the second is closed
    // without a choice.
    folders.script = {QString("/media/stick/Downloads"), std::nullopt};

    TaskFolderChooser chooser(*window());
    EXPECT_EQ(chooser.chooseFolderForTask(*task), std::filesystem::path("/media/stick/Downloads"));
    // Closing the dialog gives no folder at all, which differs from getting the task's old folder
    // back.
    EXPECT_EQ(chooser.chooseFolderForTask(*task), std::nullopt);
    ASSERT_EQ(folders.calls.size(), 2u);
    EXPECT_EQ(folders.calls.front().window, window());
    // The task was added with only an address, so its own folder is the downloads folder, and the
    // dialog must open there.
    EXPECT_EQ(folders.calls.front().start, QString::fromStdString(downloads().string()));
}

TEST_F(MainWindowTest, BecomingTheActiveWindowClearsTheLauncherCountAndTheApplicationSeesWhichWindowIsKey)
{
    launchWithWindow();
    // A count is put in place first, so that the zero afterwards can only come from the window
    // becoming active.
    desktop->badge = 3;
    ASSERT_TRUE(UiTest::showActive(window()));
    EXPECT_EQ(desktop->badge, 0);
    EXPECT_TRUE(face().viewState().isMainWindowKey());

    // A second top-level window of the same program: the main window must stop counting as key
    // even though the application itself stays active.
    QWidget other;
    ASSERT_TRUE(UiTest::showActive(&other));
    EXPECT_FALSE(face().viewState().isMainWindowKey()) << "another window took the keyboard";
    ASSERT_TRUE(UiTest::showActive(window()));
    EXPECT_TRUE(face().viewState().isMainWindowKey());
}

// The stored manual limit shows on the speed-limit button beside the filter pop-up from the start, and reaches the
// engine through the controller.
TEST_F(MainWindowTest, TheStoredSpeedLimitShowsOnItsButtonAndHoldsFromLaunch)
{
    // Stored before the launch, because the test is about what the program reads when it starts.
    defaults().setObject(int64_t(1), "SpeedLimitType");
    defaults().setObject(int64_t(500), "BandLimitationValue");
    launchWithWindow();
    const auto* button = window()->findChild<QToolButton*>("speedLimitButton");
    ASSERT_TRUE(button);
    // Only the number is looked for, so the wording or unit around it is free to change.
    EXPECT_TRUE(button->text().contains(QStringLiteral("500"))) << button->text().toStdString();
    const auto limits = engine->callsOf("SetGlobalSpeedLimits");
    ASSERT_FALSE(limits.empty());
    // The engine gets the stored value times 1000, not 1024: 500 becomes 500000. The last call is
    // the one checked, since earlier calls are replaced by it.
    EXPECT_EQ(limits.back().number, 500000);
}

TEST_F(MainWindowTest, TheControllersQuestionsGoThroughTheAlertPresenter)
{
    // The scripted reply is the second button with the box ticked; both parts have to come back
    // through ask().
    alerts.script = {AlertAnswer{AlertAnswer::secondButton, true}};
    PresenterPrompt prompt;
    // Message, button titles and suppression title are passed as keys and must reach the presenter
    // translated, while the file name goes through unchanged. The order of the buttons is kept, so
    // a button's code still means the same one.
    const PromptAnswer answer = prompt.ask(
        {PromptStyle::Critical, "msgWantStop", "the file.zip", {"StopButton", "CancelButton"}, "dontShowAgain"});
    EXPECT_EQ(answer.code, PromptAnswer::secondButton);
    EXPECT_TRUE(answer.checked);
    ASSERT_EQ(alerts.shown.size(), 1u);
    const AlertRequest& shown = alerts.shown.front().request;
    EXPECT_EQ(shown.style, AlertRequest::Style::Critical);
    EXPECT_EQ(shown.messageText, Localized::text("msgWantStop"));
    EXPECT_EQ(shown.informativeText, "the file.zip");
    EXPECT_EQ(shown.buttons, QStringList({Localized::text("StopButton"), Localized::text("CancelButton")}));
    EXPECT_TRUE(shown.showsSuppressionButton);
    EXPECT_EQ(shown.suppressionTitle, Localized::text("dontShowAgain"));
}

} // namespace
} // namespace MainWindowTests
