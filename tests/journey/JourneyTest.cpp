// Journeys through Kavo as a person takes them, each from a fresh scratch home: downloads added by typing,
// paused, resumed, limited and deleted, then found as they were after a restart; addresses pasted; the compact
// window and back; the window closed and brought back from the tray; every way out (File > Quit, Ctrl+Q, the
// tray's Quit) ending the program with status 0 and its store saved, a question open or not.

#include "JourneyFixture.h"

#include "App/Speed/SpeedControl.h"
#include "Model/Records/TaskStates.h"

#include <functional>
#include <utility>

namespace Journey {
namespace {

using namespace std::chrono_literals;

class JourneyTest : public JourneyFixture {
protected:
    // Downloads take seconds: each connection is held to a rate.
    static TestSupport::NginxOptions throttled()
    {
        TestSupport::NginxOptions options;
        options.limitRate = "256k";
        return options;
    }

    TestSupport::NginxPeer nginx{throttled()};
};

// The per-task limit item of that many KB/s in the Transfers menu's submenu.
QString taskLimitTitle(int kilobytes)
{
    for (const SpeedControl::SpeedLimitMenuItem& item : SpeedControl::taskSpeedLimitMenuItems())
        if (!item.isSeparator && item.tag == kilobytes)
            return QString::fromStdString(item.title);
    return {};
}

bool ticked(const std::optional<UiTest::MenuEntry>& menu, const QString& label)
{
    const UiTest::MenuEntry* item = menu ? menu->child(label) : nullptr;
    return item && item->ticked();
}

TEST_F(JourneyTest, TypedDownloadsPausedResumedLimitedAndDeletedAreFoundAsTheyWereAfterARestart)
{
    const std::string gone = nginx.putRandomFile("gone.bin", 64 * 1024, 1);
    const std::string small = TestSupport::ReadFileBytes(nginx.putRandomFile("small.bin", 96 * 1024, 2));
    const std::string big = TestSupport::ReadFileBytes(nginx.putRandomFile("big.bin", 12 * 1024 * 1024, 3));
    nginx.putRandomFile("slow.bin", 12 * 1024 * 1024, 4);
    ASSERT_NO_FATAL_FAILURE(start());

    // Added by typing, downloaded, then deleted from the File menu after saying yes.
    ASSERT_NO_FATAL_FAILURE(addByTyping(nginx.httpUrl("/gone.bin")));
    EXPECT_TRUE(downloaded("gone.bin", TestSupport::ReadFileBytes(gone)));
    ASSERT_NO_FATAL_FAILURE(clickRow(0));
    const size_t windows = shownWindowCount();
    EXPECT_TRUE(clickMenu({"menuFile", "menuTaskDelete"}));
    ASSERT_TRUE(waitFor([&] { return shownWindowCount() > windows; }, 10s)) << "no question before deleting";
    person.key("Return");
    EXPECT_TRUE(waitFor([&] { return shownWindowCount() == windows; }, 10s));
    EXPECT_TRUE(waitFor(
        [&] {
            const std::optional<UiTest::MenuEntry> last = trayMenu().open({text("menuLastTasks")});
            return last && last->children.empty();
        },
        10s))
        << "the tray still lists the deleted download";

    ASSERT_NO_FATAL_FAILURE(addByTyping(nginx.httpUrl("/small.bin")));
    EXPECT_TRUE(downloaded("small.bin", small));
    const std::optional<UiTest::MenuEntry> last = trayMenu().open({text("menuLastTasks")});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->labels(), QStringList{"small.bin"});

