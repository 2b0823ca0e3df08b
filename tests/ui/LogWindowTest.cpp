// The log window over tasks of a real store: the table's two columns, copying chosen lines and the whole log,
// saving it (and the warning when that fails), the refresh timer, and following a task by its id.

#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/WindowsMenu.h"
#include "UI/MainWindow/LogWindow/KavoLogWindowController.h"
#include "UI/MainWindow/LogWindow/LogTableModel.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Runs a real KavoLogWindowController over RVUrl records kept in a temporary store. makeTask puts
// a record in both the store and the `tasks` map, and the controller finds tasks only through that
// map, so erasing an entry makes a task look deleted. showLog shows the window, sets the task and
// then loads its log, and later changes of task repeat the last two steps in that order. Results
// are read from the table's model, the clipboard, the written files, and the dialogs and alerts
// recorded by the base fixture.
Platform::Date localTime(int hour, int minute, int second, int millisecond)
{
    // A QDateTime built from a date and a time means local time, and toMSecsSinceEpoch turns it
    // into an absolute instant. 14:03:09.250 therefore reads as 14:03:09 in the window whatever
    // the machine's time zone.
    const QDateTime when(QDate(2024, 12, 5), QTime(hour, minute, second, millisecond));
    return Platform::Date(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
}

// For state and errCode an absent value differs from zero: absent adds no text to the message,
// zero is printed as a number.
KavoLogItem line(const std::string& message, std::optional<int64_t> order, std::optional<Platform::Date> time,
                 std::optional<int64_t> state = {}, std::optional<int64_t> errCode = {})
{
    KavoLogItem item(message, 0, false, state, errCode);
    // Order and time are overwritten after construction, even with nullopt, so the text of a line
    // never depends on the clock at the moment it was made.
    item.setOrder(order);
    item.setTime(time);
    return item;
}

std::string fileText(const fs::path& path)
{
    // Binary mode keeps the "\r\n" endings byte for byte on every platform. A file that cannot be
    // opened gives an empty string, so a missing file shows up as a text mismatch.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogWindowTest : public UiTest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        store = TestSupport::openTaskStore(dir);
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use the store without checking it.
        ASSERT_TRUE(store);
        // The clipboard is shared by the whole process, so text left by an earlier test must go.
        QGuiApplication::clipboard()->clear();
    }

    RVTask::Ptr makeTask(uint32_t uid, std::vector<KavoLogItem> log)
    {
        RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(uid);
        task->setTypeValue(0);
        task->setUrl("http://127.0.0.1/file.bin");
        task->setDownloadLog(std::move(log));
        // A second task with the same uid takes over the map entry, and the window then finds the
        // newer one.
        tasks[uid] = task;
        return task;
    }

    std::unique_ptr<KavoLogWindowController> makeController()
    {
        KavoLogWindowController::Seams seams;
        seams.taskWithUID = [this](uint32_t uid) {
            // An unknown uid gives null, which is how the controller learns that its task no
            // longer exists.
            const auto found = tasks.find(uid);
            return found == tasks.end() ? nullptr : found->second;
        };
        seams.showMainWindow = [this] { ++mainWindowShown; };
        // The lambda reads the fixture's field at each call, so a test can change the day after
        // the controller is made.
        seams.today = [this] { return today; };
        return std::make_unique<KavoLogWindowController>(seams);
    }

    // The window shown over the task, its log loaded.
    std::unique_ptr<KavoLogWindowController> showLog(const RVTask::Ptr& task)
    {
        auto log = makeController();
        log->showWindow();
        log->setTask(task);
        log->reloadLog();
        return log;
    }

    static QString cell(KavoLogWindowController& log, int row, int column)
    {
        // Reads what the view would display. An invalid value converts to an empty string, so ""
        // can mean either an empty cell or a row with nothing behind it.
        QAbstractItemModel* model = log.logTable()->model();
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    }

    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    // Members are destroyed in reverse order: the task pointers go before the store, and the store
    // before the folder that holds its file.
    TestSupport::TempDir dir;
    std::unique_ptr<Platform::ObjectContext> store;
    std::map<uint32_t, RVTask::Ptr> tasks;
    int mainWindowShown = 0;
    QDate today = QDate(2024, 12, 5);
};

