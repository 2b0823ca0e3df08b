// The preferences window's own paths: the toolbar and the window's height per pane, every way of closing storing
// once and ending once, the refusals while a window-modal dialog is open, the statistics report of a close, and
// each opening's events reaching the window side's listeners once.

#include "support/ui/UiFixture.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoPrefsWindow.h"
#include "UI/Preferences/AgentSwitches.h"
#include "UI/Preferences/BrowsersPane.h"
#include "UI/Preferences/GeneralPane.h"
#include "UI/Preferences/KavoPreferencesController.h"
#include "UI/Preferences/PreferencesPane.h"
#include "UI/Preferences/PreferencesStatistics.h"
#include "UI/Preferences/PreferencesWindowSide.h"
#include "UI/Preferences/SchedulerPane.h"
#include "UI/Preferences/TagsPrefControll.h"
#include "app/FakeKeyring.h"
#include "model/ValuePrinter.h"
#include "support/TempDir.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QToolBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace UiTest;
using Platform::Array;
using Platform::Dictionary;

namespace {

// Gives each test a defaults file and a keyring of its own, so panes stored by one test can't
// change what another opens on. open() builds the window and records its end actions and reports
// in the two vectors.
class PreferencesWindowTest : public UiFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and the defaults file is swapped before the singleton
        // gets its stores, so defaults() is asked for them only once the temporary file is in
        // place.
        UiFixture::SetUp();
        Platform::UserDefaults::setStandardFile(dir.pathOf("defaults.plist"));
        KavoSettingsSingleton::setStores(defaults(), keyring);
    }
    void TearDown() override
    {
        // The window goes first, while the temporary defaults and the base fixture still stand.
        // Its connections write to ended and reports, which are declared after controller and so
        // would be destroyed before it if it were left to the destructor.
        controller.reset();
        // The defaults are process-wide and the temporary path belongs to this fixture, so they
        // are pointed back at the domain's own file before dir is destroyed.
        Platform::UserDefaults::setStandardFile(Platform::UserDefaults::fileForDomain("com.tarvex.Kavo3"));
        KavoSettingsSingleton::setStores(defaults(), keyring);
        UiFixture::TearDown();
    }
    static Platform::UserDefaults& defaults() { return Platform::UserDefaults::standardUserDefaults(); }

    // Replaces any earlier controller with a new one and shows its window. A failed ASSERT_TRUE in
    // here returns from open() alone; the calling test runs on with whatever controller there is.
    void open(bool agentInstalled = false)
    {
        PreferencesSeams seams;
        // The answer comes from the test, so the result doesn't depend on whether an agent is
        // installed on the machine that runs it.
        seams.isExistAgent = [agentInstalled] { return agentInstalled; };
        controller = std::make_unique<KavoPreferencesController>(seams);
        // The stored pane is read at the moment the signal arrives, not after the close. A right
        // value in ended therefore shows that the pane had been written before the end action was
        // sent.
        QObject::connect(controller.get(), &PreferencesEvents::endAction,
                         [this] { ended.push_back(defaults().integerForKey("LastSelectedPrefTab")); });
        QObject::connect(controller.get(), &PreferencesEvents::quenloSendSettings,
                         [this](const Dictionary& changed) { reports.push_back(changed); });
        ASSERT_TRUE(showActive(controller->window()));
    }
    // Looks the item up by its object name, such as "Tags". findChild gives null for an unknown
    // name and callers use the result unchecked, so a misspelt name crashes the test instead of
    // failing it.
    QAction* toolbarItem(const char* name) const
    {
        return controller->toolBar()->findChild<QAction*>(QLatin1String(name));
    }

    TestSupport::TempDir dir;
    std::shared_ptr<AppTests::FakeKeyring> keyring = std::make_shared<AppTests::FakeKeyring>();
    std::unique_ptr<KavoPreferencesController> controller;
    // "LastSelectedPrefTab" as each end action found it.
    std::vector<int64_t> ended;
    std::vector<Dictionary> reports;
};

