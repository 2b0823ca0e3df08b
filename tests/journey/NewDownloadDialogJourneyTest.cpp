// The new-download dialog as a person meets it: Ctrl+N and the tray's New open it with the clipboard's address,
// nothing is fetched before OK and Cancel adds nothing; File > Edit opens the chosen download in it, and the main
// window takes clicks again once it closed.

#include "JourneyFixture.h"

#include "Model/Records/TaskStates.h"

namespace Journey {
namespace {

using namespace std::chrono_literals;

class NewDownloadDialogJourneyTest : public JourneyFixture {
protected:
    TestSupport::NginxPeer nginx;
};

TEST_F(NewDownloadDialogJourneyTest, KeysAndTrayOpenTheDialogFilledAndOnlyItsOkFetches)
{
    const std::string keyed = TestSupport::ReadFileBytes(nginx.putRandomFile("keyed.bin", 64 * 1024, 21));
    const std::string trayed = TestSupport::ReadFileBytes(nginx.putRandomFile("trayed.bin", 64 * 1024, 22));
    nginx.putRandomFile("cancelled.bin", 64 * 1024, 23);
    ASSERT_NO_FATAL_FAILURE(start());
    const ScreenWindow window = mainWindow().value();

    // Ctrl+N over the main window with an address on the clipboard.
    person.copy(nginx.httpUrl("/keyed.bin"));
    person.click(window, window.width / 2, titleBarMiddle);
    person.key("ctrl+n");
    std::optional<ScreenWindow> dialog = otherWindow();
    ASSERT_TRUE(dialog) << "Ctrl+N opened no dialog";
    EXPECT_TRUE(nginx.accessLog().empty()) << "fetched before OK";
    clickDialogOk(*dialog);
    EXPECT_TRUE(downloaded("keyed.bin", keyed));
    ASSERT_TRUE(waitFor([&] { return shownWindowCount() == 1; }, 10s)) << "the dialog stayed";

    // The tray's New, cancelled: nothing is added.
    person.copy(nginx.httpUrl("/cancelled.bin"));
    EXPECT_TRUE(trayMenu().click(labels({"menuNewTask"})));
    dialog = otherWindow();
    ASSERT_TRUE(dialog) << "the tray's New opened no dialog";
    clickDialogCancel(*dialog);
    ASSERT_TRUE(waitFor([&] { return shownWindowCount() == 1; }, 10s)) << "Cancel left the dialog open";

    // Again from the tray, confirmed.
    person.copy(nginx.httpUrl("/trayed.bin"));
    EXPECT_TRUE(trayMenu().click(labels({"menuNewTask"})));
    dialog = otherWindow();
    ASSERT_TRUE(dialog) << "the tray's New opened no dialog";
    clickDialogOk(*dialog);
    EXPECT_TRUE(downloaded("trayed.bin", trayed));
    ASSERT_TRUE(waitFor([&] { return shownWindowCount() == 1; }, 10s)) << "the dialog stayed";

    // File > Edit on a finished download opens it in the dialog; Cancel gives the main window back.
    ASSERT_NO_FATAL_FAILURE(clickRow(0));
    EXPECT_TRUE(clickMenu({"menuFile", "menuTaskEdit"}));
    dialog = otherWindow();
    ASSERT_TRUE(dialog) << "File > Edit opened no dialog";
    clickDialogCancel(*dialog);
    ASSERT_TRUE(waitFor([&] { return shownWindowCount() == 1; }, 10s)) << "Cancel left the edit dialog open";
    ASSERT_NO_FATAL_FAILURE(clickRow(1));
    EXPECT_TRUE(offers({"menuFile", "menuTaskEdit"})) << "the main window took no click after the dialog";

    expectQuitBy([&] { EXPECT_TRUE(clickMenu({"menuFile", "menuQuit"})); });
    const std::map<std::string, StoredTask> stored = storedTasks();
    std::vector<std::string> urls;
    for (const auto& [url, task] : stored) {
        urls.push_back(url);
        EXPECT_EQ(task.state, TaskState::finished) << url;
    }
    EXPECT_EQ(urls, (std::vector<std::string>{nginx.httpUrl("/keyed.bin"), nginx.httpUrl("/trayed.bin")}));
    for (const std::string& line : nginx.accessLog())
        EXPECT_EQ(line.find("cancelled.bin"), std::string::npos) << line;
}

} // namespace
} // namespace Journey
