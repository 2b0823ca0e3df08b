// A list added in the background on the real store: every task added stopped when they are to start after the
// last, known URLs asked about with the box, a list that comes while another is added, and a quit in the middle of
// the batch.
#include "ArrivalFixture.h"

#include "App/Intake/Arrival.h"
#include "App/Intake/UrlIntake.h"
#include "Model/Records/TaskStates.h"
#include "support/TestData.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using Platform::Array;
namespace fs = std::filesystem;
using TestSupport::runLoopFor;

using ArrivalBatchTest = ArrivalFixture;

// The New dialog's OK in list mode.
void postBatch(UrlIntake& intake, Platform::Dictionary params)
{
    intake.arrive({Arrival::Route::Batch, std::move(params)});
}

TEST_F(ArrivalBatchTest, TasksToStartAtOnceAreAddedStoppedAndKnownUrlsFollowTheBox)
{
    launch();
    ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/known1.bin"}}));
    ASSERT_TRUE(addTask({{"url", "http://127.0.0.1/known2.bin"}}));
    engine->calls.clear();
    // Cancel with "for all links": neither known URL is added, the second is not asked about.
    prompt->answers.push_back({PromptAnswer::secondButton, true});
    postBatch(intake(),
              {{"urls", Array{"http://127.0.0.1/known1.bin", "http://127.0.0.1/new1.bin", "http://127.0.0.1/known2.bin",
                              Platform::Dictionary{{"url", "http://127.0.0.1/new2.bin"}}}},
               {"startType", 1},
               {"sender", "Extension"}});
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 4 && !isAddingTasks(); }));
    EXPECT_EQ(knownUrlQuestions(), 1u);
    ASSERT_EQ(prompt->asked.size(), 1u);
    EXPECT_EQ(prompt->asked.front().checkBoxKey, "chkUseForAllLinks");
    EXPECT_EQ(taskUrls(), (std::vector<std::string>{"http://127.0.0.1/known1.bin", "http://127.0.0.1/known2.bin",
                                                    "http://127.0.0.1/new1.bin", "http://127.0.0.1/new2.bin"}));
    // Added stopped; the start comes after the last add.
    for (const std::string name : {"new1.bin", "new2.bin"}) {
        SCOPED_TRACE(name);
        const auto added =
            std::find_if(engine->calls.begin(), engine->calls.end(), [&](const RecordingEngine::Call& call) {
                return call.op == "AddJob" && call.entity.url.find(name) != std::string::npos;
            });
        ASSERT_NE(added, engine->calls.end());
        EXPECT_TRUE(added->entity.startSuspended);
        EXPECT_EQ(face().tasker()->taskWithUID(added->job)->stateValue(), TaskState::suspended);
    }
    runLoopFor(100ms);
    EXPECT_EQ(recordingDialogs->progress, (std::vector<std::string>{"show", "count 4", "close"}));
}

// Lists chosen one after the other: the second comes while the first is being added, waits for it, and is then
// added whole, with a progress window of its own.
TEST_F(ArrivalBatchTest, AListThatComesWhileAnotherIsAddedFollowsItWhole)
{
    launch();
    postBatch(intake(),
              {{"urls", Array{"http://127.0.0.1/a0.bin", "http://127.0.0.1/a1.bin", "http://127.0.0.1/a2.bin"}}});
    postBatch(intake(), {{"urls", Array{"http://127.0.0.1/b0.bin", "http://127.0.0.1/b1.bin"}}});
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 5 && !isAddingTasks(); }));
    EXPECT_EQ(taskUrls(),
              (std::vector<std::string>{"http://127.0.0.1/a0.bin", "http://127.0.0.1/a1.bin", "http://127.0.0.1/a2.bin",
                                        "http://127.0.0.1/b0.bin", "http://127.0.0.1/b1.bin"}));
    ASSERT_TRUE(runLoopUntil([&] { return recordingDialogs->progress.size() == 6; }));
    EXPECT_EQ(recordingDialogs->progress,
              (std::vector<std::string>{"show", "count 3", "close", "show", "count 2", "close"}));
}

// A list's names are chosen before its packages are made, off the main thread: links of one name get names of
// their own, a name whose file the folder holds already is numbered, a link twice in the list is asked about as a
// known one, and every task has its package.
TEST_F(ArrivalBatchTest, AListsTasksGetNamesAndPackagesOfTheirOwn)
{
    launch();
    fs::create_directories(downloads());
    std::ofstream(downloads() / "there.bin") << "mine";
    prompt->answers.push_back({PromptAnswer::secondButton, false});
    postBatch(intake(), {{"urls", Array{"http://127.0.0.1/same.bin", "http://127.0.0.2/same.bin",
                                        "http://127.0.0.1/there.bin", "http://127.0.0.1/same.bin"}}});
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 3 && !isAddingTasks(); }));
    EXPECT_EQ(knownUrlQuestions(), 1u);
    std::map<std::string, std::string> names;
    for (const RVUrl::Ptr& task : urlTasks()) {
        SCOPED_TRACE(task->url().value_or(""));
        const fs::path target = task->targetFilePath().value_or("");
        EXPECT_EQ(target.parent_path(), downloads());
        EXPECT_TRUE(fs::is_directory(task->wrapperPath()));
        const DownloadEntity* job = engine->added(task->uidValue());
        ASSERT_TRUE(job);
        EXPECT_EQ(job->targetPath, (fs::path(task->wrapperPath()) / target.filename()).string());
        names[task->url().value_or("")] = target.filename().string();
    }
    EXPECT_EQ(names["http://127.0.0.1/same.bin"], "same.bin");
    EXPECT_EQ(names["http://127.0.0.2/same.bin"], "same.1.bin");
    EXPECT_EQ(names["http://127.0.0.1/there.bin"], "there.1.bin");
    EXPECT_EQ(TestSupport::ReadFileBytes((downloads() / "there.bin").string()), "mine");
}

// A batch asked to start at once adds its tasks stopped and starts them once all are in: those a quit finds added are
// stored waiting, as if started, and start at the next launch.
TEST_F(ArrivalBatchTest, QuittingDuringABatchEndsItWithoutWaitingForTheMainLoop)
{
    launch();
    Array urls;
    for (int i = 0; i < 500; ++i)
        urls.emplace_back("http://127.0.0.1/" + std::to_string(i) + ".bin");
    postBatch(intake(), {{"urls", urls}, {"startType", 1}});
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() >= 2; }));
    ASSERT_TRUE(isAddingTasks());
    const auto before = std::chrono::steady_clock::now();
    quit();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    runLoopFor(100ms);
    // What was added stays; nothing is added after the quit.
    launch();
    const size_t kept = taskCount();
    EXPECT_GE(kept, 2u);
    EXPECT_LT(kept, 500u);
    runLoopFor(200ms);
    EXPECT_EQ(taskCount(), kept);
    for (const RVUrl::Ptr& task : urlTasks()) {
        SCOPED_TRACE(task->urlValue());
        EXPECT_NE(task->stateValue(), TaskState::suspended);
        EXPECT_FALSE(task->isSuspendedValue());
    }
    // Every package in the folder is a kept task's: those made for links not added are gone.
    std::set<fs::path> packages;
    for (const RVUrl::Ptr& task : urlTasks())
        packages.insert(task->wrapperPath());
    for (const fs::directory_entry& item : fs::directory_iterator(downloads()))
        EXPECT_TRUE(packages.count(item.path())) << item.path();
}

} // namespace
} // namespace AppTests
