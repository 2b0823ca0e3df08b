// The General pane's agent and plug-in switches on the controller: the agent switched off is told on the bus,
// the plug-in switch reaches a running agent on the bus and starts one that is not, nothing goes out without an
// installed agent, and the agent box follows the stored switch.

#include "MainWindowFixture.h"

#include "App/Desktop/BusDesktop.h"
#include "App/Desktop/KavoAgentHelper.h"
#include "App/Main/FaceWiring.h"
#include "App/Statistics/Quenlo.h"
#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/UserDefaults.h"
#include "UI/Preferences/AgentSwitches.h"
#include "UI/Preferences/BrowsersSeams.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "app/EventsFixture.h"
#include "support/BusConnections.h"
#include "support/DefaultBuses.h"

#include <QtDBus/QDBusConnection>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>

using namespace UiTest;

namespace {

// Clicks the box as the user does; the switches are shown for it.
void click(QCheckBox* box)
{
    // Aims near the left edge, at mid-height, where the box itself is drawn. In a check box 200
    // wide the centre is at x = 99, and 99 - (100 - 8) gives 7. The middle of a stretched check
    // box can lie beyond its label, where a click does nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center() - QPoint(box->width() / 2 - 8, 0));
}

// The test plays the agent on the controller's session bus, a private one of the process.
class AgentSwitchesTest : private MainWindowTests::WithWidgets, public AppTests::EventsFixture {
protected:
    void SetUp() override
    {
        EventsFixture::SetUp();
        // Needs the controller that the base's SetUp leaves in app, and the seams in turn are
        // filled from this face, so the three steps keep their order.
        browsersFace = companionFaceOf(*app);
        fillBrowsersSeams(seams, browsersFace);
    }

    // The agent counts as installed by the presence of this folder alone, which stays empty. It is
    // removed first in either case, so a call does not depend on what an earlier one left.
    void installAgent(bool installed)
    {
        std::filesystem::remove_all(supportFolder() / "KavoAgent.app");
        if (installed)
            std::filesystem::create_directories(supportFolder() / "KavoAgent.app");
    }
    // The switches are connected before they are filled, as in the other tests. The size and
    // show() are for click(), which needs boxes laid out at real positions.
    std::unique_ptr<AgentSwitches> shownSwitches()
    {
        auto switches = std::make_unique<AgentSwitches>(seams);
        connectBrowsers(*switches, browsersFace);
        switches->setupSettings();
        switches->resize(300, 100);
        switches->show();
        return switches;
    }