    // Paused and resumed from the Transfers menu; the file comes out whole.
    ASSERT_NO_FATAL_FAILURE(addByTyping(nginx.httpUrl("/big.bin")));
    ASSERT_TRUE(waitFor([&] { return selectRowOffering("menuTaskStop", 2); }, 20s)) << "big.bin never ran";
    EXPECT_TRUE(clickMenu({"menuTransfers", "menuTaskStop"}));
    EXPECT_TRUE(waitFor([&] { return offers({"menuTransfers", "menuTaskStart"}); }, 10s)) << "still running after Stop";
    EXPECT_TRUE(clickMenu({"menuTransfers", "menuTaskStart"}));
    EXPECT_TRUE(downloaded("big.bin", big));

    // A per-task limit, ticked when its menu opens again; then paused.
    ASSERT_NO_FATAL_FAILURE(addByTyping(nginx.httpUrl("/slow.bin")));
    ASSERT_TRUE(waitFor([&] { return selectRowOffering("menuTaskStop", 3); }, 20s)) << "slow.bin never ran";
    const QString fifty = taskLimitTitle(50);
    ASSERT_FALSE(fifty.isEmpty());
    EXPECT_TRUE(menuBar().click({text("menuTransfers"), text("menuSpeedLimit"), fifty}));
    EXPECT_TRUE(ticked(menuBar().open({text("menuTransfers"), text("menuSpeedLimit")}), fifty));
    EXPECT_TRUE(clickMenu({"menuTransfers", "menuTaskStop"}));
    EXPECT_TRUE(waitFor([&] { return offers({"menuTransfers", "menuTaskStart"}); }, 10s)) << "still running after Stop";
    // Start all from the tray runs it again, and Stop all from the Transfers menu stops it.
    EXPECT_TRUE(trayMenu().click(labels({"menuStartAll"})));
    EXPECT_TRUE(waitFor([&] { return offers({"menuTransfers", "menuTaskStop"}); }, 20s)) << "idle after Start all";
    EXPECT_TRUE(clickMenu({"menuTransfers", "menuStopAll"}));
    EXPECT_TRUE(waitFor(
        [&] {
            return offers({"menuTransfers", "menuTaskStart"});
        },
        10s))
        << "still running after Stop all";

    // The global limit from the tray, ticked there and in the Transfers menu.
    EXPECT_TRUE(trayMenu().click(labels({"menuTransfersSpeedlimit", "menuTransfersSpeedlimitManual"})));
    EXPECT_TRUE(waitFor(
        [&] {
            return ticked(trayMenu().open(labels({"menuTransfersSpeedlimit"})), text("menuTransfersSpeedlimitManual"));
        },
        10s));

    expectQuitBy([&] { EXPECT_TRUE(clickMenu({"menuFile", "menuQuit"})); });
    const std::map<std::string, StoredTask> stored = storedTasks();
    const std::map<std::string, std::pair<int, uint32_t>> expected = {
        {nginx.httpUrl("/small.bin"), {TaskState::finished, 0}},
        {nginx.httpUrl("/big.bin"), {TaskState::finished, 0}},
        {nginx.httpUrl("/slow.bin"), {TaskState::suspended, 50 * 1000}},
    };
    ASSERT_EQ(stored.size(), expected.size());
    for (const auto& [url, state] : expected) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(stored.count(url));
        EXPECT_EQ(stored.at(url).state, state.first);
        EXPECT_EQ(stored.at(url).speedLimit, state.second);
    }

    // After a restart every task, its limit and the global limit are as they were; Ctrl+Q ends it again.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(ticked(trayMenu().open(labels({"menuTransfersSpeedlimit"})), text("menuTransfersSpeedlimitManual")));
    const std::optional<UiTest::MenuEntry> lastAgain = trayMenu().open({text("menuLastTasks")});
    ASSERT_TRUE(lastAgain);
    EXPECT_EQ(lastAgain->labels().size(), 2);
    EXPECT_TRUE(lastAgain->child("small.bin") && lastAgain->child("big.bin"));
    expectQuitBy([&] {
        const std::optional<ScreenWindow> window = mainWindow();
        ASSERT_TRUE(window);
        person.click(*window, window->width / 2, titleBarMiddle);
        person.key("ctrl+q");
    });
    EXPECT_EQ(storedTasks(), stored);
}

