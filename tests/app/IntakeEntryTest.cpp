// The ways into the add: the scheme check, the known-URL question, the two notifications and the user's saved
// new-task defaults.
#include "IntakeFixture.h"
#include "SessionFixture.h"

#include "App/Intake/IntakeNames.h"
#include "App/Intake/UrlIntake.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <thread>

namespace AppTests {
namespace {

using Platform::Array;
using Platform::Dictionary;

class IntakeEntryTest : public SessionFixture {
protected:
    void SetUp() override
    {
        launch();
        std::filesystem::create_directories(folder);
        // As the program connects its windows.
        recordingWindows.follow(visibleTasks());
        QObject::connect(&intake(), &UrlIntake::mainWindowRequested, &intake(),
                         [this] { recordingWindows.showMainWindow(); });
        // Only what the tests do counts.
        engine->calls.clear();
    }

    RecordingWindows recordingWindows;
};

TEST_F(IntakeEntryTest, OnlyHttpHttpsAndFtpPassTheSchemeCheck)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://127.0.0.1/a", true},  {"HTTPS://127.0.0.1/a", true},     {"ftp://127.0.0.1/a b", true},
        {"sftp://127.0.0.1/a", false}, {"magnet:?xt=urn:btih:00", false}, {"127.0.0.1/a%20b", false},
    };
    for (const auto& [url, supported] : cases) {
        SCOPED_TRACE(url);
        prompt->asked.clear();
        EXPECT_EQ(intake().checkUrlProtocols(url), supported);
        if (supported) {
            EXPECT_TRUE(prompt->asked.empty());
            continue;
        }
        ASSERT_EQ(prompt->asked.size(), 1u);
        EXPECT_EQ(prompt->asked[0].messageKey, "errNewTaskInvalidInput");
        EXPECT_EQ(prompt->asked[0].style, PromptStyle::Warning);
        EXPECT_EQ(prompt->asked[0].buttonKeys, std::vector<std::string>{"OKButton"});
        EXPECT_EQ(prompt->asked[0].informativeText, Platform::localizedStringForKey("errNewTaskInvalidScheme") + " \"" +
                                                        (url == "127.0.0.1/a%20b" ? "127.0.0.1/a b" : url) + "\"");
    }
}

TEST_F(IntakeEntryTest, AKnownUrlIsComparedAsTasksStoreIt)
{
    ASSERT_TRUE(add({{"url", "http://anna:secret@127.0.0.1/a b.zip"}, {"savePath", folder.string()}}));
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://anna:secret@127.0.0.1/a b.zip", true}, {"http://anna@127.0.0.1/a%20b.zip", true},
        {" http://anna@127.0.0.1/a b.zip\n", true},     {"http://127.0.0.1/a b.zip", false},
        {"http://anna@127.0.0.1/other.zip", false},
    };
    for (const auto& [url, known] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(intake().isUrlExist(url), known);
    }
}

// The dialog's OK: a new URL is added at once, a known one only when the user says so; the work is done on the
// main thread in a later pass, whichever thread handed it over.
TEST_F(IntakeEntryTest, TheDialogsConfirmationAsksBeforeAddingAKnownUrlAgain)
{
    const auto post = [this](const std::string& url) {
        std::thread poster([this, url] { intake().arrive({Arrival::Route::ConfirmedAdd, {{"url", url}}}); });
        poster.join();
    };
    const std::string known = "http://127.0.0.1/known.zip";
    post(known);
    EXPECT_EQ(taskCount(), 0u);
    drainEvents();
    EXPECT_EQ(taskCount(), 1u);
    EXPECT_TRUE(prompt->asked.empty());
    // The tag table is reloaded after the add; nothing is shown.
    ASSERT_FALSE(recordingWindows.calls.empty());
    EXPECT_EQ(recordingWindows.calls.back(), "reloadTagsTable");
    EXPECT_EQ(std::count(recordingWindows.calls.begin(), recordingWindows.calls.end(), "showMainWindow"), 0);

    // The prompt's default answer is Cancel.
    recordingWindows.calls.clear();
    post(known);
    drainEvents();
    EXPECT_EQ(taskCount(), 1u);
    ASSERT_EQ(prompt->asked.size(), 1u);
    EXPECT_EQ(recordingWindows.calls, std::vector<std::string>{"showMainWindow"});
    const PromptRequest& question = prompt->asked[0];
    EXPECT_EQ(question.messageKey, "LinkInListInformativeText");
    EXPECT_EQ(question.buttonKeys, (std::vector<std::string>{"OKButton", "CancelButton"}));
    std::string expected = Platform::localizedStringForKey("LinkInListMessageText2");
    expected.replace(expected.find("%@"), 2, known);
    EXPECT_EQ(question.informativeText, expected);

    prompt->answers.push_back({PromptAnswer::firstButton, false});
    post(known);
    drainEvents();
    EXPECT_EQ(taskCount(), 2u);
}

