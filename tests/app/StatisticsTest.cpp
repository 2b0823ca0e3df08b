// Usage statistics on their own: consent as stored, the service's id and key, and the events of changed settings,
// speed modes and edits. What the controller reports (the consent alert at launch, plugin states, finished
// downloads) is in StatisticsControllerTest.
#include "App/Statistics/Quenlo.h"
#include "App/Statistics/UsageStatistics.h"
#include "Model/Records/RVTag.h"
#include "ScriptedPrompt.h"
#include "ServiceFixture.h"

namespace AppTests {
namespace {

using Platform::Dictionary;

// A UsageStatistics is built directly on the service fixture's settings and store, with no program
// launched, and its reports are read from the shared Quenlo. Making the object already has
// effects: it stores a missing consent and hands the service its id and key. Tests therefore
// prepare the settings first and call makeStatistics afterwards. Edits are judged against tasks
// found through the lookup passed to the constructor.
class StatisticsTest : public ServiceFixture {
protected:
    StatisticsTest() { Quenlo::sharedQuenlo().clearEvents(); }

    // Made as the controller makes it; a later one replaces the earlier.
    UsageStatistics& makeStatistics()
    {
        // The old object is destroyed before the new one is built; the assignment alone would let
        // both exist for a moment.
        statistics.reset();
        statistics = std::make_unique<UsageStatistics>(prompt, [this](uint32_t uid) { return taskWithUID(uid); });
        return *statistics;
    }

    // Keeps the recorded order, which the test of changed settings depends on.
    static std::vector<std::string> eventNames()
    {
        std::vector<std::string> names;
        for (const Quenlo::Event& event : Quenlo::sharedQuenlo().events())
            names.push_back(event.name);
        return names;
    }