// The delete question open over the main window: Ctrl+Q and the tray's Quit end the program, and the question is
// answered No. (The menu bar takes no click while the question shows.)
TEST_F(JourneyTest, CtrlQAndTheTraysQuitEndTheProgramWithTheDeleteQuestionOpenAndDeleteNothing)
{
    const std::string kept = TestSupport::ReadFileBytes(nginx.putRandomFile("kept.bin", 64 * 1024, 30));
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Ctrl+Q",
         [&] {
             // In the question, as the person's key goes to the window in front.
             const std::optional<ScreenWindow> question = otherWindow();
             ASSERT_TRUE(question);
             person.click(*question, question->width / 2, 8);
             person.key("ctrl+q");
         }},
        {"the tray's Quit", [&] { EXPECT_TRUE(trayMenu().click(labels({"menuQuit"}))); }},
    };
    bool added = false;
    for (const auto& [name, quit] : ways) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(start());
        if (!std::exchange(added, true)) {
            ASSERT_NO_FATAL_FAILURE(addByTyping(nginx.httpUrl("/kept.bin")));
            ASSERT_TRUE(downloaded("kept.bin", kept));
        }
        ASSERT_NO_FATAL_FAILURE(clickRow(0));
        const size_t windows = shownWindowCount();
        EXPECT_TRUE(clickMenu({"menuFile", "menuTaskDelete"}));
        ASSERT_TRUE(waitFor([&] { return shownWindowCount() > windows; }, 10s)) << "no question before deleting";
        expectQuitBy(quit);
        EXPECT_EQ(storedTasks().size(), 1u);
    }
}

