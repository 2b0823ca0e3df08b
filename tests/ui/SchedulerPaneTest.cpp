// The Scheduler pane on its own: its controls filled and stored, the alert before the scheduler goes on, the
// login item and the helper's file that follow each toggle, and the one store and notice a burst of toggles makes
// half a second after the last.
#include "support/ui/UiFixture.h"

#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/LoginItem.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/SKScheduleGridView.h"
#include "UI/Preferences/SchedulerPane.h"
#include "app/FakeKeyring.h"
#include "model/ValuePrinter.h"
#include "support/TempDir.h"

#include <QtDBus/QDBusConnection>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace UiTest;
using Platform::Dictionary;
using Platform::Value;

namespace {

// A std::string made once from the shared key, so that it can serve as a dictionary key, be erased
// by and be looked up without a conversion at each use.
const std::string kEnabled(kSchedulerEnabledKey);
// The user defaults key that remembers the "do not show again" answer. It lives in the standard
// user defaults, not in the settings file of the fixture, so it outlasts a pane and has to be
// cleared by hand.
constexpr const char* kSuppression = "dontShowAgainScheduleMess";

// Keeps two stores apart: the settings go to a property list in a temporary directory, while the
// alert's suppression stays in the standard user defaults. Signals of the pane are collected in
// vectors, so a test can check what was announced, how often and in which order.
class SchedulerPaneTest : public UiFixture {
protected:
    // The settings singleton must have its stores before the week is written into its dictionary,
    // and the seams must be filled before a test makes a pane from them.
    void SetUp() override
    {
        UiFixture::SetUp();
        defaults = std::make_unique<Platform::UserDefaults>(dir.pathOf("settings.plist"));
        KavoSettingsSingleton::setStores(*defaults, keyring);
        // A stored week, so that the grid announces nothing of its own.
        KavoSettingsSingleton::sharedSettingsDictionary()["SpeedLimitSchedule"] =
            WeekSchedule::weekValue(WeekSchedule::States{});
        // The flag is read each time the pane asks, so a test may change startAtLogin after SetUp
        // and still be heard.
        seams.isStartAtLoginChecked = [this] { return startAtLogin; };
        reset();
    }
    void TearDown() override
    {
        // The pane goes while the settings still point at this test's stores. Those are then
        // exchanged for the standard defaults before the members that hold them are destroyed.
        pane.reset();
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(kSuppression);
        KavoSettingsSingleton::setStores(Platform::UserDefaults::standardUserDefaults(), keyring);
        UiFixture::TearDown();
    }

    // Before each case: no pane, no helper file, no autostart entry, the alert not yet suppressed.
    void reset()
    {
        // Removed first, so that no live pane is left to write to the files and lists cleared
        // below. The shared settings dictionary is not cleared here: a key set by one case is
        // still there in the next.
        pane.reset();
        std::filesystem::remove(HelperSettings::pathForSaveSettings());
        std::filesystem::remove(Platform::LoginItem::entryPath());
        // A case that wants no alert has to set this key again after calling reset(), not before.
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(kSuppression);
        alerts.script.clear();
        alerts.shown.clear();
        helperSwitches.clear();
        notices.clear();
    }