// A stored index is used as it stands from 0 to 5. No value, -1, 6 and 9 all open pane 0 at a
// height of 275, and 6 is the first index past the last pane.
TEST_F(PreferencesWindowTest, OpensOnTheLastPaneWithinRangeAndSizesTheWindowByThePane)
{
    const struct {
        Platform::Value stored;
        int pane;
        int height;
    } cases[] = {
        {Platform::Value(), 0, 275}, {int64_t(-1), 0, 275}, {int64_t(9), 0, 275},
        {int64_t(6), 0, 275},        {int64_t(1), 1, 360},  {int64_t(2), 2, 500},
        {int64_t(3), 3, 265},        {int64_t(4), 4, 430},  {int64_t(5), 5, 340},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        // Written before open(), because the new controller picks its pane from the stored value
        // while it is being set up and shown.
        defaults().setObject(c.stored, "LastSelectedPrefTab");
        open();
        EXPECT_EQ(controller->selectedTab(), c.pane);
        EXPECT_TRUE(controller->pane(c.pane)->isVisible());
        EXPECT_TRUE(controller->toolBar()->actions().at(c.pane)->isChecked());
        EXPECT_EQ(controller->window()->width(), KavoPreferencesController::windowWidth);
        EXPECT_EQ(controller->window()->height(), c.height);
        // The next row needs a controller that reads the defaults afresh. Destroying this one here
        // also keeps two preferences windows from existing at once.
        controller.reset();
    }
}

// The General pane makes room for the browser switches only while the agent is installed.
TEST_F(PreferencesWindowTest, TheGeneralPaneShowsTheBrowserSwitchesOnlyWithTheAgent)
{
    // General has to be the pane that opens, since the height checked below is the one the window
    // takes for the selected pane.
    defaults().setObject(int64_t(0), "LastSelectedPrefTab");
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "not installed");
        open(installed);
        const auto* general = static_cast<GeneralPane*>(controller->pane(KavoPreferencesController::General));
        // The switches add 65 to the height: 275 without the agent, 340 with it.
        EXPECT_EQ(controller->window()->height(), installed ? 340 : 275);
        // isVisible() is true only when the widget and its parents up to the window are shown, so
        // the check needs the open window and General as the current pane.
        EXPECT_EQ(general->agentSwitches()->btnUsePlugin()->isVisible(), installed);
        EXPECT_EQ(general->agentSwitches()->btnUseAgent()->isVisible(), installed);
        controller.reset();
    }
}

// Walks the window through panes of different heights. Whatever the height does, the top edge must
// stay where it was before the first switch, so the window grows and shrinks at the bottom.
TEST_F(PreferencesWindowTest, TheToolbarSwitchesPanesUnderAFixedTopEdge)
{
    open();
    const QList<QAction*> items = controller->toolBar()->actions();
    ASSERT_EQ(items.size(), KavoPreferencesController::paneCount);
    const char* names[] = {"General", "Proxy", "Scheduler", "AutoSpeed", "Tags", "Browsers"};
    for (int index = 0; index < items.size(); ++index) {
        EXPECT_EQ(items[index]->objectName(), QLatin1String(names[index]));
        // An item's data is its pane's index. The loop below relies on this to get from a
        // triggered item to the pane that should be visible.
        EXPECT_EQ(items[index]->data().toInt(), index);
    }
    const int top = controller->window()->geometry().top();
    // The window starts on General at 275 and goes 275, 500, 265, 430, 275. Neighbouring heights
    // differ on purpose: if two were equal, the wait below would be met by the old height before
    // anything had happened.
    const struct {
        const char* item;
        int height;
    } steps[] = {{"Scheduler", 500}, {"AutoSpeed", 265}, {"Tags", 430}, {"General", 275}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.item);
        toolbarItem(step.item)->trigger();
        // The new height need not be reached when trigger() returns, so it is waited for. The top
        // edge is compared after that, once the resize has arrived at its final height.
        EXPECT_TRUE(waitUntil([&] { return controller->window()->height() == step.height; }, 5000));
        EXPECT_EQ(controller->window()->geometry().top(), top);
        EXPECT_TRUE(controller->pane(toolbarItem(step.item)->data().toInt())->isVisible());
    }
}

