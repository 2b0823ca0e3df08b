// An FTP folder downloaded on the real engine from proftpd, started the way the program starts: every file of
// the folder, and of a folder inside it, lands in a local folder of the same name with its own bytes; the file
// list's choice is what is fetched, by the names the server listed; a cancelled question fetches nothing.
#include "AppFixture.h"
#include "IntakeFixture.h"

#include "App/Engine/FacadeEngineOps.h"
#include "Model/Records/TaskStates.h"
#include "support/FtpPeer.h"
#include "support/TestData.h"

#include <algorithm>
#include <functional>
#include <set>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The file list ticks the entries whose names it is given.
class TickingDialogs : public ScriptedDialogs {
public:
    std::set<std::string> ticked;

    std::optional<std::vector<bool>> chooseFtpFiles(const std::string& title, const Platform::Array& entries) override
    {
        ftpLists.emplace_back(title, entries);
        std::vector<bool> ticks;
        for (const Platform::Value& entry : entries) {
            const Platform::Dictionary* fields = entry.asDictionary();
            ticks.push_back(fields && ticked.count(Platform::lookup(*fields, "filename").toString()) > 0);
        }
        return ticks;
    }
};

// The prompt that first looks at the tasks as they stand while it is open.
class LookingPrompt : public ScriptedPrompt {
public:
    std::function<void()> whileOpen;

    PromptAnswer ask(const PromptRequest& request) override
    {
        if (whileOpen)
            whileOpen();
        return ScriptedPrompt::ask(request);
    }
};

class FtpFolderDownloadTest : public AppFixture {
protected:
    FtpFolderDownloadTest()
    {
        dialogs = DialogSides::of(*tickingDialogs);
        ftp.putRandomFile("pub/a.bin", 300 * 1024 + 5, 1);
        ftp.putRandomFile("pub/with blank.bin", 70 * 1024, 2);
        ftp.putRandomFile("pub/sub/inner.bin", 10 * 1024 + 1, 3);
    }
    ~FtpFolderDownloadTest() override { quit(); }

    // Launches on the real engine and adds the folder "pub" (without its closing slash unless given) with the
    // peer's login.
    RVUrl::Ptr addFolder(const std::string& path = "/pub")
    {
        prompt = lookingPrompt;
        AppEnvironment world = environment();
        world.engine = realEngine;
        makeDelegate(std::move(world));
        EXPECT_TRUE(startDelegate());
        const std::optional<uint32_t> uid = addTask({{"url", ftp.url(path)},
                                                     {"useAuthorization", true},
                                                     {"userName", ftp.user()},
                                                     {"userPassword", ftp.password()}});
        EXPECT_TRUE(uid);
        return uid ? taskWithUid(*uid) : nullptr;
    }

    // Runs until `count` tasks exist and each has finished or failed; false when the time ran out first.
    bool allEnded(size_t count)
    {
        return runLoopUntil(
            [&] {
                const std::vector<RVUrl::Ptr> all = urlTasks();
                return all.size() == count && std::all_of(all.begin(), all.end(), [](const RVUrl::Ptr& task) {
                           return task->stateValue() == TaskState::finished ||
                                  task->stateValue() == TaskState::failed || task->stateValue() == 11;
                       });
            },
            60s);
    }

    std::string states()
    {
        std::string text;
        for (const RVUrl::Ptr& task : urlTasks())
            text += task->urlValue() + " " + std::to_string(task->stateValue()) + "\n";
        return text;
    }

    void expectSameFile(const std::string& name)
    {
        SCOPED_TRACE(name);
        const fs::path local = downloads() / "pub" / name;
        ASSERT_TRUE(fs::is_regular_file(local));
        EXPECT_EQ(TestSupport::FileSha256Hex(local), TestSupport::FileSha256Hex(ftp.root() + "/pub/" + name));
    }

    TestSupport::FtpPeer ftp;
    std::shared_ptr<TickingDialogs> tickingDialogs = std::make_shared<TickingDialogs>();
    std::shared_ptr<LookingPrompt> lookingPrompt = std::make_shared<LookingPrompt>();
    std::shared_ptr<FacadeEngineOps> realEngine = std::make_shared<FacadeEngineOps>();
};

