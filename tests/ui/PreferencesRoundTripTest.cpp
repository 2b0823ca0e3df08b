// The preferences window with the controller launched: reached from the Preferences command, an untouched opening
// and closing keeps the settings as they were, and quitting with the window open stores it first.

#include "MainWindowFixture.h"

#include "App/AppDelegate.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/UserDefaults.h"
#include "Program/PreferencesWiring.h"
#include "UI/Controls/KavoCustomWindow.h"
#include "UI/Controls/KavoPrefsWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/Preferences/KavoPreferencesController.h"
#include "UI/Preferences/PreferencesWindowSide.h"
#include "UI/Preferences/ScheduleWeek.h"
#include "UI/Preferences/TagsPrefControll.h"
#include "model/ValuePrinter.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

namespace {

// Drives the preferences window against a launched application and checks what opening and closing
// it leave in the user defaults and in the application's tags. The fixture owns the window side
// and listens to two of its signals: ended counts the endAction signals, and reports gathers the
// dictionaries of changes. A test calls launch() first, opens the window through showPreferences()
// or the menu command, and waits for it to appear. It then closes the window or quits, and
// compares the count, the reports or stored(). Where a test opens the window again, it first waits
// for side->controller() to become null, so the next opening does not meet the old controller.
class PreferencesRoundTripTest : public MainWindowTests::MainWindowFixture {
protected:
    PreferencesRoundTripTest()
    {
        side = std::make_shared<PreferencesWindowSide>();
        // Once for every opening, as the program connects.
        QObject::connect(side.get(), &PreferencesEvents::endAction, [this] {
            ++ended;
            preferencesEdited();
        });
        QObject::connect(side.get(), &PreferencesEvents::quenloSendSettings,
                         [this](const Dictionary& changed) { reports.push_back(changed); });
        // The base fixture gets a plain pointer; ownership stays with side in this class.
        preferences = side.get();
    }
    // The delegate is ended in the destructor body because side is still alive there; members of
    // this class are destroyed after the body and before the base fixture.
    ~PreferencesRoundTripTest() override { endDelegate(); }

    // As the program opens it: over the application's tags.
    void showPreferences()
    {
        // The seams are built anew for an opening, so the tagger is the one the application has at
        // that moment.
        PreferencesSeams seams;
        seams.tagger = face().tagger();
        side->showPrefsWindow(std::move(seams));
    }

    void launch()
    {
        // Both callbacks are set before the launch and lead to the same side, so the menu command
        // and a direct showPreferences() call work on one window.
        windowSeams.showPrefsWindow = [this] { showPreferences(); };
        windowSeams.openPrefsWindow = [this] { return side->openWindow(); };
        launchWithWindow();
    }
    QAction* item(const char* outlet) const { return controller->commands()->menus().item(QLatin1String(outlet)); }
    bool waitForWindow() const
    {
        return UiTest::waitUntil([this] { return side->openWindow() != nullptr; });
    }
    static Platform::UserDefaults& defaults() { return Platform::UserDefaults::standardUserDefaults(); }
    // Reads the saved dictionary from the defaults, not the shared one in memory, so a change
    // shows here after it has been saved.
    static Dictionary stored() { return defaults().dictionaryForKey("GeneralUserSettings"); }

