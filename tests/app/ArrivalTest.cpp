// URLs handed to a running controller: bursts, the stack, the wait for the end of launch, known URLs, and the
// choice between the dialog and a silent add, on the real store with recording windows.
#include "ArrivalFixture.h"

#include "App/AppDelegate.h"
#include "App/Intake/IntakeNames.h"
#include "App/Intake/UrlIntake.h"
#include "LogCapture.h"
#include "Platform/MainThread.h"
#include "Platform/NotificationCenter.h"
#include "support/TestData.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using Platform::Dictionary;
using TestSupport::runLoopFor;
namespace fs = std::filesystem;

using ArrivalTest = ArrivalFixture;

std::string extensionUrl(const std::string& command, const std::string& query)
{
    return "openinkavoquon://" + command + "?" + query;
}

TEST_F(ArrivalTest, ABurstOfPlainUrlsIsHandledOnceAndTheRestWaitForTheDialog)
{
    launch();
    showDialog(true);
    for (const char* url : {"http://127.0.0.1/1.bin", "http://127.0.0.1/ABFEC0123/2.bin", "http://127.0.0.1/3.bin"})
        intake().OpenURLEvent(url);
    intake().OpenURLEvent("http://127.0.0.1/1.bin");
    // Within the burst nothing is handled; each URL is stacked whole.
    runLoopFor(100ms);
    EXPECT_TRUE(recordingDialogs->shown.empty());
    EXPECT_EQ(stackedUrls(), (std::vector<std::string>{"http://127.0.0.1/1.bin", "http://127.0.0.1/ABFEC0123/2.bin",
                                                       "http://127.0.0.1/3.bin"}));
    ASSERT_TRUE(runLoopUntil([&] { return !recordingDialogs->shown.empty(); }));
    runLoopFor(700ms);
    ASSERT_EQ(recordingDialogs->shown.size(), 1u);
    EXPECT_EQ(Platform::lookup(recordingDialogs->shown.front(), "url").toString(), "http://127.0.0.1/1.bin");
    EXPECT_EQ(stackedUrls(), (std::vector<std::string>{"http://127.0.0.1/ABFEC0123/2.bin", "http://127.0.0.1/3.bin"}));

    // The URL the open dialog shows is not stacked again, escaped or not.
    recordingDialogs->url = "http://127.0.0.1/a b.bin";
    intake().OpenURLEvent("http://127.0.0.1/a%20b.bin");
    EXPECT_EQ(stackedUrls().size(), 2u);

    // When the dialog has added its task, the next URL is offered.
    recordingDialogs->close();
    intake().arrive({Arrival::Route::ConfirmedAdd, recordingDialogs->shown.front()});
    ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->shown.size() == 2; }));
    EXPECT_EQ(Platform::lookup(recordingDialogs->shown.back(), "url").toString(), "http://127.0.0.1/ABFEC0123/2.bin");
    EXPECT_EQ(taskUrls(), std::vector<std::string>{"http://127.0.0.1/1.bin"});
}

// Without the dialog nothing holds the stack up: a burst of plain URLs becomes as many downloads, in order.
TEST_F(ArrivalTest, ABurstOfPlainUrlsWithoutTheDialogIsAddedWhole)
{
    launch();
    showDialog(false);
    const std::vector<std::string> urls = {"http://127.0.0.1/1.bin", "http://127.0.0.1/2.bin",
                                           "http://127.0.0.1/3.bin"};
    intake().openUris(urls);
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == urls.size(); }, 10s)) << taskCount();
    EXPECT_EQ(taskUrls(), urls);
    EXPECT_TRUE(recordingDialogs->shown.empty());
    EXPECT_EQ(intake().urlStack().size(), 0u);
}