// Whichever way the window closes, the pane is stored, one report is sent and one end action
// follows. The equality on ended covers both the count and the value: a second end action would
// make it two entries long.
TEST_F(PreferencesWindowTest, EveryWayOfClosingStoresOnceThenEndsOnce)
{
    const struct {
        const char* name;
        // Takes the controller as an argument because the table is built before any row has opened
        // one.
        std::function<void(KavoPreferencesController&)> close;
    } cases[] = {
        {"the close button", [](KavoPreferencesController& c) { c.window()->close(); }},
        {"Escape", [](KavoPreferencesController& c) { QTest::keyClick(c.window(), Qt::Key_Escape); }},
        {"the window's close command", [](KavoPreferencesController& c) { c.window()->closeWindow(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vectors belong to the fixture and outlive each row's controller, so entries of the
        // previous row would spoil the counts.
        ended.clear();
        reports.clear();
        // The previous row left Tags, index 4, in the defaults. Starting again from 0 means that
        // the 4 found by the end action was stored by this row's close.
        defaults().setObject(int64_t(0), "LastSelectedPrefTab");
        // Removed for the same reason: a string found under this key after the close must have
        // been written during this row.
        defaults().removeObjectForKey("KavoPrefsWindow");
        open();
        toolbarItem("Tags")->trigger();
        c.close(*controller);
        // Closing hides the window but leaves the controller alive, which is why it can still be
        // asked here and is released at the end of the row.
        EXPECT_FALSE(controller->window()->isVisible());
        // The end action came after the pane was written down, and the report came even with nothing changed.
        EXPECT_EQ(ended, std::vector<int64_t>{KavoPreferencesController::Tags});
        // An ASSERT, since the next line reads reports[0] and must not run on an empty vector.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], Dictionary());
        EXPECT_FALSE(defaults().stringForKey("KavoPrefsWindow").empty());
        controller.reset();
    }
}

// While the dialog is up, closing and switching panes are both refused without any signal. Once it
// is hidden, the same close goes through.
TEST_F(PreferencesWindowTest, AWindowModalDialogKeepsTheWindowOpenAndOnItsPane)
{
    open();
    // Moves off the pane the window opened on, so that staying on Proxy can be told apart from
    // falling back to General.
    toolbarItem("Proxy")->trigger();
    // The dialog is a local with the window as its parent. It is destroyed when the test body
    // ends, before TearDown deletes the window; the other way round, the parent would delete an
    // object that lives on the stack.
    QDialog sheet(controller->window());
    // Set before show(), because Qt doesn't apply a change of modality to a widget that is already
    // visible.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    // The attempts call the methods directly and send no mouse or key events. Qt holds such events
    // back from a window blocked by a modal dialog, so with them the refusal could come from Qt
    // and not from the code under test.
    const struct {
        const char* name;
        std::function<void()> attempt;
    } attempts[] = {
        {"the close button", [this] { controller->window()->close(); }},
        {"Escape", [this] { controller->cancel(); }},
        {"the window's close command", [this] { controller->window()->closeWindow(); }},
        {"a toolbar item", [this] { toolbarItem("Browsers")->trigger(); }},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        attempt.attempt();
        EXPECT_TRUE(controller->window()->isVisible());
        EXPECT_EQ(controller->selectedTab(), KavoPreferencesController::Proxy);
        // A checkable action takes the check mark when it is triggered, before its handlers run.
        // After the refused switch to Browsers the mark must therefore be back on Proxy, not just
        // the selected pane unchanged.
        EXPECT_TRUE(toolbarItem("Proxy")->isChecked());
    }
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(reports.empty());
    sheet.hide();
    controller->window()->close();
    // Exactly one entry: the refused attempts must not have been kept and carried out after the
    // dialog was hidden.
    EXPECT_EQ(ended, std::vector<int64_t>{KavoPreferencesController::Proxy});
}

// The side outlives its windows and the listeners are connected to it a single time. If an opening
// left its connections behind or added them twice, the second row would hear its events more than
// once.
TEST_F(PreferencesWindowTest, EachOpeningTellsTheSideOnceWhatItsPanesAndItsClosingTell)
{
    PreferencesWindowSide side;
    PreferencesSeams seams;
    seams.isExistAgent = [] { return true; };
    // Connected once, before any window exists, as the program connects.
    std::vector<std::string> told;
    QObject::connect(&side, &PreferencesEvents::quenloSendAgentState,
                     [&](bool on) { told.push_back(std::string("agent state ") + (on ? "on" : "off")); });
    QObject::connect(&side, &PreferencesEvents::runAgent, [&] { told.push_back("run agent"); });
    QObject::connect(&side, &PreferencesEvents::postDistributed,
                     [&](const std::string& name) { told.push_back("post " + name); });
    QObject::connect(&side, &PreferencesEvents::sendNotificationToPluginHelper,
                     [&](bool on) { told.push_back(std::string("plug-in ") + (on ? "on" : "off")); });
    QObject::connect(&side, &PreferencesEvents::quenloSendSettings,
                     [&](const Dictionary&) { told.push_back("settings report"); });
    QObject::connect(&side, &PreferencesEvents::endAction, [&] { told.push_back("end"); });

    // The rows depend on each other's order, because the switch's state is kept between openings.
    // The first click turns the agent off and posts the exit notification; the second opening
    // finds it off, so the same click turns it on and runs the agent.
    const struct {
        const char* name;
        std::vector<std::string> told;
    } openings[] = {
        {"agent on at first",
         {"agent state off", "post ExitKavoAgentNotification", "plug-in off", "settings report", "end"}},
        {"agent off since", {"agent state on", "run agent", "plug-in off", "settings report", "end"}},
    };
    for (const auto& opening : openings) {
        SCOPED_TRACE(opening.name);
        // Only the record is emptied between openings. The side and its connections stay, which is
        // the point of the test.
        told.clear();
        side.showPrefsWindow(seams);
        ASSERT_NE(side.controller(), nullptr);
        AgentSwitches* switches = side.controller()->generalPane()->agentSwitches();
        ASSERT_TRUE(switches->isShown());
        // The agent is clicked before the plug-in because told is compared in order.
        switches->btnUseAgent()->click();
        switches->btnUsePlugin()->click();
        // Closing sends the report and the end action; releasing drops the controller. The pointer
        // in switches is not to be used after that.
        side.closePrefsWindow();
        side.releasePrefsWindow();
        EXPECT_EQ(side.controller(), nullptr);
        EXPECT_EQ(told, opening.told);
    }
}

// Each signal of the window as a line in `heard`; `tag` is the one the media-library lines name.
void listenToAll(PreferencesEvents& window, std::vector<std::string>& heard, const RVTag::Ptr& tag)
{
    // Each slot holds its own copy of hear, but all the copies refer to the caller's vector, so
    // heard must live for as long as signals can arrive. The tag is captured as a shared pointer
    // and stays alive with the connections.
    const auto hear = [&heard](std::string what) { heard.push_back(std::move(what)); };
    QObject::connect(&window, &PreferencesEvents::endAction, [=] { hear("end"); });
    QObject::connect(&window, &PreferencesEvents::quenloSendSettings,
                     [=](const Dictionary& changed) { hear("settings " + std::to_string(changed.size())); });
    // std::to_string turns the bool into a number, so true is heard as "helper 1" and false as
    // "helper 0".
    QObject::connect(&window, &PreferencesEvents::enableHelper, [=](bool on) { hear("helper " + std::to_string(on)); });
    QObject::connect(&window, &PreferencesEvents::quenloSendAddedNewTag,
                     [=](const std::string& sender) { hear("new tag from " + sender); });
    QObject::connect(&window, &PreferencesEvents::quenloSendEventWithNumberValue,
                     [=](const std::string& name, int64_t number) { hear(name + " " + std::to_string(number)); });
    // Compares the pointers, not the contents: an equal copy of the tag would be heard as "music +
    // another".
    QObject::connect(&window, &PreferencesEvents::addMusicTag,
                     [=](const RVTag::Ptr& added) { hear(added == tag ? "music + the tag" : "music + another"); });
    // This signal carries a reference, so the address is compared. It matches only if the object
    // is handed through without being copied on the way.
    QObject::connect(&window, &PreferencesEvents::removeMusicTag, [=](const RVTag& removed) {
        hear(&removed == tag.get() ? "music - the tag" : "music - another");
    });
    QObject::connect(&window, &PreferencesEvents::quenloSendAgentState,
                     [=](bool on) { hear("agent " + std::to_string(on)); });
    QObject::connect(&window, &PreferencesEvents::runAgent, [=] { hear("run agent"); });
    QObject::connect(&window, &PreferencesEvents::postDistributed,
                     [=](const std::string& name) { hear("post " + name); });
    QObject::connect(&window, &PreferencesEvents::sendNotificationToPluginHelper,
                     [=](bool on) { hear("plug-in " + std::to_string(on)); });
    QObject::connect(&window, &PreferencesEvents::openURL, [=](const std::string& url) { hear("open " + url); });
    QObject::connect(&window, &PreferencesEvents::sendAddPassEvent, [=](int64_t manual, int64_t count, int64_t type) {
        hear("pass " + std::to_string(manual) + " " + std::to_string(count) + " " + std::to_string(type));
    });
}

// Emits the panes' signals by hand and listens on the controller, so nothing but the forwarding is
// tested. Comparing the whole list finds a missing, doubled or reordered signal at once.
TEST_F(PreferencesWindowTest, WhatEveryPaneTellsComesOutOfTheWindowOnce)
{
    open(true);
    const auto tag = std::make_shared<RVTag>();
    std::vector<std::string> heard;
    listenToAll(*controller, heard, tag);
    auto* general = static_cast<GeneralPane*>(controller->pane(KavoPreferencesController::General));
    auto* scheduler = static_cast<SchedulerPane*>(controller->pane(KavoPreferencesController::Scheduler));
    auto* tags = static_cast<TagsPrefControll*>(controller->pane(KavoPreferencesController::Tags));
    auto* browsers = static_cast<BrowsersPane*>(controller->pane(KavoPreferencesController::Browsers));
    AgentSwitches* agent = general->agentSwitches();
    // General and Scheduler share this signal. Sending true from one and false from the other
    // tells them apart in the list as "helper 1" and "helper 0".
    emit general->enableHelper(true);
    emit scheduler->enableHelper(false);
    emit tags->quenloSendAddedNewTag("Preferences");
    emit tags->quenloSendEventWithNumberValue("DeleteTags", 2);
    emit tags->addMusicTag(tag);
    emit tags->removeMusicTag(*tag);
    // The switches have signals of their own, apart from those of the General pane they sit in,
    // and these must come out of the window as well.
    emit agent->quenloSendAgentState(false);
    emit agent->runAgent();
    emit agent->postDistributed("ExitKavoAgentNotification");
    emit agent->sendNotificationToPluginHelper(true);
    emit browsers->openURL("https://example.org/help");
    emit browsers->sendAddPassEvent(1, 4, 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"helper 1", "helper 0", "new tag from Preferences", "DeleteTags 2",
                                               "music + the tag", "music - the tag", "agent 0", "run agent",
                                               "post ExitKavoAgentNotification", "plug-in 1",
                                               "open https://example.org/help", "pass 1 4 2"}));
}

// Checks relayTo() between two bare event objects, with no window or fixture. It covers every
// signal that listenToAll() hears, including the end action and the report, which the test of the
// panes doesn't emit.
TEST(PreferencesEventsTest, EverySignalReachesTheReceiverWithItsArguments)
{
    const auto tag = std::make_shared<RVTag>();
    PreferencesEvents receiver;
    std::vector<std::string> heard;
    listenToAll(receiver, heard, tag);
    PreferencesEvents window;
    window.relayTo(receiver);
    emit window.endAction();
    // One entry in the dictionary is heard as "settings 1": the listener notes the number of
    // entries, not what they are.
    emit window.quenloSendSettings(Dictionary{{"MaxTaskActive", 3}});
    emit window.enableHelper(true);
    emit window.quenloSendAddedNewTag("Preferences");
    emit window.quenloSendEventWithNumberValue("DeleteTags", 2);
    emit window.addMusicTag(tag);
    emit window.removeMusicTag(*tag);
    emit window.quenloSendAgentState(false);
    emit window.runAgent();
    emit window.postDistributed("ExitKavoAgentNotification");
    emit window.sendNotificationToPluginHelper(true);
    emit window.openURL("https://example.org/help");
    emit window.sendAddPassEvent(1, 4, 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"end", "settings 1", "helper 1", "new tag from Preferences",
                                               "DeleteTags 2", "music + the tag", "music - the tag", "agent 0",
                                               "run agent", "post ExitKavoAgentNotification", "plug-in 1",
                                               "open https://example.org/help", "pass 1 4 2"}));
}