    // Declared before statistics and so destroyed after it: the prompt handed to the constructor
    // still exists while statistics is being torn down.
    ScriptedPrompt prompt;
    std::unique_ptr<UsageStatistics> statistics;
};

// Adds nothing to the fixture; it only gives the consent tests a suite name of their own.
class ConsentTest : public StatisticsTest {};

TEST_F(ConsentTest, AFirstRunCountsAsConsentUntilTheAlertIsAnswered)
{
    // With the setting gone, construction alone has to store true. No alert is shown or answered
    // in this test.
    defaults().removeObjectForKey("SendQuenlo");
    makeStatistics();
    EXPECT_EQ(defaults().objectForKey("SendQuenlo"), Platform::Value(true));
    EXPECT_TRUE(Quenlo::sharedQuenlo().enabled());
}

TEST_F(ConsentTest, TheServicesIdAndKeyAreSettings)
{
    makeStatistics();
    EXPECT_EQ(Quenlo::sharedQuenlo().applicationId(), "27");
    EXPECT_EQ(Quenlo::sharedQuenlo().applicationKey().size(), 29u);
    defaults().setObject("31", "QuenloApplicationId");
    defaults().setObject("#0000000abcdefghijklmnopqrstuv", "QuenloApplicationKey");
    // Built again after the settings change, so that the new id and key reach the service.
    makeStatistics();
    EXPECT_EQ(Quenlo::sharedQuenlo().applicationId(), "31");
    EXPECT_EQ(Quenlo::sharedQuenlo().applicationKey(), "#0000000abcdefghijklmnopqrstuv");
}

// Five settings give six events, in an order unlike that of the argument: ProxyStateChanged is
// passed first and reported last. An array gives one event per element, so the two EnabledITunes
// entries become two events.
TEST_F(StatisticsTest, ChangedSettingsAreReportedInTheirOrder)
{
    makeStatistics();
    const Dictionary itunes1{{"Tag", "Music"}};
    const Dictionary itunes2{{"Tag", "Video"}};
    statistics->quenloSendSettings({{"ProxyStateChanged", Dictionary{{"http", 1}}},
                                    {"SpeedLimitAppActivity", 1},
                                    {"EnabledITunes", Platform::Array{itunes1, itunes2}},
                                    {"SchedulerSpeedLimitEnable", 0},
                                    {"StartScheduler", 1}});
    // Stops the test on a mismatch, since the lines below index into the list.
    ASSERT_EQ(eventNames(), (std::vector<std::string>{"StartScheduler", "SmartSpeedSettings", "SmartSpeedSettings",
                                                      "EnabledITunes", "EnabledITunes", "ProxyStateChanged"}));
    const auto& events = Quenlo::sharedQuenlo().events();
    // Two settings share the name SmartSpeedSettings and differ by key: SchedulerSpeedLimitEnable
    // 0 becomes Time 0, and SpeedLimitAppActivity 1 becomes Apps 1.
    EXPECT_EQ(events[1].value, Platform::Value(Dictionary{{"Time", 0}}));
    EXPECT_EQ(events[2].value, Platform::Value(Dictionary{{"Apps", 1}}));
    EXPECT_EQ(events[4].value, Platform::Value(itunes2));
}

TEST_F(StatisticsTest, SpeedLimitModesAreReportedByName)
{
    makeStatistics();
    // The 7 stands for a value outside the known modes, which is reported as "Unlim", just like 0.
    const std::vector<std::pair<int, std::string>> cases = {{0, "Unlim"}, {1, "Manual"}, {2, "Auto"}, {7, "Unlim"}};
    for (const auto& [type, text] : cases) {
        SCOPED_TRACE(type);
        defaults().setObject(type, "SpeedLimitType");
        defaults().setObject(type, "SpeedUpLimitType");
        statistics->quenloSendDownLoadSpeedLimit();
        statistics->quenloSendUpLoadSpeedLimit();
        const auto& events = Quenlo::sharedQuenlo().events();
        // The list grows from case to case, so only its last two entries are read. With fewer than
        // two, the unsigned size() - 2 would wrap around.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2].name, "SpeedLimitType");
        EXPECT_EQ(events[events.size() - 2].value, Platform::Value(text));
        EXPECT_EQ(events.back().name, "SpeedUpLimitType");
        EXPECT_EQ(events.back().value, Platform::Value(text));
    }
}

// Parameters are compared with the task's present values: threadsCount 4 repeats what is set here
// and reports nothing, while 5 is an edit. Tags are given by name and compared with the names of
// the task's tag records.
TEST_F(StatisticsTest, AnEditIsReportedOnlyWhenItChangesSomething)
{
    makeStatistics();
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    task->setComment("old words");
    task->setReferrer("http://127.0.0.1/page");
    task->setThreadsCount(4);
    const RVTag::Ptr music = store->insertNewObject<RVTag>(RVTag::entityName);
    music->setName("Music");
    task->addTagsObject(music);
    const Platform::Value uid = task->uidValue();
    struct Case {
        const char* name;
        Dictionary params;
        bool reported;
    };
    // The last two cases carry a new comment yet report nothing, because without a known uid there
    // is no task to compare it with.
    const std::vector<Case> cases = {
        {"the same values", {{"uid", uid}, {"comment", "old words"}, {"threadsCount", 4}, {"startType", 0}}, false},
        {"only the comment's text", {{"uid", uid}, {"comment", "new words"}}, true},
        {"the connections", {{"uid", uid}, {"threadsCount", 5}}, true},
        {"the start type", {{"uid", uid}, {"startType", 1}}, true},
        {"the same tags", {{"uid", uid}, {"tags", Platform::Array{"Music"}}}, false},
        {"other tags", {{"uid", uid}, {"tags", Platform::Array{"Music", "Video"}}}, true},
        {"the referrer", {{"uid", uid}, {"referrer", "http://127.0.0.1/other"}}, true},
        {"no such task", {{"uid", 999999}, {"comment", "new words"}}, false},
        {"no task named", {{"comment", "new words"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quenlo::sharedQuenlo().clearEvents();
        statistics->quenloSendIfChangeTask(c.params);
        // The whole list is compared, so an edit must give exactly one event.
        EXPECT_EQ(eventNames(), c.reported ? std::vector<std::string>{"TaskEdited"} : std::vector<std::string>{});
    }
}

} // namespace
} // namespace AppTests
