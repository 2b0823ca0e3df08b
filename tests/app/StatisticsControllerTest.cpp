// What the controller reports: the consent asked once at launch, the plugin's state, a finished download's origin,
// and nothing kept without consent.
#include "EventsFixture.h"

#include "App/Speed/SpeedControl.h"
#include "App/Statistics/Quenlo.h"
#include "App/Statistics/UsageStatistics.h"
#include "Platform/LocalizedStrings.h"

namespace AppTests {
namespace {

using Platform::Dictionary;
namespace Names = EventsHandling;

// Plugin notifications, download events and speed changes are sent through the running program,
// and the tests then read what reached the event list of the shared Quenlo. That list outlives a
// single test, so it is cleared before its names are compared as a whole. The SendQuenlo setting
// decides whether an event is kept. The consent test uses the plain AppFixture and calls launch
// itself, because the stored answer has to be removed before the program starts.
class StatisticsControllerTest : public EventsFixture {
protected:
    // Drops events left by earlier tests in the same process, along with those the base
    // constructor recorded. Whatever a SetUp records comes after this, so a test that needs an
    // empty list later clears it again.
    StatisticsControllerTest() { Quenlo::sharedQuenlo().clearEvents(); }

    // Names come in the order recorded, so a single comparison finds missing, extra and misplaced
    // events.
    static std::vector<std::string> eventNames()
    {
        std::vector<std::string> names;
        for (const Quenlo::Event& event : Quenlo::sharedQuenlo().events())
            names.push_back(event.name);
        return names;
    }
    // Needs at least one recorded event, as back() on an empty list is undefined; callers compare
    // eventNames() first.
    static const Quenlo::Event& lastEvent() { return Quenlo::sharedQuenlo().events().back(); }
};

using ConsentControllerTest = AppFixture;

TEST_F(ConsentControllerTest, TheConsentIsAskedOnceAndItsAnswerDecides)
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
        // Both settings go, so the second case does not begin with the first one's answer already
        // stored.
        defaults().removeObjectForKey("QuenloTEVUAlert");
        defaults().removeObjectForKey("SendQuenlo");
        Quenlo::sharedQuenlo().clearEvents();
        // Emptied only here, before the first launch, so the count after the restart covers both
        // launches of the case.
        prompt->asked.clear();
        prompt->answers = {{c.button, false}};
        launch();
        ASSERT_EQ(prompt->messageKeys(), std::vector<std::string>{"alert-quenlo-title"});
        EXPECT_EQ(prompt->asked[0].buttonKeys, (std::vector<std::string>{"alert-quenlo-ok", "alert-quenlo-cancel"}));
        // The informative text arrives as the user reads it, not as its key.
        EXPECT_EQ(prompt->asked[0].informativeText, Platform::localizedStringForKey("alert-quenlo-message"));
        // If the lookup merely handed back the key, both sides of the comparison above would be
        // equal; this line catches that.
        EXPECT_NE(prompt->asked[0].informativeText, "alert-quenlo-message");
        EXPECT_EQ(defaults().objectForKey("SendQuenlo"), Platform::Value(c.send));
        face().statistics().quenloSendEvent("CompactView");
        // The count is exact: with consent, the launch itself must have recorded nothing besides
        // this event.
        EXPECT_EQ(Quenlo::sharedQuenlo().events().size(), c.send ? 1u : 0u);

        quit();
        launch();
        EXPECT_EQ(prompt->asked.size(), 1u) << "asked once per user";
        quit();
    }
}

// Enabling and disabling share one event name, and the value tells them apart: 1, then 0. The
// repeated notification adds nothing because the EnabledPlugin setting already holds that state.
TEST_F(StatisticsControllerTest, APluginStateIsReportedOnlyWhenItChanges)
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

TEST_F(StatisticsControllerTest, AFinishedDownloadReportsWhereItCameFromAndForgetsIt)
{
    std::filesystem::create_directories(downloads());
    const std::optional<uint32_t> uid = addTask({{"url", "http://127.0.0.1:1/file.bin"},
                                                 {"sender", "Extension"},
                                                 {"startType", 0},
                                                 {"tags", Platform::Array{"Music"}}});
    ASSERT_TRUE(uid);
    // The sender entries are kept in one dictionary whose keys are uids written as decimal text.
    const std::string key = std::to_string(*uid);
    const Dictionary entry = defaults().dictionaryForKey("QuenloNewTaskSender")[key].toDictionary();
    EXPECT_EQ(entry, (Dictionary{{"Sender", "Extension"}, {"StartType", 0}}));

    const RVUrl::Ptr task = std::dynamic_pointer_cast<RVUrl>(face().tasker()->taskWithUID(*uid));
    ASSERT_TRUE(task);
    // The sizes agree: "data" is four bytes, as are the file size and both byte counts in the
    // event.
    task->setFileSizeValue(4);
    writePartial(*task, "data");
    // Leaves out anything recorded while the task was being added, so the report must be the only
    // event.
    Quenlo::sharedQuenlo().clearEvents();
    send(event(Names::JobCompletedNotification, *uid,
               {{"seconds", int64_t(1)}, {"filesize", int64_t(4)}, {"actuallyloaded", int64_t(4)}}));

    ASSERT_EQ(eventNames(), std::vector<std::string>{"DownloadTask"});
    const Platform::Value& report = lastEvent().value;
    EXPECT_EQ(report["DownloadType"], Platform::Value("URL"));
    // The host is reported without the port, although the URL names port 1.
    EXPECT_EQ(report["DownloadHost"], Platform::Value("127.0.0.1"));
    EXPECT_EQ(report["DownloadSize"], Platform::Value(4));
    EXPECT_EQ(report["AddTaskFrom"], Platform::Value("Extension"));
    // The stored StartType 0 is reported as a word, while AddTaskFrom repeats the stored Sender.
    EXPECT_EQ(report["StartType"], Platform::Value("manually"));
    EXPECT_EQ(report["TagsCount"], Platform::Value(1));
    EXPECT_TRUE(defaults().dictionaryForKey("QuenloNewTaskSender")[key].isAbsent());
}

TEST_F(StatisticsControllerTest, OnlyANewDownloadModeIsReported)
{
    Quenlo::sharedQuenlo().clearEvents();
    // Three calls give two events: the second limitSpeed finds the mode already set.
    face().speed().limitSpeed();
    face().speed().limitSpeed();
    face().speed().unlimSpeed();
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"SpeedLimitType", "SpeedLimitType"}));
}

TEST_F(StatisticsControllerTest, NothingIsKeptWithoutConsent)
{
    defaults().setObject(false, "SendQuenlo");
    face().statistics().quenloSendAddedNewTag("NewTask");
    face().statistics().quenloSendAddPassEvent(1, 2, 3);
    desktop->receive("PluginSettingsChangedNotification");
    EXPECT_TRUE(Quenlo::sharedQuenlo().events().empty());
    // Consent works at once, without a restart. The two names expected below also show that calls
    // made without it were dropped, not held back for later.
    defaults().setObject(true, "SendQuenlo");
    face().statistics().quenloSendAddPassEvent(1, 2, 3);
    desktop->receive("PluginSettingsChangedNotification");
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"AddPasword", "ChangedPluginSettings"}));
    EXPECT_EQ(Quenlo::sharedQuenlo().events()[0].value,
              Platform::Value(Dictionary{{"Manual", 1}, {"Count", 2}, {"Type", 3}}));
}

} // namespace
} // namespace AppTests
