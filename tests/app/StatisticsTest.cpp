// Usage statistics: the consent asked once, the events of the features used, and nothing kept without consent.
#include "EventsFixture.h"

#include "App/Statistics/Quenlo.h"
#include "App/Statistics/UsageStatistics.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/LocalizedStrings.h"

namespace AppTests {
namespace {

using Platform::Dictionary;
namespace Names = EventsHandling;

class StatisticsTest : public EventsFixture {
protected:
    StatisticsTest() { Quenlo::sharedQuenlo().clearEvents(); }

    static std::vector<std::string> eventNames()
    {
        std::vector<std::string> names;
        for (const Quenlo::Event& event : Quenlo::sharedQuenlo().events())
            names.push_back(event.name);
        return names;
    }
    static const Quenlo::Event& lastEvent() { return Quenlo::sharedQuenlo().events().back(); }
};

using ConsentTest = AppFixture;

TEST_F(ConsentTest, TheConsentIsAskedOnceAndItsAnswerDecides)
{
    struct Case {
        const char* name;
        int button;
        bool send;
    };
    const std::vector<Case> cases = {
        {"allowed", PromptAnswer::firstButton, true},
        {"refused", PromptAnswer::secondButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults().removeObjectForKey("QuenloTEVUAlert");
        defaults().removeObjectForKey("SendQuenlo");
        Quenlo::sharedQuenlo().clearEvents();
        prompt->asked.clear();
        prompt->answers = {{c.button, false}};
        launch();
        ASSERT_EQ(prompt->messageKeys(), std::vector<std::string>{"alert-quenlo-title"});
        EXPECT_EQ(prompt->asked[0].buttonKeys, (std::vector<std::string>{"alert-quenlo-ok", "alert-quenlo-cancel"}));
        // The informative text arrives as the user reads it, not as its key.
        EXPECT_EQ(prompt->asked[0].informativeText, Platform::localizedStringForKey("alert-quenlo-message"));
        EXPECT_NE(prompt->asked[0].informativeText, "alert-quenlo-message");
        EXPECT_EQ(defaults().objectForKey("SendQuenlo"), Platform::Value(c.send));
        app->statistics().quenloSendEvent("CompactView");
        EXPECT_EQ(Quenlo::sharedQuenlo().events().size(), c.send ? 1u : 0u);

        quit();
        launch();
        EXPECT_EQ(prompt->asked.size(), 1u) << "asked once per user";
        quit();
    }
}

TEST_F(ConsentTest, AFirstRunCountsAsConsentUntilTheAlertIsAnswered)
{
    defaults().removeObjectForKey("SendQuenlo");
    makeDelegate();
    EXPECT_EQ(defaults().objectForKey("SendQuenlo"), Platform::Value(true));
    EXPECT_TRUE(Quenlo::sharedQuenlo().enabled());
}

TEST_F(ConsentTest, TheServicesIdAndKeyAreSettings)
{
    makeDelegate();
    EXPECT_EQ(Quenlo::sharedQuenlo().applicationId(), "27");
    EXPECT_EQ(Quenlo::sharedQuenlo().applicationKey().size(), 29u);
    defaults().setObject("31", "QuenloApplicationId");
    defaults().setObject("#0000000abcdefghijklmnopqrstuv", "QuenloApplicationKey");
    makeDelegate();
    EXPECT_EQ(Quenlo::sharedQuenlo().applicationId(), "31");
    EXPECT_EQ(Quenlo::sharedQuenlo().applicationKey(), "#0000000abcdefghijklmnopqrstuv");
}

TEST_F(StatisticsTest, APluginStateIsReportedOnlyWhenItChanges)
{
    desktop->receive("EnabledKavoPluginNotification");
    desktop->receive("EnabledKavoPluginNotification");
    EXPECT_EQ(eventNames(), std::vector<std::string>{"EnabledPlugin"});
    EXPECT_EQ(lastEvent().value, Platform::Value(1));
    EXPECT_TRUE(defaults().boolForKey("EnabledPlugin"));
    desktop->receive("DisabledKavoPluginNotification");
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"EnabledPlugin", "EnabledPlugin"}));
    EXPECT_EQ(lastEvent().value, Platform::Value(0));
    EXPECT_FALSE(defaults().boolForKey("EnabledPlugin"));
}

TEST_F(StatisticsTest, ChangedSettingsAreReportedInTheirOrder)
{
    const Dictionary itunes1{{"Tag", "Music"}};
    const Dictionary itunes2{{"Tag", "Video"}};
    app->statistics().quenloSendSettings({{"ProxyStateChanged", Dictionary{{"http", 1}}},
                                          {"SpeedLimitAppActivity", 1},
                                          {"EnabledITunes", Platform::Array{itunes1, itunes2}},
                                          {"SchedulerSpeedLimitEnable", 0},
                                          {"StartScheduler", 1}});
    ASSERT_EQ(eventNames(), (std::vector<std::string>{"StartScheduler", "SmartSpeedSettings", "SmartSpeedSettings",
                                                      "EnabledITunes", "EnabledITunes", "ProxyStateChanged"}));
    const auto& events = Quenlo::sharedQuenlo().events();
    EXPECT_EQ(events[1].value, Platform::Value(Dictionary{{"Time", 0}}));
    EXPECT_EQ(events[2].value, Platform::Value(Dictionary{{"Apps", 1}}));
    EXPECT_EQ(events[4].value, Platform::Value(itunes2));
}