    const TestSupport::DefaultBuses& buses = TestSupport::DefaultBuses::shared();
    std::shared_ptr<CompanionFace> browsersFace;
    PreferencesSeams seams;
};

TEST_F(AgentSwitchesTest, TheSwitchesShowTheStoredStatesOnlyWhileTheAgentIsInstalled)
{
    installAgent(false);
    AgentSwitches absent(seams);
    connectBrowsers(absent, browsersFace);
    absent.setupSettings();
    EXPECT_FALSE(absent.isShown());
    EXPECT_TRUE(absent.isHidden());

    installAgent(true);
    {
        AgentSwitches fresh(seams);
        connectBrowsers(fresh, browsersFace);
        fresh.setupSettings();
        EXPECT_TRUE(fresh.isShown());
        // A new widget without a parent counts as hidden until it is shown, and the test does not
        // call show(). So setting the pane up is what showed it.
        EXPECT_FALSE(fresh.isHidden());
        EXPECT_TRUE(fresh.btnUsePlugin()->isChecked()) << "never stored counts as on";
        EXPECT_TRUE(fresh.btnUseAgent()->isChecked());
    }

    defaults().setObject(false, "EnabledPlugin");
    defaults().setObject(false, "EnabledAgent");
    AgentSwitches stored(seams);
    connectBrowsers(stored, browsersFace);
    stored.setupSettings();
    EXPECT_FALSE(stored.btnUsePlugin()->isChecked());
    EXPECT_FALSE(stored.btnUseAgent()->isChecked());
    // Sets the box from outside, with 1 for on and 0 for off. The last check of the test makes
    // sure that this sends nothing to the agent either.
    stored.setBtnPluginState(1);
    EXPECT_TRUE(stored.btnUsePlugin()->isChecked());
    stored.setBtnPluginState(0);
    EXPECT_FALSE(stored.btnUsePlugin()->isChecked());

    // setChecked emits toggled but not clicked, so this is a changed box without a user's click;
    // storeSettings then writes its state.
    stored.btnUseAgent()->setChecked(true);
    stored.storeSettings();
    EXPECT_EQ(defaults().objectForKey("EnabledAgent"), Platform::Value(true));
    EXPECT_TRUE(desktop->posted.empty() && desktop->opened.empty()) << "filling and storing act on nothing";
}

TEST_F(AgentSwitchesTest, ThePluginSwitchReachesTheAgentOnlyWhenInstalledAndTheAgentBoxFollowsTheStoredSwitch)
{
    struct Case {
        const char* name;
        bool installed;
        bool running;
        std::vector<std::string> posted;
        std::vector<std::string> opened;
    };
    // A running agent gets the notification on the bus. One that is not running is started through
    // a kvag address which carries the same notification's name as its argument. Without an
    // installed agent neither happens, though the box still changes.
    const std::vector<Case> cases = {
        {"running", true, true, {"DisableKavoPluginNotification"}, {}},
        {"installed, not running",
         true,
         false,
         {},
         {"kvag://?kavo=com.tarvex.Kavo3&arg=DisableKavoPluginNotification"}},
        {"not installed", false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installAgent(c.installed);
        // The desktop keeps adding to both lists, so what the last case sent would be compared
        // again in this one.
        desktop->posted.clear();
        desktop->opened.clear();
        defaults().setObject(true, "EnabledAgent");
        std::unique_ptr<AgentSwitches> switches = shownSwitches();
        // EnabledPlugin is not reset between the cases. A ticked box in the second round therefore
        // also shows that the click in the first did not store it as off.
        ASSERT_TRUE(switches->btnUsePlugin()->isChecked());
        ASSERT_TRUE(switches->btnUseAgent()->isChecked());
        // The agent was switched off elsewhere meanwhile.
        defaults().setObject(false, "EnabledAgent");
        {
            TestSupport::BusConnections connections;
            // A bus name belongs to the connection that registered it, so the agent is played on a
            // connection apart from the controller's. Owning this name is what makes an agent
            // count as running.
            QDBusConnection agent = connections.open(buses.sessionAddress(), "agent");
            if (c.running) {
                ASSERT_TRUE(agent.registerService(KavoAgentHelper::agentBusName));
            }
            click(switches->btnUsePlugin());
            // Given back before the next case asks whether an agent runs.
            if (c.running) {
                EXPECT_TRUE(agent.unregisterService(KavoAgentHelper::agentBusName));
            }
        }
        EXPECT_FALSE(switches->btnUsePlugin()->isChecked());
        EXPECT_EQ(desktop->posted, c.posted);
        EXPECT_EQ(desktop->opened, c.opened);
        EXPECT_FALSE(switches->btnUseAgent()->isChecked()) << "re-synced from the stored switch";
    }
}

TEST_F(AgentSwitchesTest, TheAgentSwitchIsReportedStoresItselfAndStartsTheAgent)
{
    installAgent(true);
    // Starts from off, so that the one click below switches the agent on.
    defaults().setObject(false, "EnabledAgent");
    std::unique_ptr<AgentSwitches> switches = shownSwitches();
    // Drops what starting the controller and filling the switches may have reported, which leaves
    // the click's own events.
    Quenlo::sharedQuenlo().clearEvents();
    click(switches->btnUseAgent());
    std::vector<Platform::Value> reported;
    for (const Quenlo::Event& event : Quenlo::sharedQuenlo().events())
        if (event.name == "EnabledAgent")
            reported.push_back(event.value);
    // Reported once, and as the number 1, while the stored switch is a boolean.
    EXPECT_EQ(reported, std::vector<Platform::Value>{Platform::Value(1)});
    EXPECT_EQ(defaults().objectForKey("EnabledAgent"), Platform::Value(true));
    // The bare address only starts the agent. Compare the plug-in switch, which adds an arg for
    // the agent to act on.
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"kvag://?kavo=com.tarvex.Kavo3"});
    EXPECT_TRUE(desktop->posted.empty());
}

// The controller on the program's own desktop, whose session bus is the process's private one.
class AgentSwitchOnTheBusTest : private MainWindowTests::WithWidgets, public AppTests::AppFixture {
protected:
    void SetUp() override
    {
        AppEnvironment withBus = environment();
        // Replaces the fixture's recording desktop with one that really sends. It has to be in the
        // environment before the controller is made from it.
        withBus.desktop = std::make_shared<BusDesktop>();
        makeDelegate(withBus);
        ASSERT_TRUE(startDelegate());
        browsersFace = companionFaceOf(*app);
        fillBrowsersSeams(seams, browsersFace);
    }

    // Initialised with the fixture object, so the private buses are asked for before SetUp makes
    // the BusDesktop.
    const TestSupport::DefaultBuses& buses = TestSupport::DefaultBuses::shared();
    std::shared_ptr<CompanionFace> browsersFace;
    PreferencesSeams seams;
};

TEST_F(AgentSwitchOnTheBusTest, TheAgentSwitchedOffIsToldToExitOnTheBus)
{
    std::filesystem::create_directories(supportFolder() / "KavoAgent.app");
    // Declared outside the block because the listener's callback writes to it by reference; the
    // listener is gone before the list is compared at the end.
    std::vector<std::string> heard;
    TestSupport::BusConnections connections;
    {
        // Listens on a connection of its own, so a name it hears has really crossed the bus.
        Platform::DistributedCenter listener(connections.open(buses.sessionAddress(), "listener"));
        // Has to come before the click: the bus does not keep a signal for those who start
        // listening later.
        ASSERT_TRUE(listener.observe([&](const std::string& name) { heard.push_back(name); }));
        AgentSwitches switches(seams);
        connectBrowsers(switches, browsersFace);
        switches.setupSettings();
        switches.resize(300, 100);
        switches.show();
        // Nothing is stored for the agent, which counts as on, so the click below switches it off.
        ASSERT_TRUE(switches.btnUseAgent()->isChecked());
        click(switches.btnUseAgent());
        EXPECT_EQ(defaults().objectForKey("EnabledAgent"), Platform::Value(false));
        // The stored switch can be checked straight after the click, but the signal comes in
        // through the event loop and has to be waited for.
        EXPECT_TRUE(waitUntil([&] { return !heard.empty(); }, 10000));
    }
    EXPECT_EQ(heard, std::vector<std::string>{"ExitKavoAgentNotification"});
}

} // namespace