TEST_F(ArrivalTest, UrlsThatArriveDuringLaunchAllRunInOrderAfterIt)
{
    showDialog(false);
    makeDelegate();
    readyStore();
    intake().OpenURLEvent(extensionUrl("downloadWithKavo", "url=http%3A%2F%2F127.0.0.1%2Ffirst.bin"));
    intake().OpenURLEvent("rstkp://?scheduleState=1");
    intake().OpenURLEvent(extensionUrl("downloadWithKavo", "url=http%3A%2F%2F127.0.0.1%2Fsecond.bin"));
    // A plain URL does not wait for the end of launch.
    intake().OpenURLEvent("http://127.0.0.1/plain.bin");
    EXPECT_EQ(stackedUrls(), std::vector<std::string>{"http://127.0.0.1/plain.bin"});
    ASSERT_TRUE(startDelegate());
    runLoopFor(1500ms);
    EXPECT_EQ(taskUrls(), std::vector<std::string>{"http://127.0.0.1/plain.bin"});
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 3; }, 3s));
    EXPECT_EQ(taskUrls(), (std::vector<std::string>{"http://127.0.0.1/plain.bin", "http://127.0.0.1/first.bin",
                                                    "http://127.0.0.1/second.bin"}));
}

TEST_F(ArrivalTest, AKnownUrlIsAskedAboutOnceAndAddedOnlyWhenConfirmed)
{
    launch();
    showDialog(false);
    const std::string url = extensionUrl("downloadWithKavo", "url=http%3A%2F%2F127.0.0.1%2Fknown.bin");
    intake().OpenURLEvent(url);
    ASSERT_EQ(taskCount(), 1u);
    EXPECT_EQ(knownUrlQuestions(), 0u);

    // Nobody answers: the cancelling button.
    intake().OpenURLEvent(url);
    EXPECT_EQ(knownUrlQuestions(), 1u);
    EXPECT_EQ(taskCount(), 1u);
    prompt->answers.push_back({PromptAnswer::firstButton, false});
    intake().OpenURLEvent(url);
    EXPECT_EQ(knownUrlQuestions(), 2u);
    EXPECT_EQ(taskCount(), 2u);

    // A plain URL in dialog mode: asked once on its way through the stack, no dialog.
    showDialog(true);
    intake().OpenURLEvent("http://127.0.0.1/known.bin");
    runLoopFor(800ms);
    EXPECT_EQ(knownUrlQuestions(), 3u);
    EXPECT_TRUE(recordingDialogs->shown.empty());
    EXPECT_EQ(taskCount(), 2u);
}

struct ModeCase {
    const char* title;
    bool dialog;
    std::string url;
    size_t tasks;
    size_t dialogs;
};

TEST_F(ArrivalTest, SilentModeAddsTheSingleLinkCommandDialogModeOpensTheDialog)
{
    launch();
    const std::string link = "url=http%3A%2F%2F127.0.0.1%2Fa.bin&referrer=http%3A%2F%2F127.0.0.1%2F";
    const std::vector<ModeCase> cases = {
        {"silent, one link", false, extensionUrl("downloadWithKavo", link), 1, 0},
        {"silent, a page command with one link", false, extensionUrl("downloadAllWithKavo", link), 0, 0},
        {"silent, a plain URL", false, "http://127.0.0.1/a.bin", 1, 0},
        {"dialog, one link", true, extensionUrl("downloadWithKavo", link), 0, 1},
        {"dialog, a plain URL", true, "http://127.0.0.1/a.bin", 0, 1},
        {"an unknown scheme", false, extensionUrl("downloadWithKavo", "url=gopher%3A%2F%2Fh%2Fa"), 0, 0},
        {"no link at all", false, extensionUrl("downloadWithKavo", "url=%ZZ"), 0, 0},
    };
    for (const ModeCase& test : cases) {
        SCOPED_TRACE(test.title);
        quit();
        fs::remove_all(supportFolder());
        launch();
        showDialog(test.dialog);
        recordingDialogs->close();
        recordingDialogs->shown.clear();
        intake().OpenURLEvent(test.url);
        runLoopFor(900ms);
        EXPECT_EQ(taskCount(), test.tasks);
        ASSERT_EQ(recordingDialogs->shown.size(), test.dialogs);
        if (test.dialogs) {
            EXPECT_EQ(Platform::lookup(recordingDialogs->shown.front(), "url").toString(), "http://127.0.0.1/a.bin");
        }
    }
}

