// At launch every stored URL task goes to the engine, by ascending priority, with its segment map, limit,
// cookies and validator, started or held by the state rules.
#include "AppFixture.h"

#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"

#include <QUrl>

#include <fstream>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

struct Stored {
    const char* name;
    uint32_t uid;
    uint32_t priority;
    int state;
    std::optional<bool> isSuspended;
    std::optional<bool> isScheduled;
    bool package;
    // What launch makes of it.
    bool startSuspended;
    int stateAfter;
};

class TaskLoadingTest : public AppFixture {
protected:
    fs::path targetOf(uint32_t uid) const { return downloads() / ("file" + std::to_string(uid) + ".bin"); }

    void store(const std::vector<Stored>& tasks)
    {
        fs::create_directories(downloads());
        withStore([&](Platform::ObjectContext& context) {
            for (const Stored& s : tasks) {
                auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
                const std::string url = "http://127.0.0.1:8080/file" + std::to_string(s.uid) + ".bin";
                task->setUid(s.uid);
                task->setTypeValue(0);
                task->setPriorityValue(s.priority);
                task->setStateValue(s.state);
                task->setUrl(url);
                task->parseURL(QUrl(QString::fromStdString(url)));
                task->setTargetFilePath(targetOf(s.uid).string());
                task->setFileSizeValue(1000);
                if (s.isSuspended)
                    task->setIsSuspendedValue(*s.isSuspended);
                if (s.isScheduled)
                    task->setIsScheduledValue(*s.isScheduled);
                if (s.package) {
                    ASSERT_TRUE(task->createWrapper());
                    std::ofstream(task->targetFile()) << "partial";
                }
            }
        });
    }
};

TEST_F(TaskLoadingTest, EachStoredTaskGoesToTheEngineByItsState)
{
    const std::vector<Stored> tasks = {
        {"running, never suspended", 1, 6, TaskState::downloading, std::nullopt, std::nullopt, true, false, 2},
        // Saved when its size became known, before its first progress: it must go on after a crash too.
        {"running, saved not suspended", 2, 5, TaskState::downloading, false, false, true, false, 2},
        {"running, suspended", 3, 4, TaskState::downloading, true, false, true, true, 2},
        {"scheduled", 4, 3, TaskState::scheduled, true, true, true, true, 6},
        // Built while queued, so not held, though its missing package then marks it stopped.
        {"queued, package gone", 5, 2, TaskState::queued, false, false, false, false, 6},
        {"finished", 6, 10000, TaskState::finished, std::nullopt, std::nullopt, false, false, 9},
        {"stopped on purpose", 7, 1, TaskState::suspended, true, false, true, true, 6},
    };
    store(tasks);
    launch();

    std::vector<uint32_t> order;
    for (const RecordingEngine::Call& call : engine->callsOf("AddJob"))
        order.push_back(call.job);
    EXPECT_EQ(order, (std::vector<uint32_t>{7, 5, 4, 3, 2, 1, 6}));
    for (const Stored& s : tasks) {
        SCOPED_TRACE(s.name);
        const DownloadEntity* entity = engine->added(s.uid);
        ASSERT_TRUE(entity);
        EXPECT_EQ(entity->startSuspended, s.startSuspended);
        EXPECT_EQ(face().tasker()->taskWithUID(s.uid)->stateValue(), s.stateAfter);
    }
}

TEST_F(TaskLoadingTest, AJobResumesWithThePackagesMapCookiesAndValidator)
{
    store({{"resumed", 1, 0, TaskState::downloading, std::nullopt, std::nullopt, true, false, 2},
           {"refused by the engine", 2, 1, TaskState::downloading, std::nullopt, std::nullopt, true, false, 2},
           {"after the refused one", 3, 2, TaskState::downloading, std::nullopt, std::nullopt, true, false, 2}});
    const TaskWrapper package(TaskWrapper::pathForTarget(targetOf(1)));
    ASSERT_TRUE(package.writeDownloadMap({{400, 600}}));
    ASSERT_TRUE(package.writeCookies("sid=1; lang=en"));
    ASSERT_TRUE(package.writeInfo({{std::string(TaskWrapper::validatorKey), "\"5e1-abc\""}}));
    withStore([](Platform::ObjectContext& context) {
        for (auto& task : context.fetch<RVTask>(RVTask::entityName))
            if (task->uidValue() == 1)
                task->setSpeedLimitValue(50000);
    });
    engine->failingJobs = {2};

    launch();
    const DownloadEntity* entity = engine->added(1);
    ASSERT_TRUE(entity);
    ASSERT_EQ(entity->downloadMap.size(), 1u);
    EXPECT_EQ(entity->downloadMap[0].start, 400);
    EXPECT_EQ(entity->downloadMap[0].length, 600);
    EXPECT_EQ(entity->downloadLimit, 50000);
    EXPECT_EQ(entity->cookies, (std::vector<std::string>{"sid=1", "lang=en"}));
    EXPECT_EQ(entity->validator, "\"5e1-abc\"");
    EXPECT_EQ(entity->targetPath, (TaskWrapper::pathForTarget(targetOf(1)) / "file1.bin").string());
    EXPECT_EQ(entity->url, "http://127.0.0.1:8080/file1.bin");
    EXPECT_EQ(entity->port, 8080);
    EXPECT_TRUE(engine->added(3)) << "a job the engine refuses does not stop the others";
    EXPECT_TRUE(face().tasker()->taskWithUID(2)) << "and its task stays in the list";
}

} // namespace
} // namespace AppTests