TEST_F(IntakeEntryTest, TheSilentNotificationAddsWithoutAQuestion)
{
    const std::string url = "http://127.0.0.1/again.zip";
    ASSERT_TRUE(add({{"url", url}}));
    Platform::NotificationCenter::defaultCenter().postNotificationName(KavoAddNewDownloadTaskNoWindowNotification,
                                                                       nullptr, {{"url", url}});
    EXPECT_EQ(taskCount(), 1u);
    EXPECT_TRUE(TestSupport::runLoopUntil([&] { return taskCount() == 2u; }));
    EXPECT_TRUE(prompt->asked.empty());

    // Work still queued when the intake ends is dropped.
    Platform::NotificationCenter::defaultCenter().postNotificationName(KavoAddNewDownloadTaskNoWindowNotification,
                                                                       nullptr, {{"url", url}});
    end();
    drainEvents();
    EXPECT_TRUE(engine->callsOf("AddJob").size() == 2u);
}

TEST_F(IntakeEntryTest, SavedDefaultsCompleteTheParameters)
{
    struct Case {
        const char* title;
        Platform::Value saved;
        Dictionary given;
        Dictionary expected;
    };
    const Dictionary given{{"url", "u"}, {"threadsCount", 4}, {"startType", 1}};
    const std::vector<Case> cases = {
        {"no saved defaults", {}, given, given},
        {"saved counts win",
         Dictionary{{"ThreadsCount", 8}, {"StartType", 0}},
         given,
         {{"url", "u"}, {"threadsCount", 8}, {"startType", 0}}},
        {"a saved folder is the save path",
         Dictionary{{"Folder", "/data/dl"}},
         given,
         {{"url", "u"},
          {"threadsCount", 4},
          {"startType", 1},
          {"ChangedTargetFolder", true},
          {"savePath", "/data/dl"}}},
        {"an empty saved folder is none", Dictionary{{"Folder", ""}}, given, given},
        {"saved tags when none are given",
         Dictionary{{"Tags", Array{"Work"}}},
         {{"url", "u"}},
         {{"url", "u"}, {"tags", Array{"Work"}}}},
        {"given tags stay, even none",
         Dictionary{{"Tags", Array{"Work"}}},
         {{"url", "u"}, {"tags", Array{}}},
         {{"url", "u"}, {"tags", Array{}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        defaults().setObject(c.saved, "NewTaskDefaults");
        EXPECT_EQ(UrlIntake::defaultParamsWithDictionary(c.given), c.expected);
    }
    defaults().setObject(Dictionary{{"Tags", Array{"Work"}}, {"Folder", "/data/dl"}, {"UserName", "anna"}},
                         "NewTaskDefaults");
    EXPECT_EQ(UrlIntake::defaultParams(),
              (Dictionary{{"tags", Array{"Work"}}, {"ChangedTargetFolder", true}, {"savePath", "/data/dl"}}));
}

// An address typed into the add field is added with the saved defaults applied.
TEST_F(IntakeEntryTest, AQuickAddLandsWhereTheSavedDefaultsSay)
{
    defaults().setObject(
        Dictionary{{"Folder", folder.string()}, {"StartType", 0}, {"ThreadsCount", 3}, {"Tags", Array{"Work"}}},
        "NewTaskDefaults");
    intake().addTaskAction("http://127.0.0.1/quick.zip");
    drainEvents();
    const std::vector<RVTask::Ptr> tasks = tasker().allTask();
    ASSERT_EQ(tasks.size(), 1u);
    const auto task = std::dynamic_pointer_cast<RVUrl>(tasks.front());
    EXPECT_EQ(task->targetFilePath(), (folder / "quick.zip").string());
    EXPECT_TRUE(task->isRelocatedValue());
    EXPECT_EQ(task->stateValue(), 6);
    EXPECT_EQ(task->threadsCountValue(), 3);
    ASSERT_EQ(task->tags().size(), 1u);
    EXPECT_EQ(task->tags().front()->name(), "Work");
}

} // namespace
} // namespace AppTests