TEST_F(ArrivalTest, AnExtensionListGoesThroughTheListDialogToABatch)
{
    launch();
    showDialog(false);
    recordingDialogs->ticks = std::vector<bool>{true, false, true};
    intake().OpenURLEvent(extensionUrl("downloadSelectedWithKavo",
                                       "urls=http%3A%2F%2F127.0.0.1%2F1.bin%7C%7Chttp%3A%2F%2F127.0.0.1%2F2.bin%7C%7C"
                                       "http%3A%2F%2F127.0.0.1%2F3.bin&referrer=http%3A%2F%2F127.0.0.1%2Fpage"
                                       "&savePath=%2Ftmp&cookie=sid%3D1"));
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 2 && !intake().isAddingTasks(); }));
    ASSERT_EQ(recordingDialogs->listsOffered.size(), 1u);
    EXPECT_EQ(recordingDialogs->listReferrers, std::vector<std::string>{"http://127.0.0.1/page"});
    EXPECT_EQ(recordingDialogs->listsOffered.front().size(), 3u);
    EXPECT_EQ(taskUrls(), (std::vector<std::string>{"http://127.0.0.1/1.bin", "http://127.0.0.1/3.bin"}));
    runLoopFor(100ms);
    EXPECT_EQ(recordingDialogs->progress, (std::vector<std::string>{"show", "count 2", "close"}));
}

TEST_F(ArrivalTest, AListOfOneLinkTakesTheSingleUrlWayAndAnEmptyOneIsRefused)
{
    launch();
    showDialog(false);
    intake().addFileListHandler({{"urls", Platform::Array{"javascript:x", "http://127.0.0.1/only.bin "}}});
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 1; }));
    EXPECT_TRUE(recordingDialogs->listsOffered.empty());
    intake().addFileListHandler({{"urls", Platform::Array{"#a", "mailto:x@h"}}});
    EXPECT_EQ(prompt->messageKeys().back(), "errNewTaskInvalidInput");
    EXPECT_TRUE(recordingDialogs->listsOffered.empty());
}

// Links added one by one without the dialog, on each route that does: each is named while the ones before it still
// wait for their packages, made off the main thread. Links of one name get names of their own, a name the folder
// holds already is numbered, a link that comes again meanwhile is asked about where the route asks, and every task
// has its package.
TEST_F(ArrivalTest, LinksAddedOneByOneGetNamesAndPackagesOfTheirOwn)
{
    launch();
    showDialog(false);
    const struct {
        const char* route;
        std::function<void(const std::vector<std::string>&)> send;
        size_t questions;
        std::vector<std::string> names; // of the tasks added, in order
    } routes[] = {
        {"the bus's Open, which takes a link once",
         [this](const std::vector<std::string>& urls) { intake().openUris(urls); },
         0,
         {"same-0.bin", "same-0.1.bin", "there-0.1.bin"}},
        {"Scripting.AddURL calls",
         [this](const std::vector<std::string>& urls) {
             for (const std::string& url : urls)
                 scripting().sendNotifAddUrl({{"url", url}});
         },
         1,
         {"same-1.bin", "same-1.1.bin", "there-1.1.bin"}},
        {"the silent add's notifications",
         [](const std::vector<std::string>& urls) {
             for (const std::string& url : urls)
                 Platform::NotificationCenter::defaultCenter().postNotificationName(
                     KavoAddNewDownloadTaskNoWindowNotification, nullptr, {{"url", url}});
         },
         0,
         {"same-2.bin", "same-2.1.bin", "there-2.1.bin", "same-2.2.bin"}},
    };
    for (size_t r = 0; r < std::size(routes); ++r) {
        SCOPED_TRACE(routes[r].route);
        const std::string same = "same-" + std::to_string(r) + ".bin";
        const std::string there = "there-" + std::to_string(r) + ".bin";
        fs::create_directories(downloads());
        std::ofstream(downloads() / there) << "mine";
        prompt->answers.push_back({PromptAnswer::secondButton, false});
        const size_t tasksBefore = taskCount();
        const size_t questionsBefore = knownUrlQuestions();
        routes[r].send({"http://127.0.0.1/" + same, "http://127.0.0.2/" + same, "http://127.0.0.1/" + there,
                        "http://127.0.0.1/" + same});
        ASSERT_TRUE(runLoopUntil([&] { return taskCount() == tasksBefore + routes[r].names.size(); }));
        drainEvents();
        EXPECT_EQ(taskCount(), tasksBefore + routes[r].names.size());
        EXPECT_EQ(knownUrlQuestions() - questionsBefore, routes[r].questions);
        std::vector<std::string> names;
        for (const RVUrl::Ptr& task : urlTasks()) {
            const fs::path target = task->targetFilePath().value_or("");
            if (target.filename().string().find("-" + std::to_string(r) + ".") == std::string::npos)
                continue;
            EXPECT_EQ(target.parent_path(), downloads());
            EXPECT_TRUE(fs::is_directory(task->wrapperPath())) << target;
            names.push_back(target.filename().string());
        }
        EXPECT_EQ(names, routes[r].names);
        EXPECT_EQ(TestSupport::ReadFileBytes((downloads() / there).string()), "mine");
    }
}

