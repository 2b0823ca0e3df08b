// The preferences window as a person opens it: from the Edit menu and by its key, a pane chosen on its toolbar, closed
// with Escape; opened again it shows that pane, and quitting from the tray with it open stores it as a close does.

#include "JourneyFixture.h"

namespace Journey {
namespace {

using namespace std::chrono_literals;

class PreferencesJourneyTest : public JourneyFixture {
protected:
    // The preferences window when it shows: the program's window that is 620 pixels wide.
    std::optional<ScreenWindow> preferencesWindow() const
    {
        for (const ScreenWindow& window : person.shownWindows(kavo->pid()))
            if (window.width == 620)
                return window;
        return std::nullopt;
    }
    bool shownWithHeight(int height, std::chrono::milliseconds limit = 10s) const
    {
        return waitFor([&] { return preferencesWindow() && preferencesWindow()->height == height; }, limit);
    }
    // The toolbar's items run left to right along its top: the person tries them until the window has the
    // height of the pane they want.
    bool choosePane(int height)
    {
        for (int x = 20; x < 600; x += 30) {
            const std::optional<ScreenWindow> window = preferencesWindow();
            if (!window)
                return false;
            person.click(*window, x, 15);
            if (shownWithHeight(height, 3s))
                return true;
        }
        return false;
    }
};

TEST_F(PreferencesJourneyTest, TheEditMenuOpensItAPaneIsChosenAndEscapeOrQuittingKeepsThePane)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(clickMenu({"menuEdit", "menuPrefs"}));
    ASSERT_TRUE(shownWithHeight(275)) << "the preferences window did not open on the General pane";
    ASSERT_TRUE(choosePane(500)) << "no toolbar item showed the Scheduler pane";

    person.key("Escape");
    ASSERT_TRUE(waitFor([&] { return !preferencesWindow(); }, 10s)) << "Escape left the preferences window shown";
    // The second time by its key, over the main window.
    const ScreenWindow window = mainWindow().value();
    person.click(window, window.width / 2, titleBarMiddle);
    person.key("ctrl+comma");
    EXPECT_TRUE(shownWithHeight(500)) << "Ctrl+, did not open the window on the Scheduler pane";
    ASSERT_TRUE(choosePane(265)) << "no toolbar item showed the AutoSpeed pane";

    // Quitting with the window open closes it by its usual path first.
    expectQuitBy([&] { EXPECT_TRUE(trayMenu().click(labels({"menuQuit"}))); });
    Platform::UserDefaults written(defaults().file());
    EXPECT_EQ(written.integerForKey("LastSelectedPrefTab"), 3);
}

} // namespace
} // namespace Journey