TEST_F(StatisticsTest, SpeedLimitModesAreReportedByName)
{
    const std::vector<std::pair<int, std::string>> cases = {{0, "Unlim"}, {1, "Manual"}, {2, "Auto"}, {7, "Unlim"}};
    for (const auto& [type, text] : cases) {
        SCOPED_TRACE(type);
        defaults().setObject(type, "SpeedLimitType");
        defaults().setObject(type, "SpeedUpLimitType");
        app->statistics().quenloSendDownLoadSpeedLimit();
        app->statistics().quenloSendUpLoadSpeedLimit();
        const auto& events = Quenlo::sharedQuenlo().events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2].name, "SpeedLimitType");
        EXPECT_EQ(events[events.size() - 2].value, Platform::Value(text));
        EXPECT_EQ(events.back().name, "SpeedUpLimitType");
        EXPECT_EQ(events.back().value, Platform::Value(text));
    }
}

TEST_F(StatisticsTest, AnEditIsReportedOnlyWhenItChangesSomething)
{
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    task->setComment("old words");
    task->setReferrer("http://127.0.0.1/page");
    task->setThreadsCount(4);
    app->setTagsForTask(task, {"Music"});
    const Platform::Value uid = task->uidValue();
    struct Case {
        const char* name;
        Dictionary params;
        bool reported;
    };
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
        app->statistics().quenloSendIfChangeTask(c.params);
        EXPECT_EQ(eventNames(), c.reported ? std::vector<std::string>{"TaskEdited"} : std::vector<std::string>{});
    }
}

TEST_F(StatisticsTest, AFinishedDownloadReportsWhereItCameFromAndForgetsIt)
{
    std::filesystem::create_directories(downloads());
    const std::optional<uint32_t> uid = app->addTaskNOWindows({{"url", "http://127.0.0.1:1/file.bin"},
                                                               {"sender", "Extension"},
                                                               {"startType", 0},
                                                               {"tags", Platform::Array{"Music"}}});
    ASSERT_TRUE(uid);
    const std::string key = std::to_string(*uid);
    const Dictionary entry = defaults().dictionaryForKey("QuenloNewTaskSender")[key].toDictionary();
    EXPECT_EQ(entry, (Dictionary{{"Sender", "Extension"}, {"StartType", 0}}));

    const RVUrl::Ptr task = std::dynamic_pointer_cast<RVUrl>(app->tasker()->taskWithUID(*uid));
    ASSERT_TRUE(task);
    task->setFileSizeValue(4);
    writePartial(*task, "data");
    Quenlo::sharedQuenlo().clearEvents();
    send(event(Names::JobCompletedNotification, *uid,
               {{"seconds", int64_t(1)}, {"filesize", int64_t(4)}, {"actuallyloaded", int64_t(4)}}));

    ASSERT_EQ(eventNames(), std::vector<std::string>{"DownloadTask"});
    const Platform::Value& report = lastEvent().value;
    EXPECT_EQ(report["DownloadType"], Platform::Value("URL"));
    EXPECT_EQ(report["DownloadHost"], Platform::Value("127.0.0.1"));
    EXPECT_EQ(report["DownloadSize"], Platform::Value(4));
    EXPECT_EQ(report["AddTaskFrom"], Platform::Value("Extension"));
    EXPECT_EQ(report["StartType"], Platform::Value("manually"));
    EXPECT_EQ(report["TagsCount"], Platform::Value(1));
    EXPECT_TRUE(defaults().dictionaryForKey("QuenloNewTaskSender")[key].isAbsent());
}

TEST_F(StatisticsTest, NothingIsKeptWithoutConsent)
{
    defaults().setObject(false, "SendQuenlo");
    app->statistics().quenloSendAddedNewTag("NewTask");
    app->statistics().quenloSendAddPassEvent(1, 2, 3);
    desktop->receive("PluginSettingsChangedNotification");
    EXPECT_TRUE(Quenlo::sharedQuenlo().events().empty());
    defaults().setObject(true, "SendQuenlo");
    app->statistics().quenloSendAddPassEvent(1, 2, 3);
    desktop->receive("PluginSettingsChangedNotification");
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"AddPasword", "ChangedPluginSettings"}));
    EXPECT_EQ(Quenlo::sharedQuenlo().events()[0].value,
              Platform::Value(Dictionary{{"Manual", 1}, {"Count", 2}, {"Type", 3}}));
}

} // namespace
} // namespace AppTests