    std::shared_ptr<PreferencesWindowSide> side;
    int ended = 0;
    std::vector<Dictionary> reports;
};

TEST_F(PreferencesRoundTripTest, ThePreferencesCommandAndItsKeyOpenTheWindowOnceAndAClosingDropsIt)
{
    launch();
    const QKeySequence key = item("miPrefs")->shortcut();
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    std::vector<Case> cases = {{"Edit > Preferences", [this] {
                                    emit controller->commands()->menus().editMenu().aboutToShow();
                                    // A failed ASSERT here leaves just this lambda; the wait for
                                    // the window after c.open() is what then stops the test.
                                    ASSERT_TRUE(item("miPrefs")->isEnabled());
                                    item("miPrefs")->trigger();
                                    // The second trigger comes with the window already requested.
                                    // It must not lead to a second opening, which the single
                                    // endAction counted after the close confirms.
                                    item("miPrefs")->trigger();
                                }}};
    // The desktop's Preferences key, or Ctrl+, where it has none.
    ASSERT_FALSE(key.isEmpty());
    cases.push_back({"its key", [this, key] { QTest::keySequence(window(), key); }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(UiTest::showActive(window()));
        ended = 0;
        c.open();
        ASSERT_TRUE(waitForWindow());
        // Kept for use while the window is open. After closeWindow() the controller is dropped, so
        // from there on the test asks side->controller() instead of using this pointer.
        KavoPreferencesController* opened = side->controller();
        // The main window brought forward keeps the preferences window in front of it.
        ASSERT_TRUE(UiTest::showActive(window()));
        controller->showMainWindow();
        EXPECT_TRUE(UiTest::waitUntil([&] { return opened->window()->isActiveWindow(); }));
        opened->window()->closeWindow();
        // Checked without waiting: endAction has to arrive during closeWindow() itself, while the
        // controller may go away a little later.
        EXPECT_EQ(ended, 1);
        EXPECT_TRUE(UiTest::waitUntil([this] { return side->controller() == nullptr; }));
    }
}

TEST_F(PreferencesRoundTripTest, AnUntouchedOpeningAndClosingKeepsTheSettings)
{
    launch();
    const std::string scheduler(kSchedulerEnabledKey);
    // The keys the factory settings lack, with a value in the form a close stores them.
    const Dictionary closeWrites = {
        {"StartAtLogin", false},
        {"NOUseProxyServers", "127.0.0.1, *.local"},
        {"SpeedLimitWeekDays",
         Array{int64_t(0), int64_t(1), int64_t(1), int64_t(0), int64_t(1), int64_t(1), int64_t(0)}},
        {"SchedulerSpeedLimitEnable", false},
        {"SpeedLimitStartTime", Value(Platform::Date(std::chrono::minutes(29'000'000)))},
        {"SpeedLimitStopTime", Value(Platform::Date(std::chrono::minutes(29'000'090)))},
        {"SpeedLimitAppActivity", true},
        {"speedLimitApp", Array{}},
        {"AutoSpeedLimitationValue", int64_t(250)},
        {"AutoSpeedUpLimitationValue", int64_t(20)},
        {"AllTasksCompleteAction", int64_t(1)},
        {"AllTasksCompleteActionEnabled", true},
        {scheduler, false},
        // The grid stores a missing week as an empty one.
        {"SpeedLimitSchedule", ScheduleWeek().value()},
    };
    // Values a careless pane would lose: an active count that is no item, a port above 16 bits, a stored user agent.
    const Dictionary changed = {
        {"MaxTaskActive", int64_t(7)},
        {"MaxTaskUploadsActive", int64_t(3)},
        {"UserAgentType", int64_t(2)},
        {"ShowNewTaskWindow", false},
        {"EnabledHTTPProxy", true},
        {"HTTPProxy", Dictionary{{"server", "proxy.example"}, {"port", int64_t(40000)}, {"user", "someone"}}},
        {"OnSchedulerStopActionType", int64_t(1)},
        {"OnSchedulerStopEnable", true},
    };
    const struct {
        const char* name;
        bool seedsTheMissingKeys;
    } cases[] = {{"the factory settings, changed", false}, {"every key a close writes, seeded", true}};
    // The first run erases the closeWrites keys, so a close may add them but nothing else. The
    // second seeds them, so they are already in before: their values must survive, and a key that
    // is new after the close fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference to the live dictionary, edited in place; the save() below is needed for
        // stored() to see the edits.
        Dictionary& shared = KavoSettingsSingleton::sharedSettingsDictionary();
        for (const auto& [key, value] : changed)
            shared[key] = value;
        for (const auto& [key, value] : closeWrites)
            if (c.seedsTheMissingKeys)
                shared[key] = value;
            else
                shared.erase(key);
        KavoSettingsSingleton::save();
        // These two are keys of the defaults themselves, outside the GeneralUserSettings
        // dictionary, so comparing before with after does not cover them and they are checked
        // separately at the end.
        for (const char* key : {"SendQuenlo", "EnabledAgent"})
            defaults().setObject(false, key);
        const Dictionary before = stored();

        showPreferences();
        ASSERT_TRUE(waitForWindow());
        side->controller()->cancel();
        ASSERT_EQ(ended, 1);
        // Reset for the next run, whose own close must again count exactly one.
        ended = 0;
        ASSERT_TRUE(UiTest::waitUntil([this] { return side->controller() == nullptr; }));

        const Dictionary after = stored();
        for (const auto& [key, value] : before) {
            SCOPED_TRACE(key);
            EXPECT_EQ(Platform::lookup(after, key), value);
        }
        // Looks from the other side: the loop above finds lost or altered keys, this one finds
        // keys that appeared.
        for (const auto& [key, value] : after)
            if (!before.contains(key)) {
                EXPECT_TRUE(closeWrites.contains(key)) << key << " was written";
            }
        for (const char* key : {"SendQuenlo", "EnabledAgent"})
            EXPECT_EQ(defaults().objectForKey(key), Value(false)) << key;
    }
}

TEST_F(PreferencesRoundTripTest, EachOpeningLoadsTheSettingsAsTheyAreThen)
{
    launch();
    auto openAndClose = [this] {
        showPreferences();
        ASSERT_TRUE(waitForWindow());
        side->controller()->cancel();
        // Waiting for the controller to go makes the next call a real second opening that has to
        // load the settings again.
        ASSERT_TRUE(UiTest::waitUntil([this] { return side->controller() == nullptr; }));
    };
    KavoSettingsSingleton::setSettingObject(false, "SpeedLimitAppActivity");
    openAndClose();
    // Changed elsewhere between two openings: the second neither reports it nor puts the old value back.
    KavoSettingsSingleton::setSettingObject(true, "SpeedLimitAppActivity");
    // Drops the first opening's report, so what is compared below comes from the second alone.
    reports.clear();
    openAndClose();
    // One report is expected even though nothing was edited, and it is empty. A window still
    // holding the first opening's false would list SpeedLimitAppActivity here or store false over
    // the true.
    EXPECT_EQ(reports, std::vector<Dictionary>{Dictionary()});
    EXPECT_EQ(Platform::lookup(stored(), "SpeedLimitAppActivity"), Value(true));
}

TEST_F(PreferencesRoundTripTest, ClosingBringsTheMainWindowsModalChildForward)
{
    launch();
    KavoCustomWindow child;
    child.setGeometry(200, 200, 300, 200);
    ASSERT_TRUE(UiTest::showActive(&child));
    window()->setModalWnd(&child);
    showPreferences();
    // The child was active before, so the preferences window must first be seen to take over;
    // otherwise the last check could pass without any change of window.
    ASSERT_TRUE(UiTest::waitUntil([this] { return side->openWindow() && side->openWindow()->isActiveWindow(); }));
    side->controller()->cancel();
    EXPECT_TRUE(UiTest::waitUntil([&] { return child.isActiveWindow(); }));
    // The child lives on this function's stack, so it is detached from the main window before it
    // goes out of scope.
    window()->setModalWnd(nullptr);
}

TEST_F(PreferencesRoundTripTest, TheReportNamesTheOfferedMediaLibraryTagsSwitchedWhileOpen)
{
    launch();
    std::vector<std::string> offered;
    std::vector<std::string> notOffered;
    // Splits the tags by their iTunes flag. One of each kind is needed, to show that the report
    // takes the first and leaves out the second.
    for (const RVTag::Ptr& tag : face().tagger()->allTags())
        (tag->iTunes().toBool() ? offered : notOffered).push_back(tag->name().value_or(""));
    ASSERT_FALSE(offered.empty());
    ASSERT_FALSE(notOffered.empty());
    // Starts with no tag switched on, so both names written while the window is open count as
    // changes.
    defaults().setObject(Array{}, "iTunesIntegrationTags");
    showPreferences();
    ASSERT_TRUE(waitForWindow());
    defaults().setObject(Array{Value(offered.front()), Value(notOffered.front())}, "iTunesIntegrationTags");
    side->controller()->cancel();
    // Two names were switched on, one offered and one not; the expected report has a single entry,
    // for the offered one.
    const Dictionary switched{{"Enabled", true}, {"TagName", offered.front()}};
    const Dictionary report{{"EnabledITunes", Array{switched}}};
    EXPECT_EQ(reports, std::vector<Dictionary>{report});
}

TEST_F(PreferencesRoundTripTest, QuittingWithTheWindowOpenStoresItFirst)
{
    launch();
    showPreferences();
    ASSERT_TRUE(waitForWindow());
    side->controller()->toolBar()->actions().at(KavoPreferencesController::AutoSpeed)->trigger();
    // Removed after the tab was chosen, so the value read at the end must have been written during
    // the quit and not by the click on the toolbar.
    defaults().removeObjectForKey("LastSelectedPrefTab");
    requestQuit();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(defaults().integerForKey("LastSelectedPrefTab"), KavoPreferencesController::AutoSpeed);
}

// Escape while a new tag is being named ends the naming and keeps the window; the next Escape closes it.
TEST_F(PreferencesRoundTripTest, EscapeFirstEndsTheNamingOfANewTagThenCloses)
{
    launch();
    showPreferences();
    ASSERT_TRUE(waitForWindow());
    // The cast is unchecked: it relies on the pane at index Tags being a TagsPrefControll.
    auto* tags = static_cast<TagsPrefControll*>(side->controller()->pane(KavoPreferencesController::Tags));
    tags->tagButton(0)->click();
    ASSERT_TRUE(tags->newTagEditing());
    side->controller()->cancel();
    // The first cancel() is used up by the name being edited, so no endAction has been sent; the
    // second finds no editing and closes.
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(tags->newTagEditing());
    side->controller()->cancel();
    EXPECT_EQ(ended, 1);
}

TEST_F(PreferencesRoundTripTest, ATagAddedInTheWindowReachesTheApplicationsTagsAsTheProgramConnectsIt)
{
    launch();
    // Done after launch(), which provides the app and controller passed here, and before the
    // window opens, so the connection is in place when the tag is added.
    attachPreferences(*side, *app, *controller);
    const size_t before = app->rvTags().size();
    showPreferences();
    ASSERT_TRUE(waitForWindow());
    auto* tags = static_cast<TagsPrefControll*>(side->controller()->pane(KavoPreferencesController::Tags));
    tags->tagButton(0)->click();
    ASSERT_TRUE(tags->newTagEditing());
    // The count has already grown by one while the name is still being edited: the tag reaches the
    // application when it is added, not when its naming ends.
    EXPECT_EQ(app->rvTags().size(), before + 1);
}

} // namespace