    // Stores the settings, then makes the pane and fills it from a copy of them, as the window does.
    SchedulerPane& makePane(const Dictionary& stored = {})
    {
        // Only adds or replaces keys. A case that needs a key to be missing has to erase it from
        // the shared dictionary itself.
        for (const auto& [key, value] : stored)
            KavoSettingsSingleton::sharedSettingsDictionary()[key] = value;
        // Gives the file on disk a known starting value, against which savedSetting() can tell
        // whether a later toggle has been stored.
        KavoSettingsSingleton::save();
        pane = std::make_unique<SchedulerPane>(seams);
        // Connected before the pane is filled, so that a signal sent by the filling itself would
        // be caught too.
        QObject::connect(pane.get(), &SchedulerPane::enableHelper, [this](bool on) { helperSwitches.push_back(on); });
        // A switch notice is recorded as an empty dictionary and a change of the grid as one
        // holding "week", so empty() on a notice tells the two apart.
        QObject::connect(pane.get(), &SchedulerPane::schedulerSwitched, [this] { notices.emplace_back(); });
        QObject::connect(pane->scheduleGridView(), &SKScheduleGridView::scheduleChanged,
                         [this](const Platform::Value& week) {
                             notices.push_back({{"week", week}});
                         });
        pane->resize(620, pane->paneHeight());
        pane->setupSettings(Dictionary(KavoSettingsSingleton::sharedSettingsDictionary()));
        pane->show();
        return *pane;
    }
    // A click on the switch's box.
    void clickSwitch() const
    {
        QCheckBox* box = pane->schedulerSwitch();
        // Eight pixels from the left and half way down lies on the check box's indicator; the
        // middle of a wide widget could lie beyond its text, where a click does not toggle it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // The settings as another reader of the defaults file sees them now.
    Value savedSetting(const std::string& key) const
    {
        // Goes to the file instead of the singleton, since the dictionary in memory may already
        // hold a change that has not been saved. The settings lie one level down, under
        // "GeneralUserSettings"; an unreadable file gives an absent value.
        const std::optional<Value> root = Platform::readPropertyList(dir.pathOf("settings.plist"));
        return root
                   ? Platform::lookup(Platform::lookup(root->toDictionary(), "GeneralUserSettings").toDictionary(), key)
                   : Value();
    }
    // Empty when there is no file to read, which the tests use as the sign that the pane has not
    // written one.
    static std::optional<Dictionary> helperFile() { return HelperSettings::read(); }

    TestSupport::TempDir dir{"schedulerpane"};
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::shared_ptr<AppTests::FakeKeyring> keyring = std::make_shared<AppTests::FakeKeyring>();
    PreferencesSeams seams;
    // What the pane is told about opening at login. reset() leaves it alone, so a loop over cases
    // has to set it each time.
    bool startAtLogin = false;
    std::vector<bool> helperSwitches;
    std::vector<Dictionary> notices;
    // Declared last and so destroyed first, before the vectors that its signal handlers append to.
    std::unique_ptr<SchedulerPane> pane;
};

// Two tables: the first follows the switch and the controls that depend on it, the second the stop
// action, which is never shown but must still be read and written back in a valid form.
TEST_F(SchedulerPaneTest, FillsAndStoresTheSwitchAndKeepsTheHiddenStopAction)
{
    const struct {
        std::string name;
        Value stored; // absent: the key is missing
        bool on;
    } switches[] = {
        {"on", true, true},
        {"off", false, false},
        {"missing", {}, false},
        {"the number 1 a toggle stores", int64_t(1), true},
    };
    for (const auto& c : switches) {
        SCOPED_TRACE(c.name);
        reset();
        // makePane() would leave the value of the case before in place, and "missing" would then
        // be read as off for the wrong reason.
        KavoSettingsSingleton::sharedSettingsDictionary().erase(kEnabled);
        makePane(c.stored.isAbsent() ? Dictionary{} : Dictionary{{kEnabled, c.stored}});

        EXPECT_EQ(pane->isSchedulerChecked(), c.on);
        EXPECT_EQ(pane->scheduleGridView()->isEnabled(), c.on);
        EXPECT_EQ(pane->stopActionPopUp()->isEnabled(), c.on);
        // Enabled along with the switch, yet not visible even after the pane is shown.
        EXPECT_FALSE(pane->stopActionPopUp()->isVisible());
        Dictionary shared;
        // Stored into an empty dictionary, so whatever is found there came from the pane and not
        // from the settings it was filled with.
        pane->storeSettings(shared);
        EXPECT_EQ(shared[kEnabled], Value(c.on));
        // Filling the pane is no toggle.
        EXPECT_TRUE(helperSwitches.empty());
        EXPECT_FALSE(helperFile());
    }

    // Index 3 stands for no action. A type counts only when it is enabled and known: 1 with true
    // shows index 1 and is stored as 1 and true, while 1 with false, or 7 with true, shows 3 and
    // is stored as 3 and false.
    const struct {
        std::string name;
        Value type, enable;
        int shown;
        Value storedType, storedEnable;
    } stopActions[] = {
        {"the factory values", 0, false, 3, 3, false},
        {"sleep", 1, true, 1, 1, true},
        {"quit", 2, true, 2, 2, true},
        {"sleep, but off", 1, false, 3, 3, false},
        {"an unknown action is none, never another one", 7, true, 3, 3, false},
        {"a negative action", -1, true, 3, 3, false},
    };
    for (const auto& c : stopActions) {
        SCOPED_TRACE(c.name);
        reset();
        makePane({{"OnSchedulerStopActionType", c.type}, {"OnSchedulerStopEnable", c.enable}});

        EXPECT_EQ(pane->stopActionPopUp()->currentIndex(), c.shown);
        // An unknown type must not add an entry of its own to the list.
        EXPECT_EQ(pane->stopActionPopUp()->count(), 4);
        Dictionary shared;
        pane->storeSettings(shared);
        EXPECT_EQ(shared["OnSchedulerStopActionType"], c.storedType);
        EXPECT_EQ(shared["OnSchedulerStopEnable"], c.storedEnable);
    }
}

// The suppression is independent of the button: "Cancel, not again" leaves the switch off and
// still records that the alert is not to return.
TEST_F(SchedulerPaneTest, SwitchingOnAsksFirstAndCancelTouchesNothingButTheSuppression)
{
    const struct {
        std::string name;
        bool suppressedBefore;
        std::optional<AlertAnswer> answer; // none: no alert is shown
        bool on;
        bool suppressedAfter;
    } cases[] = {
        {"OK", false, AlertAnswer{AlertAnswer::firstButton, false}, true, false},
        {"OK, not again", false, AlertAnswer{AlertAnswer::firstButton, true}, true, true},
        {"Cancel", false, AlertAnswer{AlertAnswer::secondButton, false}, false, false},
        {"Cancel, not again", false, AlertAnswer{AlertAnswer::secondButton, true}, false, true},
        {"not shown again", true, std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        Platform::UserDefaults& standard = Platform::UserDefaults::standardUserDefaults();
        // Has to follow reset(), which has just removed the key.
        if (c.suppressedBefore)
            standard.setObject(true, kSuppression);
        // The answer is queued before the click, because the alert asks for it while the click is
        // handled.
        if (c.answer)
            alerts.script.push_back(*c.answer);
        makePane({{kEnabled, false}});

        clickSwitch();

        // An assertion that stops the test, as shown[0] is read next and must exist.
        ASSERT_EQ(alerts.shown.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            const AlertRequest& request = alerts.shown[0].request;
            EXPECT_EQ(request.style, AlertRequest::Style::Warning);
            EXPECT_EQ(request.messageText, Localized::text("msgScheduleAlert"));
            EXPECT_EQ(request.informativeText, Localized::text("infoScheduleAlert"));
            EXPECT_EQ(request.buttons, QStringList({Localized::text("OKButton"), Localized::text("CancelButton")}));
            EXPECT_TRUE(request.showsSuppressionButton);
        }
        EXPECT_EQ(standard.boolForKey(kSuppression), c.suppressedAfter);
        EXPECT_EQ(pane->isSchedulerChecked(), c.on);
        EXPECT_EQ(pane->scheduleGridView()->isEnabled(), c.on);
        // The helper is told only once the switch has really gone on; a cancelled click sends
        // neither true nor a false to take it back.
        EXPECT_EQ(helperSwitches, c.on ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(helperFile().has_value(), c.on);
        // A cancelled switch is still off, so the second click below would be another attempt to
        // switch on rather than a switching off.
        if (!c.on) {
            EXPECT_EQ(savedSetting(kEnabled), Value(false));
            continue;
        }
        // Switching off never asks.
        clickSwitch();
        // The same count as after the first click: no second alert was added, whether or not the
        // first was suppressed.
        EXPECT_EQ(alerts.shown.size(), c.answer ? 1u : 0u);
        EXPECT_FALSE(pane->isSchedulerChecked());
        EXPECT_EQ(helperSwitches, (std::vector<bool>{true, false}));
    }
}

TEST_F(SchedulerPaneTest, ABurstOfTogglesIsStoredAndAnnouncedOnceHalfASecondAfterTheLast)
{
    Platform::UserDefaults::standardUserDefaults().setObject(true, kSuppression);
    makePane({{kEnabled, false}});

    // Clicked with no pass of the event loop between them, so the burst is sure to lie within half a second.
    const auto last = std::chrono::steady_clock::now();
    // Starting from off, three clicks give on, off, on, so the burst ends in a state that differs
    // from the stored one. The time is read before the first click, so the span measured below
    // includes the clicks and cannot come out shorter than the wait after the last.
    for (int toggle = 0; toggle < 3; ++toggle)
        pane->schedulerSwitch()->click();

    // The helper's signal and file follow each toggle at once; only the store and the notice wait
    // for the burst to end.
    EXPECT_EQ(helperSwitches, (std::vector<bool>{true, false, true}));
    ASSERT_TRUE(helperFile());
    EXPECT_EQ(Platform::lookup(*helperFile(), kEnabled), Value(true));
    EXPECT_TRUE(pane->scheduleGridView()->isEnabled());
    // Nothing stored yet.
    EXPECT_EQ(savedSetting(kEnabled), Value(false));
    EXPECT_TRUE(notices.empty());

    // Waiting runs the event loop, which the delayed store needs. Five seconds is only the limit
    // for giving up, far above the half second expected.
    ASSERT_TRUE(waitUntil([&] { return !notices.empty(); }, 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - last, std::chrono::milliseconds(500));
    EXPECT_EQ(notices.size(), 1u);
    // Empty means that the switch announced it, not the grid.
    EXPECT_TRUE(notices[0].empty());
    // Stored as a number.
    EXPECT_EQ(savedSetting(kEnabled), Value(int64_t(1)));

    // One more toggle gives one more notice: the burst left nothing pending.
    pane->schedulerSwitch()->click();
    // The wait ends at two or more, and the exact count is checked after it, so a surplus notice
    // that had arrived by then fails the test instead of hanging the wait.
    ASSERT_TRUE(waitUntil([&] { return notices.size() >= 2; }, 5000));
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[1].empty());
    EXPECT_EQ(savedSetting(kEnabled), Value(int64_t(0)));
}

// Closing must not lose a toggle still waiting for its half second: the store and the notice are
// made inside windowWillClose(), as the test checks both without running the event loop.
TEST_F(SchedulerPaneTest, ATogglePendingWhenTheWindowClosesIsAnnouncedThen)
{
    Platform::UserDefaults::standardUserDefaults().setObject(true, kSuppression);
    makePane({{kEnabled, false}});
    pane->schedulerSwitch()->click();
    // Shows that the toggle really is still pending, so that the notice counted below can only
    // come from the closing.
    ASSERT_TRUE(notices.empty());

    pane->windowWillClose();

    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(savedSetting(kEnabled), Value(int64_t(1)));
}

TEST_F(SchedulerPaneTest, TheHelpersFileHoldsTheSwitchAndTheWeekAndKeepsTheCount)
{
    WeekSchedule::States states{};
    // One cell differs from the rest, so a week that was dropped or replaced by an empty one would
    // not compare equal.
    states[2][10] = 1;
    const Value week = WeekSchedule::weekValue(states);
    std::filesystem::create_directories(HelperSettings::pathForSaveSettings().parent_path());
    // The old file disagrees with the settings on purpose: it says off, they say on. After the
    // save the switch must come from the pane, while the count of 4, which the pane was never
    // given, must come from the old file.
    ASSERT_TRUE(Platform::writePropertyList(HelperSettings::pathForSaveSettings(),
                                            Dictionary{{kEnabled, false}, {"ScheduledTasksCount", 4}}));
    makePane({{kEnabled, true}, {"SpeedLimitSchedule", week}});

    pane->saveScheduleSettings();

    // Compares the whole dictionary, so a key lost or added fails as well as a wrong value.
    EXPECT_EQ(Value(*helperFile()),
              Value(Dictionary{{kEnabled, true}, {"SpeedLimitSchedule", week}, {"ScheduledTasksCount", 4}}));
}

TEST_F(SchedulerPaneTest, TheLoginItemFollowsTheSwitchAndStaysWhileOpenAtLoginIsOn)
{
    // The real login item, starting a program that ends at once; no bus, so no running helper is asked to quit.
    const auto loginItem = [](bool on) {
        Platform::LoginItem("/usr/bin/true", QDBusConnection(QStringLiteral("kavo-no-bus"))).setEnabled(on);
    };
    Platform::UserDefaults::standardUserDefaults().setObject(true, kSuppression);
    for (const bool openAtLogin : {false, true}) {
        SCOPED_TRACE(openAtLogin ? "open at login" : "not open at login");
        reset();
        // reset() has just cleared the suppression, and without it the first click would raise an
        // alert for which no answer is scripted.
        Platform::UserDefaults::standardUserDefaults().setObject(true, kSuppression);
        startAtLogin = openAtLogin;
        makePane({{kEnabled, false}});
        // Makes the signal act on the real autostart entry, beside the recorder that makePane()
        // has already connected.
        QObject::connect(pane.get(), &SchedulerPane::enableHelper, loginItem);

        clickSwitch();
        EXPECT_TRUE(std::filesystem::exists(Platform::LoginItem::entryPath()));

        clickSwitch();
        // Switching off removes the entry only when nothing else needs it. With open at login on,
        // the program must still start with the session, so the entry made by the first click has
        // to stay.
        EXPECT_EQ(std::filesystem::exists(Platform::LoginItem::entryPath()), openAtLogin);
    }
}

} // namespace