TEST_F(FtpFolderDownloadTest, EveryFileOfTheFolderLandsInItsPlace)
{
    lookingPrompt->answers.push_back({PromptAnswer::firstButton, false});
    const RVUrl::Ptr folder = addFolder();
    ASSERT_TRUE(folder);
    // The folder, its two files, the folder inside it and that one's file.
    ASSERT_TRUE(allEnded(5)) << states();
    for (const RVUrl::Ptr& task : urlTasks())
        EXPECT_EQ(task->stateValue(), TaskState::finished) << task->urlValue();
    expectSameFile("a.bin");
    expectSameFile("with blank.bin");
    expectSameFile("sub/inner.bin");
    // Asked once: the folder inside takes the answer given for the whole.
    EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgLoadFTPFolder"});
    std::set<std::string> urls;
    for (const RVUrl::Ptr& task : urlTasks())
        urls.insert(task->urlValue());
    EXPECT_EQ(urls, (std::set<std::string>{ftp.url("/pub"), ftp.url("/pub/a.bin"), ftp.url("/pub/with%20blank.bin"),
                                           ftp.url("/pub/sub"), ftp.url("/pub/sub/inner.bin")}));
    // Nothing else: no package is left behind.
    const std::set<fs::path> left = [&] {
        std::set<fs::path> paths;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(downloads()))
            paths.insert(fs::relative(entry.path(), downloads()));
        return paths;
    }();
    EXPECT_EQ(left, (std::set<fs::path>{"pub", "pub/a.bin", "pub/with blank.bin", "pub/sub", "pub/sub/inner.bin"}));
}

TEST_F(FtpFolderDownloadTest, AnAddressEndingInASlashIsNamedAfterItsFolderWhichIsNotDownloadingWhileAsked)
{
    lookingPrompt->answers.push_back({PromptAnswer::firstButton, false});
    std::optional<int> stateWhileAsked;
    lookingPrompt->whileOpen = [&] {
        for (const RVUrl::Ptr& task : urlTasks())
            if (task->isDirValue())
                stateWhileAsked = task->stateValue();
    };
    const RVUrl::Ptr folder = addFolder("/pub/");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->targetFileName(), "pub");
    ASSERT_TRUE(allEnded(5)) << states();
    expectSameFile("a.bin");
    expectSameFile("sub/inner.bin");
    ASSERT_TRUE(stateWhileAsked);
    EXPECT_NE(TaskState::text(*stateWhileAsked, false, false), TaskState::text(TaskState::downloading, false, false));
}

TEST_F(FtpFolderDownloadTest, OnlyTheFilesTickedInTheListAreFetched)
{
    lookingPrompt->answers.push_back({PromptAnswer::secondButton, false});
    tickingDialogs->ticked = {"with blank.bin"};
    const RVUrl::Ptr folder = addFolder();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(allEnded(2)) << states();
    expectSameFile("with blank.bin");
    EXPECT_FALSE(fs::exists(downloads() / "pub" / "a.bin"));
    EXPECT_FALSE(fs::exists(downloads() / "pub" / "sub"));
    ASSERT_EQ(tickingDialogs->ftpLists.size(), 1u);
    EXPECT_EQ(tickingDialogs->ftpLists[0].first, ftp.url("/pub"));
    EXPECT_EQ(tickingDialogs->ftpLists[0].second.size(), 3u);
    // The list tells the folder inside from the files.
    std::set<std::string> folders;
    for (const Platform::Value& entry : tickingDialogs->ftpLists[0].second)
        if (entry["isFolder"].toBool())
            folders.insert(entry["filename"].toString());
    EXPECT_EQ(folders, std::set<std::string>{"sub"});
}

TEST_F(FtpFolderDownloadTest, ACancelledQuestionFetchesNothing)
{
    lookingPrompt->answers.push_back({PromptAnswer::thirdButton, false});
    const RVUrl::Ptr folder = addFolder();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(allEnded(1)) << states();
    drainEvents();
    EXPECT_EQ(urlTasks().size(), 1u);
    EXPECT_FALSE(fs::exists(downloads() / "pub" / "a.bin"));
    EXPECT_FALSE(fs::exists(downloads() / "pub" / "with blank.bin"));
}

// The server knows a file by the name it listed, blanks at its start and all; the local file takes the name made
// safe.
TEST_F(FtpFolderDownloadTest, ANameThatBeginsWithABlankIsAskedForAsListed)
{
    ftp.putRandomFile("pub/ lead.txt", 4096 + 3, 4);
    lookingPrompt->answers.push_back({PromptAnswer::secondButton, false});
    // The name as the list gives it, read with its blank or without.
    tickingDialogs->ticked = {" lead.txt", "lead.txt"};
    const RVUrl::Ptr folder = addFolder();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(allEnded(2)) << states();
    for (const RVUrl::Ptr& task : urlTasks())
        EXPECT_EQ(task->stateValue(), TaskState::finished) << task->urlValue();
    const fs::path local = downloads() / "pub" / "lead.txt";
    ASSERT_TRUE(fs::is_regular_file(local));
    EXPECT_EQ(TestSupport::FileSha256Hex(local), TestSupport::FileSha256Hex(ftp.root() + "/pub/ lead.txt"));
}

} // namespace
} // namespace AppTests
