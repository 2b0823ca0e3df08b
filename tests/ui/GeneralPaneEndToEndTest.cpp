// The General pane over the controller in-process: a change made in the pane and stored as the window stores it
// reaches intake and the engine right after the window's end of editing.
#include "MainWindowFixture.h"

#include "App/Seams/NewTaskDialogSide.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "UI/Preferences/GeneralPane.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "support/NginxPeer.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace std::chrono_literals;

// The new-download dialog as far as intake sees it: the addresses it was shown for.
class RecordingNewTaskDialog : public NewTaskDialogSide {
public:
    // Only keeps the address; it is recorded as shown when showNewTaskWindow() follows, so
    // setURL() has to come first.
    void setURL(const std::string& url) override { _url = url; }
    void showNewTaskWindow(const std::string&) override { shown.push_back(_url); }
    std::vector<std::string> shown;

private:
    std::string _url;
};

class GeneralPaneEndToEnd : public MainWindowTests::MainWindowFixture {
protected:
    // Quits here, while newTaskDialog, which the controller may have been given, is still alive;
    // members are destroyed only after this body has run.
    ~GeneralPaneEndToEnd() override { quit(); }

    // Opens the pane on the live settings, lets `edit` work its widgets, and closes as the window does.
    void editGeneralPane(const std::function<void(GeneralPane&)>& edit)
    {
        PreferencesSeams seams;
        GeneralPane pane(seams);
        // The pane gets a copy, so its edits reach the live settings only through storeSettings().
        // Saving and preferencesEdited() come after that, since they are to act on the new values.
        pane.setupSettings(Platform::Dictionary(KavoSettingsSingleton::sharedSettingsDictionary()));
        pane.show();
        edit(pane);
        pane.storeSettings(KavoSettingsSingleton::sharedSettingsDictionary());
        KavoSettingsSingleton::save();
        preferencesEdited();
    }

    // Gives null while no task has that address, so it can be polled until intake has made one.
    RVUrl::Ptr taskOf(const std::string& url)
    {
        for (const RVUrl::Ptr& task : urlTasks()) {
            if (task && task->urlValue() == url)
                return task;
        }
        return nullptr;
    }

    // A failed download counts as ended too, so a wait stops at once instead of running out;
    // callers then check for the finished state themselves. A task not yet found counts as still
    // open.
    bool finished(const std::vector<RVUrl::Ptr>& some)
    {
        return std::all_of(some.begin(), some.end(), [](const RVUrl::Ptr& task) {
            return task && (task->stateValue() == TaskState::finished || TaskState::isFailed(task->stateValue()));
        });
    }

    // Given to the controller by the test that watches it.
    RecordingNewTaskDialog newTaskDialog;
};

TEST_F(GeneralPaneEndToEnd, TheNewDownloadBoxDecidesWhetherAHandedOverAddressOpensTheDialog)
{
    dialogs.newTask = &newTaskDialog;
    ASSERT_NO_FATAL_FAILURE(launchWithWindow());

    struct Case {
        bool box;
        const char* url;
    };
    // The case with the box on must come first: the second expects the one entry it left in shown.
    // Neither download has to succeed, as only the dialog or the task is looked for.
    const Case cases[] = {{true, "http://127.0.0.1:9/shown.bin"}, {false, "http://127.0.0.1:9/direct.bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        editGeneralPane([&](GeneralPane& pane) {
            // A click toggles, so it is made only when the box differs from what the case wants.
            if (pane.chkShowNewTask()->isChecked() != c.box)
                QTest::mouseClick(pane.chkShowNewTask(), Qt::LeftButton);
        });
        openUris({c.url});
        if (c.box) {
            EXPECT_TRUE(TestSupport::runLoopUntil([&] { return !newTaskDialog.shown.empty(); }, 10s));
            EXPECT_EQ(newTaskDialog.shown, std::vector<std::string>{c.url});
            EXPECT_FALSE(taskOf(c.url));
        } else {
            EXPECT_TRUE(TestSupport::runLoopUntil([&] { return taskOf(c.url) != nullptr; }, 10s));
            EXPECT_EQ(newTaskDialog.shown.size(), 1u) << "the dialog opened again";
        }
    }
}

