// The preferences window as a person opens it: from the Edit menu, a pane chosen on its toolbar, closed with Escape;
// opened again it shows that pane, and after quitting the defaults keep it.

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
    bool waitForHeight(int height) const
    {
        return waitFor([&] { return preferencesWindow() && preferencesWindow()->height == height; }, 10s);
    }
};

TEST_F(PreferencesJourneyTest, TheEditMenuOpensItAPaneIsChosenAndEscapeKeepsThePaneForTheNextOpening)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(clickMenu({"menuEdit", "menuPrefs"}));
    ASSERT_TRUE(waitForHeight(275)) << "the preferences window did not open on the General pane";

    // The toolbar's items run left to right along its top; the person tries them until the Scheduler pane shows.
    bool scheduler = false;
    for (int x = 20; x < 600 && !scheduler; x += 30) {
        const std::optional<ScreenWindow> window = preferencesWindow();
        ASSERT_TRUE(window);
        person.click(*window, x, 15);
        scheduler = waitFor([&] { return preferencesWindow() && preferencesWindow()->height == 500; }, 1s);
    }
    ASSERT_TRUE(scheduler) << "no toolbar item showed the Scheduler pane";

    person.key("Escape");
    ASSERT_TRUE(waitFor([&] { return !preferencesWindow(); }, 10s)) << "Escape left the preferences window shown";
    EXPECT_TRUE(clickMenu({"menuEdit", "menuPrefs"}));
    EXPECT_TRUE(waitForHeight(500)) << "the second opening did not show the Scheduler pane";
    person.key("Escape");
    ASSERT_TRUE(waitFor([&] { return !preferencesWindow(); }, 10s));

    expectQuitBy([&] { EXPECT_TRUE(trayMenu().click(labels({"menuQuit"}))); });
    Platform::UserDefaults written(defaults().file());
    EXPECT_EQ(written.integerForKey("LastSelectedPrefTab"), 2);
}

} // namespace
} // namespace Journey
