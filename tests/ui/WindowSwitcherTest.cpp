// Going between the main window and the compact window: the new-download dialog unlinked and linked again, the
// compact window's own close, task refreshes through the compact window, its rebuilds in a burst, the delayed
// switch by notification, and Preferences pressed twice.

#include "UI/MainWindow/WindowSwitcher.h"
#include "Platform/NotificationCenter.h"
#include "UI/Controls/KavoCustomWindow.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace UiTest;

namespace {

// A compact window whose close ends compact mode, as the real one does.
class FakeCompactWindow : public QObject, public CompactWindowControl {
public:
    // The log and the uid come from the fixture. The log is held by reference and the destructor
    // still writes to it, so this object has to be gone before the fixture is.
    FakeCompactWindow(std::vector<std::string>& log, uint32_t shownUid, std::function<void()> toFullWindow)
        : _log(log), _shownUid(shownUid), _toFullWindow(std::move(toFullWindow))
    {
        // Watching through an event filter lets a plain QWidget member report its close without a
        // widget subclass of its own.
        _window.installEventFilter(this);
    }
    // This entry is how the tests see when the switcher's old window is really destroyed, and
    // where that falls among the other calls.
    ~FakeCompactWindow() override { _log.push_back("deleted"); }
    void setActiveTasks(std::function<std::vector<RVTask::Ptr>()>) override { _log.push_back("setActiveTasks"); }
    void initView() override { _log.push_back("initView"); }
    uint32_t getCurrenUID() const override { return _shownUid; }
    void updateTask(uint32_t uid) override { _log.push_back("compact updateTask " + std::to_string(uid)); }
    void showWindow() override
    {
        _log.push_back("showWindow");
        _window.show();
    }
    // The interface's const method hands out a non-const pointer, while the widget is held by
    // value and so is const here.
    QWidget* window() const override { return const_cast<QWidget*>(&_window); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The callback runs while the close event is still being delivered to _window. Destroying
        // this object inside it would pull the widget and the filter away under that delivery, so
        // the switcher has to put the deletion off.
        if (event->type() == QEvent::Close)
            _toFullWindow();
        // False lets the event go on to the widget, so the close really hides it.
        return false;
    }

private:
    std::vector<std::string>& _log;
    uint32_t _shownUid;
    std::function<void()> _toFullWindow;
    QWidget _window;
};

class WindowSwitcherTest : public UiFixture {
protected:
    // Builds a switcher whose surroundings are all the fixture's. The window's calls and the
    // switcher's signals go into one log, so a test can compare their order across both. The
    // lambdas capture the fixture, so the switcher must not outlive it.
    std::unique_ptr<WindowSwitcher> makeSwitcher()
    {
        WindowSwitcher::Seams seams;
        seams.makeCompactWindow = [this](std::function<void()> toFullWindow) {
            ++compactWindowsMade;
            // The shown uid is read when the window is made: a test sets compactShows before it
            // shows the compact window, as a later change does not reach that window.
            return std::make_unique<FakeCompactWindow>(log, compactShows, std::move(toFullWindow));
        };
        seams.activeTasks = [] { return std::vector<RVTask::Ptr>{}; };
        seams.mainWindow = [this] { return &main; };
        // Read at the moment of the call, so a test may open the dialog after the switcher is
        // made.
        seams.newTaskDialogWindow = [this] { return dialogOpen ? &dialog : nullptr; };
        seams.isMainWindowKey = [this] { return main.isVisible() && main.isActiveWindow(); };
        auto switcher = std::make_unique<WindowSwitcher>(seams);
        WindowSwitcher* s = switcher.get();
        QObject::connect(s, &WindowSwitcher::didShowFullWindow, [this] { log.push_back("didShowFullWindow"); });
        QObject::connect(s, &WindowSwitcher::compactWindowWillShow, [this] { log.push_back("deselectAll"); });
        // Unlike the other handlers this one also acts: the tests check that the main window is
        // visible afterwards, and the signal alone would not show it.
        QObject::connect(s, &WindowSwitcher::mainWindowRequested, [this] {
            log.push_back("showMainWindow");
            main.makeKeyAndOrderFront();
        });
        QObject::connect(s, &WindowSwitcher::taskUpdated, [this](uint32_t uid, bool force) {
            log.push_back("main updateTask " + std::to_string(uid) + (force ? " forced" : ""));
        });
        QObject::connect(s, &WindowSwitcher::usageEvent,
                         [this](const char* name) { log.push_back(std::string("usage ") + name); });
        // Counted instead of logged, as the only question is how often it is sent.
        QObject::connect(s, &WindowSwitcher::preferencesRequested, [this] { ++preferencesShown; });
        return switcher;
    }