// A quit while links wait for their packages: what was added stays, and no package is left without its task.
TEST_F(ArrivalTest, AQuitWhileLinksWaitLeavesNoPackageWithoutItsTask)
{
    launch();
    showDialog(false);
    std::vector<std::string> urls;
    for (int i = 0; i < 500; ++i)
        urls.push_back("http://127.0.0.1/waiting/" + std::to_string(i) + ".bin");
    intake().openUris(urls);
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() >= 2; }));
    quit();
    launch();
    EXPECT_LT(taskCount(), urls.size());
    std::set<fs::path> packages;
    for (const RVUrl::Ptr& task : urlTasks())
        packages.insert(task->wrapperPath());
    for (const fs::directory_entry& item : fs::directory_iterator(downloads()))
        EXPECT_TRUE(packages.count(item.path())) << item.path();
}

TEST_F(ArrivalTest, AHostileExtensionUrlWritesNothingOutsideTheDownloadFolder)
{
    launch();
    showDialog(false);
    const fs::path outside = home.pathOf("outside");
    fs::create_directories(outside);
    const std::string escaped = "%2F" + outside.string().substr(1);
    intake().OpenURLEvent(extensionUrl(
        "downloadWithKavo", "url=http%3A%2F%2F127.0.0.1%3A1%2Fa.bin&savePath=" + escaped + "&folder=" + escaped +
                                "&ChangedTargetFolder=1&newName=..%2F..%2Fevil&name=evil"
                                "&filename=..%2F..%2Foutside%2Fpwn.desktop&userName=u&userPassword=p"));
    ASSERT_EQ(taskCount(), 1u);
    const auto task = std::dynamic_pointer_cast<RVUrl>(app->tasker()->allTask().front());
    const fs::path target = task->targetFilePath().value_or("");
    EXPECT_EQ(target.parent_path(), downloads());
    // Neither the name keys nor the suggested name choose the silent add's file.
    EXPECT_EQ(target.filename(), "a.bin");
    EXPECT_FALSE(task->useAuthorizationValue());
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(home.pathOf("evil")));
}

// The question about a URL already in the list shows it without its password, and so does the log where no
// screen answers it.
TEST_F(ArrivalTest, TheDownloadAgainQuestionShowsNoPassword)
{
    launch();
    showDialog(false);
    const std::string url = extensionUrl("downloadWithKavo", "url=http%3A%2F%2Fu%3AZq9secret%40127.0.0.1%2Fknown.bin");
    intake().OpenURLEvent(url);
    ASSERT_EQ(taskCount(), 1u);
    intake().OpenURLEvent(url);
    ASSERT_EQ(knownUrlQuestions(), 1u);
    const PromptRequest& asked = prompt->asked.back();
    EXPECT_EQ(asked.informativeText.find("Zq9secret"), std::string::npos) << asked.informativeText;
    EXPECT_NE(asked.informativeText.find("http://127.0.0.1/known.bin"), std::string::npos) << asked.informativeText;
    EXPECT_EQ(asked.informativeText.find("u@"), std::string::npos) << asked.informativeText;
}

