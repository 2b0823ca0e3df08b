// Task control on the real engine against loopback nginx: a stopped download goes on where it stopped, a
// finished one whose file is gone downloads again, a deletion with files leaves nothing of the task's but
// what the Trash holds, and waiting tasks start in the order of the list however many finished ahead of them.
#include "RealEngineFixture.h"

#include "Model/Tags/KavoTagger.h"
#include "support/NginxPeer.h"
#include "support/TestData.h"

#include <QtCore/QByteArray>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TaskLifecycleEndToEndTest = RealEngineFixture;

// The body bytes nginx sent, over all requests of its access log.
int64_t bytesSent(const std::vector<std::string>& lines)
{
    int64_t sent = 0;
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        std::string method, uri, status;
        int64_t bytes = 0;
        if (fields >> method >> uri >> status >> bytes)
            sent += bytes;
    }
    return sent;
}

TEST_F(TaskLifecycleEndToEndTest, AStoppedDownloadGoesOnWhereItStopped)
{
    TestSupport::NginxOptions options;
    options.limitRate = "128k";
    TestSupport::NginxPeer nginx(options);
    const std::string source = nginx.putRandomFile("slow.bin", 1536 * 1024 + 7, 21);
    launchOnTheEngine();
    const RVUrl::Ptr task = add(nginx.httpUrl("/slow.bin"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(runLoopUntil([&] { return task->loadedSizeValue() >= 512 * 1024; }, 30s)) << allMessages(*task);

    EXPECT_TRUE(face().singleTaskStop(task));
    // A running job is stopped when the engine says so.
    EXPECT_EQ(task->stateValue(), 2);
    ASSERT_TRUE(runLoopUntil([&] { return task->stateValue() == 6; }, 30s)) << allMessages(*task);
    const int64_t loadedAtStop = task->loadedSizeValue();
    EXPECT_GT(loadedAtStop, 0);
    EXPECT_LT(loadedAtStop, int64_t(fs::file_size(source)));

    EXPECT_TRUE(face().singleTaskStart(face().tasker()->taskWithUID(task->uidValue())));
    ASSERT_TRUE(runLoopUntil([&] { return task->stateValue() == 9 || task->stateValue() == 11; }, 90s))
        << allMessages(*task);
    EXPECT_EQ(task->stateValue(), 9) << allMessages(*task);
    EXPECT_EQ(TestSupport::FileSha256Hex(downloads() / "slow.bin"), TestSupport::FileSha256Hex(source));
    // Begun again, the server would have sent the whole file after what it sent before the stop.
    const std::vector<std::string> requests = nginx.accessLog(2);
    EXPECT_LT(bytesSent(requests), int64_t(fs::file_size(source)) + loadedAtStop) << ::testing::PrintToString(requests);
    EXPECT_TRUE(prompt->asked.empty());
}

TEST_F(TaskLifecycleEndToEndTest, AFinishedTaskWhoseFileWasRemovedDownloadsAgain)
{
    TestSupport::NginxPeer nginx;
    const std::string source = nginx.putRandomFile("a.bin", 300 * 1024 + 3, 8);
    launchOnTheEngine();
    const RVUrl::Ptr task = add(nginx.httpUrl("/a.bin"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(runLoopUntil([&] { return task->stateValue() == 9; }, 60s)) << allMessages(*task);
    const fs::path file = downloads() / "a.bin";
    ASSERT_TRUE(fs::remove(file));
    const size_t requestsBefore = nginx.accessLog(1).size();

    face().resetRestartQuestion();
    EXPECT_TRUE(face().singleTaskStart(face().tasker()->taskWithUID(task->uidValue())));
    EXPECT_EQ(task->stateValue(), 5);
    EXPECT_EQ(task->completeTime(), std::nullopt);
    ASSERT_TRUE(runLoopUntil([&] { return task->stateValue() == 9 || task->stateValue() == 11; }, 60s))
        << allMessages(*task);
    EXPECT_EQ(task->stateValue(), 9) << allMessages(*task);
    EXPECT_TRUE(task->completeTime().has_value());
    EXPECT_EQ(task->targetFilePath(), file.string());
    EXPECT_EQ(TestSupport::FileSha256Hex(file), TestSupport::FileSha256Hex(source));
    EXPECT_GT(nginx.accessLog(requestsBefore + 1).size(), requestsBefore);
    // Nothing to replace, so nothing to ask.
    EXPECT_TRUE(prompt->asked.empty());
}

// The workers of a running job may still write when the task is deleted: its package goes all the same, and
// nothing of it goes to the Trash.
TEST_F(TaskLifecycleEndToEndTest, ADeletedRunningDownloadLeavesNothingBehind)
{
    TestSupport::NginxOptions options;
    options.limitRate = "128k";
    TestSupport::NginxPeer nginx(options);
    nginx.putRandomFile("slow.bin", 1024 * 1024, 3);
    launchOnTheEngine();
    const RVUrl::Ptr task = add(nginx.httpUrl("/slow.bin"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(runLoopUntil([&] { return task->loadedSizeValue() >= 128 * 1024; }, 30s)) << allMessages(*task);
    const fs::path package = task->wrapperPath();
    ASSERT_TRUE(fs::is_directory(package));

    const uint32_t uid = task->uidValue();
    face().deleteTasks({uid}, false);
    EXPECT_EQ(face().tasker()->taskWithUID(uid), nullptr);
    // Forgotten by the engine once its workers have ended.
    ASSERT_TRUE(runLoopUntil([&] { return realEngine->GetJobState(uid) == UINT32_MAX; }, 10s));
    EXPECT_FALSE(fs::exists(package));
    EXPECT_FALSE(fs::exists(downloads() / "slow.bin"));
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"));
}

TEST_F(TaskLifecycleEndToEndTest, ADeletionWithFilesTrashesTheFileAndItsLinksOnly)
{
    TestSupport::NginxPeer nginx;
    nginx.putRandomFile("song.mp3", 200 * 1024, 4);
    launchOnTheEngine();
    const RVUrl::Ptr task = add(nginx.httpUrl("/song.mp3"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(runLoopUntil([&] { return task->stateValue() == 9; }, 60s)) << allMessages(*task);
    const fs::path file = *task->targetFilePath();

    // The task's tags hold a hard link and a symbolic link to its file; another tag's folder has the user's own
    // file of that name.
    const fs::path tags = home.pathOf("Tags");
    for (const char* name : {"Music", "Favourites", "Mine"}) {
        const RVTag::Ptr tag = face().tagger()->tagWithName(name);
        fs::create_directories(tags / name);
        tag->setPath((tags / name).string());
        if (std::string(name) != "Mine")
            task->addTagsObject(tag);
    }
    fs::create_hard_link(file, tags / "Music/song.mp3");
    fs::create_symlink(file, tags / "Favourites/song.mp3");
    home.writeFile("Tags/Mine/song.mp3", "the user's");
    saveTasks();

    const uint32_t uid = task->uidValue();
    face().deleteTasks({uid}, true);
    std::set<std::string> trashed;
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    for (const fs::directory_entry& info : fs::directory_iterator(trash / "info")) {
        std::ifstream in(info.path());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Path=", 0) == 0)
                trashed.insert(
                    QByteArray::fromPercentEncoding(QByteArray::fromStdString(line.substr(5))).toStdString());
    }
    EXPECT_EQ(trashed, (std::set<std::string>{file.string(), (tags / "Music/song.mp3").string(),
                                              (tags / "Favourites/song.mp3").string()}));
    size_t inTrash = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(trash / "files"))
        ++inTrash;
    EXPECT_EQ(inTrash, 3u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(TestSupport::ReadFileBytes((tags / "Mine/song.mp3").string()), "the user's");
    EXPECT_EQ(face().tasker()->taskWithUID(uid), nullptr);
    EXPECT_TRUE(runLoopUntil([&] { return realEngine->GetJobState(uid) == UINT32_MAX; }, 10s));
}

// Downloads that finish ahead of waiting ones move those up a place each. A task added afterwards still waits behind
// them: the place freed next starts the first of them, not the task added last.
TEST_F(TaskLifecycleEndToEndTest, AfterFinishesAFreedPlaceStartsTheFirstWaitingTaskNotOneAddedSince)
{
    TestSupport::NginxOptions options;
    options.limitRate = "32k";
    TestSupport::NginxPeer nginx(options);
    for (const char* name : {"held", "w1", "w2", "w3"})
        nginx.putRandomFile(std::string(name) + ".bin", 1024 * 1024, 5);
    for (const char* name : {"f1", "f2", "f3", "n"})
        nginx.putFile(std::string(name) + ".txt", "twenty bytes of text");
    launchOnTheEngine();
    // All wait in the order of the list, then two run at a time.
    realEngine->SetMaxActiveJobs(0, 0);
    std::map<std::string, RVUrl::Ptr> tasks;
    for (const std::string name : {"held.bin", "f1.txt", "f2.txt", "f3.txt", "w1.bin", "w2.bin", "w3.bin"}) {
        tasks[name] = add(nginx.httpUrl("/" + name));
        ASSERT_TRUE(tasks[name]);
    }
    realEngine->SetMaxActiveJobs(2, 0);
    const auto state = [&](const std::string& name) { return tasks.at(name)->stateValue(); };
    ASSERT_TRUE(runLoopUntil(
        [&] { return state("f1.txt") == 9 && state("f2.txt") == 9 && state("f3.txt") == 9 && state("w1.bin") == 2; },
        60s));
    ASSERT_EQ(state("w2.bin"), 5);

    tasks["n.txt"] = add(nginx.httpUrl("/n.txt"));
    ASSERT_TRUE(tasks["n.txt"]);
    EXPECT_TRUE(face().singleTaskStop(tasks.at("held.bin")));
    ASSERT_TRUE(runLoopUntil([&] { return state("w2.bin") != 5 || state("n.txt") != 5; }, 60s));
    EXPECT_EQ(state("w2.bin"), 2);
    EXPECT_EQ(state("n.txt"), 5);
    for (const std::string name : {"w1.bin", "w2.bin", "w3.bin", "n.txt"})
        face().singleTaskStop(tasks.at(name));
}

} // namespace
} // namespace AppTests