TEST_F(LogWindowTest, TheColumnsShowTheTimeOfDayAndTheMessageWithItsStateAndErrorCode)
{
    struct Case {
        const char* name;
        KavoLogItem item;
        const char* date;
        const char* message;
    };
    // Each suffix brings its own leading space, so an empty message with state 0 and code 0 gives
    // " state:0 error code:0". Without a time the date cell is empty, as in "both", while 8 and
    // 404 still follow the message.
    const std::vector<Case> cases = {
        {"plain", line("Connecting", -1, localTime(14, 3, 9, 250)), "14:03:09", "Connecting"},
        {"state", line("Stopped", -1, localTime(0, 0, 0, 0), 6), "00:00:00", "Stopped state:6"},
        {"error code", line("Refused", 2, localTime(23, 59, 59, 999), {}, 61), "23:59:59", "Refused error code:61"},
        {"both", line("Failed", 3, std::nullopt, 8, 404), "", "Failed state:8 error code:404"},
        {"zero values", line("", 1, std::nullopt, 0, 0), "", " state:0 error code:0"},
    };
    std::vector<KavoLogItem> items;
    for (const Case& c : cases)
        items.push_back(c.item);
    auto log = showLog(makeTask(7, items));
    // A fatal check, because the loop below reads one row per case and a short table would make
    // its messages misleading.
    ASSERT_EQ(log->logTable()->model()->rowCount(), int(cases.size()));
    for (size_t row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(cases[row].name);
        EXPECT_EQ(cell(*log, int(row), LogTableModel::dateColumn), cases[row].date);
        EXPECT_EQ(cell(*log, int(row), LogTableModel::messageColumn), cases[row].message);
    }
}

TEST_F(LogWindowTest, CopiedLinesCarryTheTimeTheConnectionAndTheMessageInRowOrder)
{
    // Order -1 is written as "main", other orders as their number. The "skipped" line is in no
    // selection below, so its text in a result would mean that unchosen lines are copied too.
    auto log = showLog(makeTask(7, {
                                       line("Started", -1, localTime(9, 5, 7, 42)),
                                       line("skipped", 1, localTime(9, 5, 8, 0)),
                                       line("Receiving", 3, std::nullopt),
                                       line("Closed", 12, localTime(23, 0, 0, 5)),
                                   }));
    // Copied lines carry milliseconds padded to three digits, 42 becoming 042, unlike the table's
    // date column. A line without a time starts with 14 spaces, the width of "[09:05:07.042]", so
    // the thread column stays aligned.
    const QString started = "[09:05:07.042] Thread main : Started\r\n";
    const QString receiving = QString(14, QLatin1Char(' ')) + " Thread 3 : Receiving\r\n";
    const QString closed = "[23:00:00.005] Thread 12 : Closed\r\n";

    struct Case {
        const char* name;
        std::vector<int> selectRows; // selected in this order
        QString expected;
    };
    const std::vector<Case> cases = {
        {"one line of the task itself", {0}, started},
        {"a line without a time", {2}, receiving},
        {"several, in row order whatever the selection order", {3, 0, 2}, started + receiving + closed},
    };
    QTableView& table = *log->logTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows below are added one at a time with Select, which keeps what is already chosen,
        // so the previous case's rows must be cleared first. Choosing 3, 0, 2 must still copy rows
        // 0, 2, 3.
        table.clearSelection();
        for (int row : c.selectRows)
            table.selectionModel()->select(table.model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QGuiApplication::clipboard()->clear();
        // The copy key copies the lines, not the table's current cell.
        QTest::keySequence(&table, QKeySequence::Copy);
        EXPECT_EQ(clipboard(), c.expected);
        // Cleared between the two ways of copying, or the menu item would pass on the text the key
        // had left. Menu items are taken by position: 0 copies the chosen lines, 1 the whole log,
        // 2 saves it.
        QGuiApplication::clipboard()->clear();
        log->logMenu()->actions().at(0)->trigger();
        EXPECT_EQ(clipboard(), c.expected);
    }

    table.clearSelection();
    // Seeded so that the next check can tell an emptied clipboard from an untouched one: copying
    // with no line chosen replaces the old text with nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
    log->copyLogLinesToPasteboard();
    EXPECT_EQ(clipboard(), "") << "nothing chosen copies nothing";

    std::string pasted;
    // The writer is shared by the whole process and the lambda refers to a local string, so it is
    // taken out again before that string goes out of scope.
    TaskLog::setPasteboardWriter([&](const std::string& text) { pasted = text; });
    log->logMenu()->actions().at(1)->trigger();
    TaskLog::setPasteboardWriter(nullptr);
    EXPECT_EQ(pasted, tasks[7]->logText());
}