    // The windows below need the application first.
    QApplication& app = application();
    KavoCustomWindow main;
    KavoCustomWindow dialog;
    bool dialogOpen = false;
    uint32_t compactShows = 0;
    int compactWindowsMade = 0;
    int preferencesShown = 0;
    std::vector<std::string> log;
};

TEST_F(WindowSwitcherTest, SwitchingBothWaysUnlinksAndRelinksTheNewTaskDialog)
{
    auto switcher = makeSwitcher();
    // isMainWindowKey answers true only for a visible and active window, so the switch starts from
    // the state a person would see.
    ASSERT_TRUE(showActive(&main));
    dialogOpen = true;
    // The link is held on both sides, main window to dialog and dialog to main window; each side
    // is checked separately after each switch.
    main.setModalWnd(&dialog);
    dialog.setMainWnd(&main);

    switcher->switchWindow();
    EXPECT_TRUE(switcher->isCompactView());
    EXPECT_EQ(main.modalWnd(), nullptr);
    EXPECT_EQ(dialog.mainWnd(), nullptr);
    EXPECT_FALSE(main.isVisible());
    ASSERT_NE(switcher->compactWindowController(), nullptr);
    EXPECT_TRUE(switcher->compactWindowController()->window()->isVisible());
    // The order matters as well as the calls: the deselection comes before the new window is used,
    // and the window is shown before its view is built.
    EXPECT_EQ(log, (std::vector<std::string>{"deselectAll", "setActiveTasks", "showWindow", "initView",
                                             "usage CompactView"}));

    log.clear();
    switcher->switchWindow();
    EXPECT_FALSE(switcher->isCompactView());
    // The controller is gone from the switcher as soon as the switch returns, whether or not the
    // object itself has been destroyed yet.
    EXPECT_EQ(switcher->compactWindowController(), nullptr);
    EXPECT_EQ(main.modalWnd(), &dialog);
    EXPECT_EQ(dialog.mainWnd(), &main);
    EXPECT_TRUE(main.isVisible());
    // The deletion may need a turn of the event loop, so the test waits for it before comparing
    // the whole log.
    EXPECT_TRUE(waitUntil([this] { return !log.empty() && log.back() == "deleted"; }));
    EXPECT_EQ(log, (std::vector<std::string>{"didShowFullWindow", "showMainWindow", "deleted"}));
}

TEST_F(WindowSwitcherTest, ClosingTheCompactWindowReturnsToTheMainWindowAndTheNextSwitchMakesANewOne)
{
    auto switcher = makeSwitcher();
    switcher->showCompactWindow();
    // Goes through the event filter to the callback given at creation, not through switchWindow().
    switcher->compactWindowController()->window()->close();
    EXPECT_FALSE(switcher->isCompactView());
    EXPECT_EQ(switcher->compactWindowController(), nullptr);
    EXPECT_TRUE(main.isVisible());
    ASSERT_TRUE(waitUntil([this] { return !log.empty() && log.back() == "deleted"; }));

    switcher->showCompactWindow();
    // A closed window is not kept for reuse: one was made for each of the two showings.
    EXPECT_EQ(compactWindowsMade, 2);
}

TEST_F(WindowSwitcherTest, TaskRefreshReachesTheCompactWindowOnlyForTheTaskItShows)
{
    struct Case {
        const char* name;
        bool compact;
        uint32_t uid;
        std::vector<std::string> calls;
    };
    // With task 5 shown, a refresh of 5 reaches the compact window first and then the main one,
    // while a refresh of 6 reaches only the main one. The force flag is passed on in each case.
    const Case cases[] = {
        {"the shown task", true, 5, {"compact updateTask 5", "main updateTask 5 forced"}},
        {"another task", true, 6, {"main updateTask 6 forced"}},
        {"no compact window", false, 5, {"main updateTask 5 forced"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compactShows = 5;
        // A new switcher for each case keeps the compact window of one case out of the next.
        auto switcher = makeSwitcher();
        if (c.compact)
            switcher->showCompactWindow();
        // Drops the entries made by showing the window, leaving only those of the refresh.
        log.clear();
        switcher->updateTaskWithUid(c.uid, true);
        EXPECT_EQ(log, c.calls);
    }
}

TEST_F(WindowSwitcherTest, ABurstOfRebuildsReachesTheCompactWindowOnceHalfASecondAfterTheLast)
{
    auto switcher = makeSwitcher();
    switcher->showCompactWindow();
    log.clear();
    QElapsedTimer sinceLast;
    for (int i = 0; i < 3; ++i) {
        switcher->compactInitView();
        // Restarted on each round, so the time measured below runs from the last request.
        sinceLast.start();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([this] { return !log.empty(); }, 3000));
    // A coarse timer may fire a little early, never by a tenth.
    EXPECT_GE(sinceLast.elapsed(), 450);
    // One more turn gives a second rebuild, if one were waiting, the chance to show up in the log.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"initView"}));

    // A compact window gone before the rebuild's turn is not asked.
    log.clear();
    switcher->compactInitView();
    switcher->compactWindowController()->window()->close();
    // The condition is never met, so this just runs the event loop for 800 ms, longer than the
    // half second a rebuild waits. An initView in the log would mean the request outlived its
    // window.
    waitUntil([] { return false; }, 800);
    EXPECT_EQ(log, (std::vector<std::string>{"didShowFullWindow", "deleted"}));
}

TEST_F(WindowSwitcherTest, TheSwitchNotificationShowsTheCompactWindowAMomentLater)
{
    auto switcher = makeSwitcher();
    QElapsedTimer sincePost;
    // Started before the post, so the measured time cannot come out shorter than the delay.
    sincePost.start();
    Platform::NotificationCenter::defaultCenter().postNotificationName(SwitchToCompactWindowViewNotification);
    EXPECT_FALSE(switcher->isCompactView());
    ASSERT_TRUE(waitUntil([&] { return switcher->isCompactView(); }));
    EXPECT_GE(sincePost.elapsed(), 270);
    // The same entries in the same order as a switch through switchWindow().
    EXPECT_EQ(log, (std::vector<std::string>{"deselectAll", "setActiveTasks", "showWindow", "initView",
                                             "usage CompactView"}));
}

TEST_F(WindowSwitcherTest, PreferencesPressedTwiceInOneTurnOpensOnce)
{
    auto switcher = makeSwitcher();
    switcher->PreferencesAction();
    switcher->PreferencesAction();
    // Nothing opens during the presses themselves; the request is sent from a later turn of the
    // event loop.
    EXPECT_EQ(preferencesShown, 0);
    ASSERT_TRUE(waitUntil([this] { return preferencesShown > 0; }));
    // Without this extra turn a second opening still waiting would go uncounted.
    QCoreApplication::processEvents();
    EXPECT_EQ(preferencesShown, 1);
}

} // namespace