// Words handed over that are no address the engine can fetch make no task and no package, in either mode; each
// leaves one log line naming only its scheme. A real address handed over after them still arrives.
TEST_F(ArrivalTest, HandedOverTextsThatAreNoDownloadAddressMakeNoTask)
{
    const std::vector<std::string> texts = {"javascript:alert(document.cookie)",
                                            "data:text/plain,hello",
                                            "hello world",
                                            "mailto:a@example.com",
                                            "file-less:x",
                                            "http:no-host"};
    for (bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "dialog" : "silent");
        quit();
        fs::remove_all(supportFolder());
        fs::remove_all(downloads());
        launch();
        showDialog(dialog);
        recordingDialogs->close();
        recordingDialogs->shown.clear();
        LogCapture log;
        std::vector<std::string> handed = texts;
        handed.push_back("http://127.0.0.1/real.bin");
        intake().openUris(handed);
        ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 1 || !recordingDialogs->shown.empty(); }));
        EXPECT_EQ(intake().urlStack().size(), 0u);
        if (dialog) {
            ASSERT_EQ(recordingDialogs->shown.size(), 1u);
            EXPECT_EQ(Platform::lookup(recordingDialogs->shown.front(), "url").toString(), "http://127.0.0.1/real.bin");
        } else {
            EXPECT_EQ(taskUrls(), std::vector<std::string>{"http://127.0.0.1/real.bin"});
        }
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(std::count_if(
                      lines.begin(), lines.end(),
                      [](const std::string& line) { return line.find("no download address") != std::string::npos; }),
                  std::ptrdiff_t(texts.size()));
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("cookie"), std::string::npos) << line;
    }
    // A silent add from any other way in is refused the same.
    const size_t tasks = taskCount();
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(intake().addTaskNOWindows({{"url", text}}));
    }
    EXPECT_EQ(taskCount(), tasks);
}

// A hand-over of a long list: the stack keeps each URL once without comparing it with every waiting one, the list
// is taken in slices with other work of the main loop between them, and a quit drops what is left.
TEST_F(ArrivalTest, ALongHandOverLetsTheLoopRunAndAQuitEndsIt)
{
    launch();
    showDialog(true);
    recordingDialogs->open = true; // every URL waits on the stack
    auto list = [](const std::string& prefix) {
        std::vector<std::string> uris;
        for (size_t i = 0; i < 20000; ++i)
            uris.push_back("http://127.0.0.1/" + prefix + std::to_string(i) + ".bin");
        uris.push_back(uris.front()); // once only
        return uris;
    };
    intake().openUris(list("a"));
    EXPECT_GT(intake().urlStack().size(), 0u);
    EXPECT_LT(intake().urlStack().size(), 20000u) << "the whole list in one pass";
    std::optional<size_t> seenBetween;
    Platform::MainThread::dispatch([&] { seenBetween = intake().urlStack().size(); });
    ASSERT_TRUE(runLoopUntil([&] { return intake().urlStack().size() == 20000; }, 60s));
    ASSERT_TRUE(seenBetween.has_value());
    EXPECT_LT(*seenBetween, 20000u) << "other work waited for the whole list";

    intake().openUris(list("b"));
    const size_t atQuit = intake().urlStack().size();
    ASSERT_TRUE(app->requestQuit(false));
    // Several passes of the loop, each long enough for a slice to go on.
    int passes = 0;
    std::function<void()> pass = [&] {
        if (++passes < 8)
            Platform::MainThread::dispatch(pass);
    };
    Platform::MainThread::dispatch(pass);
    ASSERT_TRUE(runLoopUntil([&] { return passes == 8; }));
    EXPECT_EQ(intake().urlStack().size(), atQuit);
}

} // namespace
} // namespace AppTests
