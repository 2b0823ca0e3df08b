// The password manager as a person opens it: from the Window menu, over the main window, closed with Escape and
// opened again; the program then quits from the tray as usual.

#include "JourneyFixture.h"

namespace Journey {
namespace {

using namespace std::chrono_literals;

class PasswordManagerJourneyTest : public JourneyFixture {
protected:
    // The program's windows other than the main window.
    std::vector<ScreenWindow> otherWindows() const
    {
        const std::optional<ScreenWindow> main = mainWindow();
        std::vector<ScreenWindow> others;
        for (const ScreenWindow& window : person.shownWindows(kavo->pid()))
            if (!main || window.id != main->id)
                others.push_back(window);
        return others;
    }
};

TEST_F(PasswordManagerJourneyTest, TheWindowMenuOpensItOverTheMainWindowAndEscapeClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(start());
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        EXPECT_TRUE(clickMenu({"menuWindow", "remstr3"}));
        ASSERT_TRUE(waitFor([&] { return otherWindows().size() == 1 && mainWindow(); }, 10s))
            << "the password manager did not show beside the main window";
        EXPECT_LT(otherWindows().front().width, mainWindow()->width);
        person.key("Escape");
        ASSERT_TRUE(waitFor([&] { return otherWindows().empty() && mainWindow(); }, 10s))
            << "Escape left the password manager shown";
    }
    expectQuitBy([&] { EXPECT_TRUE(trayMenu().click(labels({"menuQuit"}))); });
}

} // namespace
} // namespace Journey