TEST_F(LogWindowTest, WithNothingSelectedTheContextClickedLineIsCopied)
{
    auto log = showLog(makeTask(
        7, {line("first", -1, std::nullopt), line("second", 2, std::nullopt), line("third", 3, std::nullopt)}));
    QTableView& table = *log->logTable();
    table.clearSelection();
    // visualRect answers in viewport coordinates, so the event goes to the viewport and its global
    // position is mapped from there. Using the table itself would shift the point by the header.
    const QRect second = table.visualRect(table.model()->index(1, 1));
    QContextMenuEvent click(QContextMenuEvent::Mouse, second.center(), table.viewport()->mapToGlobal(second.center()));
    // The event is sent without a mouse press before it, so the click selects no row. The copied
    // line can then only come from the clicked position: row 1, order 2, giving "Thread 2 :
    // second".
    QCoreApplication::sendEvent(table.viewport(), &click);
    ASSERT_TRUE(UiTest::waitUntil([&] { return log->logMenu()->isVisible(); }));
    for (QAction* item : log->logMenu()->actions())
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    log->logMenu()->actions().at(0)->trigger();
    log->logMenu()->hide();
    EXPECT_EQ(clipboard(), QString(14, QLatin1Char(' ')) + " Thread 2 : second\r\n");
}