TEST_F(GeneralPaneEndToEnd, OneActiveDownloadRunsTwoThrottledDownloadsOneAfterTheOther)
{
    TestSupport::NginxOptions slow;
    // At 128k a second, 256 KiB takes about two seconds, long enough for the polling to catch each
    // download while it runs.
    slow.limitRate = "128k";
    TestSupport::NginxPeer nginx(slow);
    nginx.putRandomFile("first.bin", 256 * 1024, 1);
    nginx.putRandomFile("second.bin", 256 * 1024, 2);
    ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine());

    editGeneralPane([](GeneralPane& pane) {
        QComboBox* list = pane.maxActiveTasksPP();
        // findText() matches the whole text by default, so this cannot pick a longer count that
        // starts with 1.
        list->setCurrentIndex(list->findText("1"));
    });
    ASSERT_EQ(KavoSettingsSingleton::sharedSettingsDictionary()["MaxTaskActive"], Platform::Value(1));

    const std::string first = nginx.httpUrl("/first.bin");
    const std::string second = nginx.httpUrl("/second.bin");
    ASSERT_TRUE(add(first));
    ASSERT_TRUE(add(second));
    std::vector<RVUrl::Ptr> both;
    // Per download, the first and the last look at which it was seen running; once its bytes are in, it is finishing
    // (its file being placed) and then finished.
    int look = 0;
    int firstRunning[2] = {-1, -1};
    int lastRunning[2] = {-1, -1};
    const bool done = TestSupport::runLoopUntil(
        [&] {
            ++look;
            both = {taskOf(first), taskOf(second)};
            for (int i = 0; i < 2; ++i) {
                const int state = both[i] ? both[i]->stateValue() : TaskState::none;
                if (state != TaskState::activating && state != TaskState::downloading)
                    continue;
                if (firstRunning[i] < 0)
                    firstRunning[i] = look;
                lastRunning[i] = look;
            }
            return finished(both);
        },
        60s);
    ASSERT_TRUE(done);
    ASSERT_EQ(both[0]->stateValue(), TaskState::finished);
    ASSERT_EQ(both[1]->stateValue(), TaskState::finished);
    // A download never seen running would still hold -1 and pass the comparison below without
    // proof, so both must have been seen.
    ASSERT_GE(firstRunning[0], 0);
    ASSERT_GE(firstRunning[1], 0);
    // Either may go first, but the last look of one must come before the first look of the other.
    // Runs at looks 3 to 20 and 21 to 40 pass; 3 to 20 and 20 to 40 fail, as both ran at look 20.
    EXPECT_TRUE(lastRunning[0] < firstRunning[1] || lastRunning[1] < firstRunning[0])
        << "running from look " << firstRunning[0] << " to " << lastRunning[0] << " and from " << firstRunning[1]
        << " to " << lastRunning[1];
}

TEST_F(GeneralPaneEndToEnd, TheChosenUserAgentIsWhatThePeerReceives)
{
    TestSupport::NginxOptions echo;
    // The peer answers with the User-Agent header it got, so the downloaded file holds exactly
    // what was sent.
    echo.extraConfig = "location = /agent.txt { default_type text/plain; return 200 \"$http_user_agent\"; }";
    TestSupport::NginxPeer nginx(echo);
    ASSERT_NO_FATAL_FAILURE(launchWithWindowOnTheEngine());
    // With the dialog off, the address handed over below becomes a task without anyone to confirm
    // it.
    KavoSettingsSingleton::setSettingObject(false, "ShowNewTaskWindow");
    const Platform::Array agents = KavoSettingsSingleton::getUserAgents();
    const int chosen = 2;
    ASSERT_GT(int(agents.size()), chosen);
    // Were the chosen agent already the stored one, the test would pass without the pane changing
    // anything.
    ASSERT_NE(Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), "UserAgentType"),
              Platform::Value(chosen));

    editGeneralPane([&](GeneralPane& pane) { pane.userAgent()->setCurrentIndex(chosen); });

    const std::string url = nginx.httpUrl("/agent.txt");
    openUris({url});
    RVUrl::Ptr task;
    ASSERT_TRUE(TestSupport::runLoopUntil(
        [&] {
            task = taskOf(url);
            return task && finished({task});
        },
        30s));
    ASSERT_EQ(task->stateValue(), TaskState::finished);
    ASSERT_TRUE(task->targetFilePath());
    std::ifstream in(*task->targetFilePath(), std::ios::binary);
    const std::string received{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(received, agents[chosen].toString());
}

} // namespace
