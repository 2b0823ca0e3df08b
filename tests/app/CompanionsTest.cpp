// The companion programs: the browser agent's notifications and launch arguments, its start, the plug-in switch
// it carries out, and what it is told at quit.
#include "App/Desktop/KavoAgentHelper.h"
#include "App/Seams/PreferencesSide.h"
#include "EventsFixture.h"
#include "support/BusConnections.h"
#include "support/DefaultBuses.h"

#include <QtDBus/QDBusConnection>

namespace AppTests {
namespace {

// One object stands for both the windows and the preferences, so a test can read in one place what
// an agent notification caused on either side. The states are kept in call order, which lets a
// test tell enabling from disabling.
class AgentWindows : public CommandedWindows, public PreferencesSide {
public:
    void showMainWindow() override { ++shown; }
    void setBtnPluginState(int state) override { pluginStates.push_back(state); }
    int shown = 0;
    std::vector<int> pluginStates;
};

class CompanionsTest : public EventsFixture {
protected:
    CompanionsTest()
    {
        // Initializers run before the constructor's body, so the member declared below already
        // holds its object here. The preferences get a plain pointer that owns nothing, so the
        // object must live on through the shared pointers for as long as the application may call
        // it.
        windows = agentWindows;
        preferences = agentWindows.get();
    }
    std::shared_ptr<AgentWindows> agentWindows = std::make_shared<AgentWindows>();
};

TEST_F(CompanionsTest, TheAgentsNotificationsReachTheirHandlers)
{
    desktop->receive("InstalledKavoAgentNotification");
    EXPECT_TRUE(defaults().boolForKey("KavoAgentInstalled"));
    // Read just before the notification, so calls made earlier, for example during launch, do not
    // count.
    const int shown = agentWindows->shown;
    desktop->receive("ActivateKavoAgentNotification");
    EXPECT_EQ(agentWindows->shown, shown + 1);
    desktop->receive("EnabledKavoPluginNotification");
    desktop->receive("DisabledKavoPluginNotification");
    // Enabling must report 1 and disabling 0, in the order received; a repeated call would make
    // the list longer and fail.
    EXPECT_EQ(agentWindows->pluginStates, (std::vector<int>{1, 0}));
    desktop->receive("SomethingElseNotification");
    EXPECT_FALSE(face().isTerminateApp());
}

TEST_F(CompanionsTest, TheAgentsQuitTakesTheNormalQuitAndSaves)
{
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    const uint32_t uid = task->uidValue();
    // Nothing in the test saves this change itself, so finding it again after the relaunch shows
    // that the agent's quit went through saving.
    task->setComment("unsaved words");
    desktop->receive("QuitKavoAgentNotification");
    EXPECT_TRUE(face().isTerminateApp());
    EXPECT_EQ(desktop->posted, std::vector<std::string>{"ExitKavoAgentNotification"});
    // The first run has to end before the second launch. After that only the uid links the two
    // runs: the task is looked up anew in the second run's list.
    endDelegate();

    launch();
    const RVUrl::Ptr saved = std::dynamic_pointer_cast<RVUrl>(face().tasker()->taskWithUID(uid));
    // The cast gives null for a missing task as well as for one of another type, so the test stops
    // here before the pointer is used.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->comment(), "unsaved words");
}

// The controller's session bus is one of the tests' own, where the test plays the agent.
class PluginSwitchTest : public EventsFixture {
protected:
    const TestSupport::DefaultBuses& buses = TestSupport::DefaultBuses::shared();
    TestSupport::BusConnections connections;
};

TEST_F(PluginSwitchTest, ThePluginSwitchIsPostedToARunningAgentAndStartsOneThatIsNot)
{
    // No one owns the agent's bus name yet, so neither switch is posted. Each opens a kvag address
    // instead, with the notification's name as its arg, so the agent that starts also learns what
    // to do.
    face().docMenuEnablePlugin();
    face().docMenuDisablePlugin();
    EXPECT_TRUE(desktop->posted.empty());
    EXPECT_EQ(desktop->opened, (std::vector<std::string>{
                                   "kvag://?kavo=com.tarvex.Kavo3&arg=EnableKavoPluginNotification",
                                   "kvag://?kavo=com.tarvex.Kavo3&arg=DisableKavoPluginNotification",
                               }));

    // Emptied so that the last check covers only the calls made while the agent runs.
    desktop->opened.clear();
    QDBusConnection agent = connections.open(buses.sessionAddress(), "agent");
    // Owning this name on the session bus is what makes the agent count as running; from here on
    // the same two calls post and open nothing.
    ASSERT_TRUE(agent.registerService(KavoAgentHelper::agentBusName));
    face().docMenuEnablePlugin();
    face().docMenuDisablePlugin();
    // The buses are shared between tests, and a name still owned would make a later test find a
    // running agent.
    EXPECT_TRUE(agent.unregisterService(KavoAgentHelper::agentBusName));
    EXPECT_EQ(desktop->posted,
              (std::vector<std::string>{"EnableKavoPluginNotification", "DisableKavoPluginNotification"}));
    EXPECT_TRUE(desktop->opened.empty());
}

using AgentLaunchTest = AppFixture;

TEST_F(AgentLaunchTest, TheAgentStartsAtLaunchWhenEnabledAndInstalled)
{
    struct Case {
        const char* name;
        bool enabled;
        bool installed;
    };
    const std::vector<Case> cases = {
        {"enabled and installed", true, true},
        {"not installed", true, false},
        {"switched off", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting and the folder must both be in place before launch, which is when the
        // agent's start is decided.
        defaults().setObject(c.enabled, "EnabledAgent");
        // The first case creates this folder and the second needs it gone, so each case starts by
        // removing it.
        std::filesystem::remove_all(supportFolder() / "KavoAgent.app");
        if (c.installed)
            std::filesystem::create_directories(supportFolder() / "KavoAgent.app");
        desktop->opened.clear();
        launch();
        const bool starts = c.enabled && c.installed;
        EXPECT_EQ(desktop->opened,
                  starts ? std::vector<std::string>{"kvag://?kavo=com.tarvex.Kavo3"} : std::vector<std::string>{});
        // Each case needs a launch of its own, so the run is ended before the next case changes
        // the setting.
        quit();
    }
}

TEST_F(AgentLaunchTest, TheAgentsWordsOnTheCommandLineAreNoAddresses)
{
    // Set before launch, which reads them. Words like these must be neither reported as bad
    // addresses nor turned into tasks, hence the two checks below.
    arguments = {"AddTaskAgentNotification", "StartAllTasksAgentNotification"};
    launch();
    EXPECT_TRUE(prompt->asked.empty()) << "no unsupported-address alert";
    EXPECT_TRUE(face().tasker()->allTask().empty());
}

} // namespace
} // namespace AppTests