TEST_F(JourneyTest, OnePastedAddressIsAddedAtOnceAndSeveralWaitForTheListOrTheDialog)
{
    std::map<std::string, std::string> files;
    for (const char* name : {"one.bin", "two.bin", "three.bin", "four.bin", "five.bin", "six.bin"})
        files[nginx.httpUrl(std::string("/") + name)] =
            TestSupport::ReadFileBytes(nginx.putRandomFile(name, 64 * 1024, files.size() + 10));
    ASSERT_NO_FATAL_FAILURE(start());
    const ScreenWindow window = mainWindow().value();
    // The URL-list window over the main window.
    auto acceptListWindow = [&] {
        const std::optional<ScreenWindow> list = otherWindow();
        ASSERT_TRUE(list) << "the list window did not show";
        downloadFromListWindow(person, *list);
        ASSERT_TRUE(waitFor([&] { return shownWindowCount() == 1; }, 10s)) << "the list window stayed";
    };
    auto pasteIntoTheField = [&](const std::string& text) {
        person.copy(text);
        person.click(window, window.width / 2, titleBarMiddle);
        person.key("ctrl+v");
    };

    // One address pasted, then Return.
    pasteIntoTheField(nginx.httpUrl("/one.bin"));
    person.key("Return");
    EXPECT_TRUE(downloaded("one.bin", files[nginx.httpUrl("/one.bin")]));
    // Two, one a line: the list window offers them, Return downloads both. Return in the field left empty opens
    // the new-download dialog empty, and its Cancel adds nothing.
    pasteIntoTheField(nginx.httpUrl("/two.bin") + "\n" + nginx.httpUrl("/three.bin") + "\n");
    ASSERT_NO_FATAL_FAILURE(acceptListWindow());
    EXPECT_TRUE(downloaded("two.bin", files[nginx.httpUrl("/two.bin")]));
    EXPECT_TRUE(downloaded("three.bin", files[nginx.httpUrl("/three.bin")]));
    person.click(window, window.width / 2, titleBarMiddle);
    person.key("Return");
    const std::optional<ScreenWindow> empty = otherWindow();
    ASSERT_TRUE(empty) << "Return in the empty field opened no dialog";
    clickDialogCancel(*empty);
    ASSERT_TRUE(waitFor([&] { return shownWindowCount() == 1; }, 10s)) << "Cancel left the dialog open";
    // File > New Download with two addresses on the clipboard: the dialog's list, added only by its OK, which
    // Return presses wherever the dialog put the focus.
    person.copy(nginx.httpUrl("/four.bin") + "\n" + nginx.httpUrl("/five.bin"));
    const size_t requestsBefore = nginx.accessLog().size();
    EXPECT_TRUE(clickMenu({"menuFile", "menuNewTask"}));
    const std::optional<ScreenWindow> dialog = otherWindow();
    ASSERT_TRUE(dialog) << "the new-download dialog did not show";
    EXPECT_EQ(nginx.accessLog().size(), requestsBefore) << "fetched before OK";
    person.click(*dialog, dialog->width / 2, 11);
    person.key("Return");
    EXPECT_TRUE(downloaded("four.bin", files[nginx.httpUrl("/four.bin")]));
    EXPECT_TRUE(downloaded("five.bin", files[nginx.httpUrl("/five.bin")]));
    ASSERT_TRUE(waitFor([&] { return shownWindowCount() == 1; }, 10s)) << "the dialog stayed";
    // The desktop's "send to Kavo" (the desktop entry's action) hands the clipboard's address to the running Kavo,
    // which adds it as the dialog is switched off.
    person.copy(nginx.httpUrl("/six.bin"));
    EXPECT_EQ(AppTests::KavoProcess({"--service"}, "xcb").wait(std::chrono::seconds(60)), std::optional<int>(0));
    EXPECT_TRUE(downloaded("six.bin", files[nginx.httpUrl("/six.bin")]));

    expectQuitBy([&] { EXPECT_TRUE(trayMenu().click(labels({"menuQuit"}))); });
    const std::map<std::string, StoredTask> stored = storedTasks();
    std::vector<std::string> urls;
    for (const auto& [url, task] : stored) {
        urls.push_back(url);
        EXPECT_EQ(task.state, TaskState::finished) << url;
    }
    std::vector<std::string> expected;
    for (const auto& [url, bytes] : files)
        expected.push_back(url);
    EXPECT_EQ(urls, expected);
}

TEST_F(JourneyTest, TheCompactWindowAndBackThenTheClosedWindowFromTheTrayAndItsQuit)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const ScreenWindow full = mainWindow().value();

    EXPECT_TRUE(clickMenu({"menuWindow", "menuCompact"}));
    std::optional<ScreenWindow> compact;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<ScreenWindow> shown = person.shownWindows(kavo->pid());
            compact = shown.size() == 1 && shown.front().width < 600 ? std::optional(shown.front()) : std::nullopt;
            return compact.has_value();
        },
        10s))
        << "the compact window did not take the main window's place";
    // Its full-window button sits under its close button at its left edge.
    person.click(*compact, 16, 34);
    ASSERT_TRUE(waitFor([&] { return mainWindow() && shownWindowCount() == 1; }, 10s))
        << "the main window did not come back";

    // With a tray host the close button hides the window; the tray brings it back and quits.
    person.click(mainWindow().value(), closeButtonX, titleBarMiddle);
    ASSERT_TRUE(waitFor([&] { return shownWindowCount() == 0; }, 10s)) << "the close button left the window shown";
    EXPECT_TRUE(trayMenu().click(labels({"menuShowKavo"})));
    ASSERT_TRUE(waitFor([&] { return mainWindow().has_value(); }, 10s)) << "Show Kavo did not bring the window back";
    EXPECT_EQ(mainWindow()->width, full.width);
    expectQuitBy([&] { EXPECT_TRUE(trayMenu().click(labels({"menuQuit"}))); });
    EXPECT_TRUE(storedTasks().empty());
}

} // namespace
} // namespace Journey