// The first two dictionaries of a row make the snapshot, the next two are the state compared with
// it, and the last is the expected report. Nothing is read from the defaults, so no fixture is
// needed.
TEST(PreferencesStatisticsTest, ReportsWhatDiffersFromTheSnapshot)
{
    const std::string scheduler(kSchedulerEnabledKey);
    // A missing switch counts as off. With the speed switches, the first goes from on to missing
    // and is reported false; the second goes from missing to on and is reported true. In the proxy
    // row HTTPS goes from missing to false, which is no change, so it is left out of the nested
    // dictionary.
    const struct {
        const char* name;
        Dictionary before;
        PreferencesStatistics::MusicTags musicBefore;
        Dictionary after;
        // Tags are compared by name and reported in the order of this list. Music and Books flip
        // and are reported, Video stays false and is not, and New has no earlier state, so it is
        // reported only because it is marked.
        PreferencesStatistics::MusicTags musicAfter;
        Dictionary report;
    } cases[] = {
        {"nothing changed",
         {{scheduler, true}, {"EnabledHTTPProxy", true}},
         {{"Music", true}},
         {{scheduler, true}, {"EnabledHTTPProxy", true}},
         {{"Music", true}},
         {}},
        {"an integer switch reads as its truth", {{scheduler, int64_t(1)}}, {}, {{scheduler, true}}, {}, {}},
        {"the scheduler on from missing", {}, {}, {{scheduler, int64_t(1)}}, {}, {{"StartScheduler", true}}},
        {"the scheduler off", {{scheduler, true}}, {}, {{scheduler, false}}, {}, {{"StartScheduler", false}}},
        {"the speed switches",
         {{"SchedulerSpeedLimitEnable", true}},
         {},
         {{"SpeedLimitAppActivity", true}},
         {},
         {{"SchedulerSpeedLimitEnable", false}, {"SpeedLimitAppActivity", true}}},
        {"proxies flipped go together",
         {{"EnabledHTTPProxy", true}, {"EnabledSOCKSProxy", false}},
         {},
         {{"EnabledHTTPProxy", false}, {"EnabledHTTPSProxy", false}, {"EnabledSOCKSProxy", true}},
         {},
         {{"ProxyStateChanged", Dictionary{{"EnabledHTTPProxy", false}, {"EnabledSOCKSProxy", true}}}}},
        {"media-library tags flipped, and a new one marked",
         {},
         {{"Music", true}, {"Video", false}, {"Books", false}},
         {},
         {{"Music", false}, {"Video", false}, {"Books", true}, {"New", true}},
         {{"EnabledITunes", Array{Dictionary{{"Enabled", false}, {"TagName", "Music"}},
                                  Dictionary{{"Enabled", true}, {"TagName", "Books"}},
                                  Dictionary{{"Enabled", true}, {"TagName", "New"}}}}}},
        {"a new tag left unmarked is no change", {}, {}, {}, {{"New", false}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot is taken before the later state is looked at, as when a window opens and
        // then closes.
        const Dictionary snapshot = PreferencesStatistics::snapshot(c.before, c.musicBefore);
        EXPECT_EQ(PreferencesStatistics::changes(snapshot, c.after, c.musicAfter), c.report);
    }
}

} // namespace