TEST_F(LogWindowTest, TheMenuIsDisabledWithoutLinesAndEmptyCommandsReachNoTask)
{
    auto log = showLog(nullptr);
    // The items' enabled state is worked out when the menu is about to open, so the signal is
    // emitted by hand instead of popping the menu up.
    emit log->logMenu()->aboutToShow();
    for (QAction* item : log->logMenu()->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    // Unlike copying chosen lines, which empties the clipboard when none is chosen, copying the
    // whole log without a task leaves the old text in place.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    log->copyFullLogToPasteboard();
    EXPECT_EQ(clipboard(), "kept");
}

TEST_F(LogWindowTest, SavingProposesTheDatedNameWritesTheLogAndWarnsWhenTheFileCannotBeWritten)
{
    const RVTask::Ptr task = makeTask(7, {line("Started", -1, localTime(9, 5, 7, 42)), line("Done", 1, std::nullopt)});
    auto log = showLog(task);

    struct NameCase {
        QDate day;
        const char* name;
    };
    // The name is built from month, day and year without padding: 5 December 2024 gives 12_5_2024
    // and 31 January 2025 gives 1_31_2025. No answer is scripted yet, so each dialog counts as
    // cancelled.
    for (const NameCase& c :
         {NameCase{QDate(2024, 12, 5), "Kavo3_12_5_2024.log"}, NameCase{QDate(2025, 1, 31), "Kavo3_1_31_2025.log"}}) {
        SCOPED_TRACE(c.name);
        today = c.day;
        fileDialogs.calls.clear();
        log->saveToFileAction();
        ASSERT_EQ(fileDialogs.calls.size(), 1u);
        EXPECT_EQ(QFileInfo(fileDialogs.calls[0].start).fileName(), c.name);
        EXPECT_EQ(fileDialogs.calls[0].window, log->window());
    }
    EXPECT_TRUE(alerts.shown.empty()) << "cancelled panels write and warn nothing";

    const fs::path saved = dir.pathOf("saved.log");
    // One scripted answer serves one dialog, so the path is set again before the next save.
    fileDialogs.script = {QString::fromStdString(saved.string())};
    log->logMenu()->actions().at(2)->trigger();
    EXPECT_EQ(fileText(saved), task->logText());
    EXPECT_TRUE(alerts.shown.empty());

    // A regular file where a folder should be: no user, root included, can write under it.
    const fs::path regular = dir.pathOf("regular");
    std::ofstream(regular) << "x";
    const QString impossible = QString::fromStdString((regular / "log.log").string());
    fileDialogs.script = {impossible};
    log->saveToFileAction();
    // Fatal, because the checks below index the first alert. The warning must name the path that
    // failed and belong to the log window.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].request.style, AlertRequest::Style::Warning);
    EXPECT_EQ(alerts.shown[0].request.messageText, Localized::text("msgLogNotSaved"));
    EXPECT_TRUE(alerts.shown[0].request.informativeText.contains(impossible));
    EXPECT_EQ(alerts.shown[0].window, log->window());
}

TEST_F(LogWindowTest, TheTimerStopsAndTheMainWindowReturnsWhicheverWayTheWindowGoes)
{
    struct Case {
        const char* name;
        std::function<void(KavoLogWindowController&)> go;
        bool closes; // a hide alone leaves the window counted as shown
    };
    const std::vector<Case> cases = {
        {"its close button", [](KavoLogWindowController& log) { log.window()->close(); }, true},
        {"Escape", [](KavoLogWindowController& log) { QTest::keyClick(log.logTable(), Qt::Key_Escape); }, true},
        {"the controller's close", [](KavoLogWindowController& log) { log.close(); }, true},
        {"the cancel action", [](KavoLogWindowController& log) { log.performAction(StandardAction::cancel, nullptr); },
         true},
        {"its Cancel button",
         [](KavoLogWindowController& log) { QTest::mouseClick(log.cancelButton(), Qt::LeftButton); }, true},
        {"a hide", [](KavoLogWindowController& log) { log.window()->hide(); }, false},
    };
    const RVTask::Ptr task = makeTask(7, {line("Started", -1, std::nullopt)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter belongs to the fixture and outlives each case's controller, so it restarts
        // here.
        mainWindowShown = 0;
        auto log = showLog(task);
        // The timer must be running first, otherwise finding it stopped afterwards would prove
        // nothing.
        ASSERT_TRUE(log->logRefreshTimer().isActive());
        EXPECT_EQ(log->logRefreshTimer().interval(), 2000);
        EXPECT_TRUE(log->isWindowShowed());
        c.go(*log);
        EXPECT_FALSE(log->window()->isVisible());
        EXPECT_FALSE(log->logRefreshTimer().isActive());
        EXPECT_EQ(log->isWindowShowed(), !c.closes);
        // Exactly one return of the main window per close: a way out that passes through two close
        // paths must not ask for it twice. A plain hide asks for none.
        EXPECT_EQ(mainWindowShown, c.closes ? 1 : 0);
        // Following another task while hidden does not start polling.
        log->reloadLog();
        EXPECT_FALSE(log->logRefreshTimer().isActive());
        // The same controller is shown again, so closing must leave it usable and its timer able
        // to restart.
        log->showWindow();
        EXPECT_TRUE(log->logRefreshTimer().isActive());
    }
}

TEST_F(LogWindowTest, NewLinesAppearAtTheNextTickKeepingTheSelectionAndScrollingToTheEnd)
{
    std::vector<KavoLogItem> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(line("line " + std::to_string(i), 1, std::nullopt));
    const RVTask::Ptr task = makeTask(7, items);
    auto log = showLog(task);
    QTableView& table = *log->logTable();
    table.selectRow(2);

    task->addLogItem(line("newest", 1, std::nullopt));
    EXPECT_EQ(table.model()->rowCount(), 40) << "not before the timer";
    // The refresh interval is 2000 ms, so 4000 ms leaves room for one full tick and some delay.
    ASSERT_TRUE(UiTest::waitUntil([&] { return table.model()->rowCount() == 41; }, 4000));
    EXPECT_EQ(cell(*log, 40, LogTableModel::messageColumn), "newest");
    EXPECT_EQ(table.verticalScrollBar()->value(), table.verticalScrollBar()->maximum());
    // Keeps the check above from passing trivially: if the 41 rows fitted in the window, value and
    // maximum would both be 0.
    EXPECT_GT(table.verticalScrollBar()->maximum(), 0);
    ASSERT_EQ(table.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table.selectionModel()->selectedRows().at(0).row(), 2);
    EXPECT_FALSE(task->needRefreshLog()) << "the window cleared the flag";
}

TEST_F(LogWindowTest, ALongLogKeepsItsNewestLinesInOrderAndTheWindowAndTheSavedFileShowThem)
{
    // A log handed over whole and one grown line by line past the bound keep the same newest lines.
    const size_t kept = TaskLog::keptLines;
    std::vector<KavoLogItem> items;
    for (size_t i = 0; i < kept + 30; ++i)
        items.push_back(line("line " + std::to_string(i), 1, std::nullopt));
    const RVTask::Ptr task = makeTask(7, items);
    auto log = showLog(task);
    QTableView& table = *log->logTable();
    ASSERT_EQ(size_t(table.model()->rowCount()), kept);
    EXPECT_EQ(cell(*log, 0, LogTableModel::messageColumn), "line 30");
    EXPECT_EQ(cell(*log, int(kept) - 1, LogTableModel::messageColumn), QString("line %1").arg(kept + 29));

    // A full log still tells the window that a line came, after a tick has seen it full.
    task->needRefreshLog();
    // The flag is read and then cleared by hand, so finding it set below can only come from the
    // added line, not from the initial load.
    task->setNeedRefreshLog(false);
    task->addLogItem(line("newest", 1, std::nullopt));
    EXPECT_TRUE(task->needRefreshLog()) << "the same number of lines, but a new one";
    // No reload happens between adding the line and this check: the row count is unchanged, and
    // the model reads the text of each row from the task's current log.
    EXPECT_EQ(cell(*log, int(kept) - 1, LogTableModel::messageColumn), "newest");
    EXPECT_EQ(size_t(table.model()->rowCount()), kept);
    EXPECT_EQ(cell(*log, 0, LogTableModel::messageColumn), "line 31");

    std::string expected;
    // Starts at 31: thirty lines were dropped when the log was handed over and one more when
    // "newest" came. That leaves the bound minus one old lines, and "newest" makes up the full
    // number. Each line's text brings its own ending.
    for (size_t i = 31; i < items.size(); ++i)
        expected += items[i].textLine();
    expected += line("newest", 1, std::nullopt).textLine();
    const fs::path saved = dir.pathOf("saved.log");
    fileDialogs.script = {QString::fromStdString(saved.string())};
    log->saveToFileAction();
    EXPECT_EQ(fileText(saved), expected);
    std::string pasted;
    TaskLog::setPasteboardWriter([&](const std::string& text) { pasted = text; });
    log->copyFullLogToPasteboard();
    TaskLog::setPasteboardWriter(nullptr);
    EXPECT_EQ(pasted, expected);
}

TEST_F(LogWindowTest, TheWindowFollowsItsTaskByIdAndKeepsTheIdWithoutATask)
{
    const RVTask::Ptr task = makeTask(7, {line("a", 1, std::nullopt), line("b", 1, std::nullopt)});
    auto log = showLog(task);
    EXPECT_EQ(log->uid(), 7u);
    const QList<WindowsMenu::Entry> listed = WindowsMenu::entries();
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(), [&](const WindowsMenu::Entry& entry) {
        return entry.window == log->window();
    })) << "the Window menu does not list it";

    // The list reloads often: its task's chosen lines stay chosen, another task's log starts with none.
    log->logTable()->selectRow(1);
    log->setTask(task);
    log->reloadLog();
    EXPECT_EQ(log->logTable()->selectionModel()->selectedRows().size(), 1);
    // A different uid is what drops the selection. Row 1 exists in this log too, so a selection
    // kept by row number would be noticed.
    log->setTask(makeTask(8, {line("x", 1, std::nullopt), line("y", 1, std::nullopt)}));
    log->reloadLog();
    EXPECT_TRUE(log->logTable()->selectionModel()->selectedRows().isEmpty());

    log->setTask(nullptr);
    log->reloadLog();
    EXPECT_EQ(log->uid(), 8u);
    EXPECT_EQ(log->logTable()->model()->rowCount(), 0);

    // Deleted while shown: the id finds nothing, so nothing is read from the old record.
    log->setTask(task);
    log->reloadLog();
    // Only the map entry goes; the local pointer keeps the record alive, so adding a line to it is
    // valid. The window has to find the task gone by looking up uid 7, and its rows give empty
    // text even before the reload removes them.
    tasks.erase(7);
    task->addLogItem(line("c", 1, std::nullopt));
    EXPECT_EQ(log->task(), nullptr);
    EXPECT_EQ(cell(*log, 0, LogTableModel::messageColumn), "");
    log->reloadLog();
    EXPECT_EQ(log->logTable()->model()->rowCount(), 0);
}

TEST_F(LogWindowTest, TheWindowNamesTheDownloadItShowsUnderItsOwnTitle)
{
    const RVTask::Ptr named = makeTask(7, {line("a", 1, std::nullopt)});
    // makeTask returns the base pointer but creates an RVUrl, so the cast holds. Only the last
    // part of the path is shown, and the file need not exist.
    std::static_pointer_cast<RVUrl>(named)->setTargetFilePath("/home/ann/Downloads/report.pdf");
    auto log = showLog(named);
    EXPECT_EQ(log->window()->windowTitle(), "Download Log");
    EXPECT_EQ(log->taskNameLabel()->text(), "report.pdf");
    EXPECT_TRUE(log->taskNameLabel()->isVisible());

    // A download without a file yet goes by its address; the list's next choice is named at once.
    log->setTask(makeTask(8, {}));
    log->reloadLog();
    EXPECT_EQ(log->taskNameLabel()->text(), "http://127.0.0.1/file.bin");
    // Without a task the label is emptied, while the window title stays the same in every state.
    log->setTask(nullptr);
    log->reloadLog();
    EXPECT_EQ(log->taskNameLabel()->text(), "");
    EXPECT_EQ(log->window()->windowTitle(), "Download Log");
}

} // namespace
